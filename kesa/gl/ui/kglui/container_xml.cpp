// The `<container>` element and the panel elements that wrap it: the
// container's item part and fields, its scroll bars and saved geometry, and
// its children, each framed by `<ii>` and recreated from its root tag.
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/log_stream.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/container_impl";

// How deeply containers nest inside the one being read; files and peers
// must not be able to exhaust the stack.
thread_local int read_depth = 0;
constexpr int max_read_depth = 256;

struct depth_guard {
    depth_guard() { ++read_depth; }
    ~depth_guard() { --read_depth; }
};

// The object a child's root tag stands for; null for a tag no class knows.
item* make_child(const std::string& tag)
{
    if (tag == "<button>" || tag == "<item>")
        return new button("default button", invalid_id);
    if (tag == "<label>")
        return new label("", invalid_id);
    if (tag == "<icon>")
        return new icon("", invalid_id);
    if (tag == "<combo>")
        return new combo("", invalid_id);
    if (tag == "<list>")
        return new list("", invalid_id);
    if (tag == "<slider_2d>")
        return new slider_2d("", invalid_id, {0.0, 0.0}, {0.0, 0.0}, {100.0, 100.0});
    if (tag == "<toggle>")
        return new toggle("", invalid_id, false);
    if (tag == "<slider_ltc>")
        return new slider_ltc("", invalid_id, 0.0, 0.0, 100.0);
    if (tag == "<pan_zoom_slider>")
        return new pan_zoom_slider(invalid_id, 0.0, 1.0, 0.0, 1.0);
    if (tag == "<color_picker>")
        return new color_picker("", invalid_id);
    if (tag == "<slider>")
        return new slider("", invalid_id, 0.0, 0.0, 100.0);
    if (tag == "<line>")
        return new line("", invalid_id);
    if (tag == "<widget>" || tag == "<container>")
        return new widget("", invalid_id, true, false, false, {0, 0});
    if (tag == "<widget_gl>")
        return new widget_gl("", invalid_id, true, false, false, {0, 0});
    if (tag == "<tab_widget>")
        return new tab_widget("", invalid_id);
    if (tag == "<list_item>")
        return new list_item("", invalid_id);
    if (tag == "<time_bar_widget>")
        return new time_bar_widget(invalid_id);
    if (kglui_interface::has_instance())
        if (kglui_loader* loader = kglui_interface::instance().loader())
            return loader->create_item(tag);
    return nullptr;
}

// Skips an element no class reads, nested elements of the same tag included.
void skip_element(std::istream& is, const std::string& tag)
{
    const std::string close = "</" + tag.substr(1);
    xml::next_token(is);
    int depth = 1;
    while (is.good() && depth > 0) {
        const std::string token = xml::next_token(is);
        if (token == tag)
            ++depth;
        else if (token == close)
            --depth;
    }
}

bool read_pair(std::istream& is, point& target, int lo, int hi)
{
    return xml::read_pair(is, target.x, target.y, lo, hi);
}

} // namespace

void container::read_child(std::istream& is, std::string& token)
{
    const std::string tag = xml::peek_token(is);
    if (tag.empty())
        return;
    item* child = make_child(tag);
    if (!child) {
        skip_element(is, tag);
    } else if (auto* row = dynamic_cast<list_item*>(child); row && tag == "<list_item>") {
        row->read_xml(is);
        if (auto* rows = dynamic_cast<list*>(this))
            insert_list_item(rows, row, static_cast<int>(children_.size()), 0);
        else
            delete row; // a row outside a list is neither kept nor shown
    } else {
        child->read_xml(is);
        add_item(child);
    }
    token = xml::next_token(is);
    xml::check_close(token, "</ii>", source);
}

void container::read_container_xml(std::istream& is)
{
    if (!xml::open_element(is, "<container>"))
        return;
    if (read_depth >= max_read_depth) {
        log_warning("kglui") << "container : elements nest deeper than " << max_read_depth
                             << " levels, the rest of the text is refused";
        is.setstate(std::ios_base::failbit);
        return;
    }
    depth_guard guard;
    clear_children(false);
    std::string token = "<container>";
    auto close = [&](const char* tag) { xml::expect_close(is, token, tag, source); };
    auto flag = [&](bool& member, const char* tag) {
        if (xml::read_bool(is, member))
            close(tag);
    };
    auto pair = [&](point& member, int lo, int hi, const char* tag) {
        if (read_pair(is, member, lo, hi))
            close(tag);
    };
    auto integer = [&](int& member, int lo, int hi, const char* tag) {
        double v = 0;
        if (xml::read_double(is, v)) {
            close(tag);
            member = xml::saturate_int(v, lo, hi, member);
        }
    };
    while (is.good() && token != "</container>") {
        token = xml::next_token(is);
        if (token == "<ci>") {
            item::read_xml(is);
            close("</ci>");
        } else if (token == "<cs>") {
            pair(content_size_, 0, xml::max_extent, "</cs>");
        } else if (token == "<mns>") {
            pair(min_size_, 0, xml::max_extent, "</mns>");
        } else if (token == "<mxs>") {
            pair(max_size_, 0, 2147483647, "</mxs>");
        } else if (token == "<bs>") {
            pair(title_bar_size_, 0, xml::max_extent, "</bs>");
        } else if (token == "<av>") {
            double v = 0;
            if (xml::read_double(is, v)) {
                fade_ = static_cast<float>(xml::saturate(v, 0.0, 1.0, fade_));
                close("</av>");
            }
        } else if (token == "<eo>") {
            integer(edge_offset_, -xml::max_extent, xml::max_extent, "</eo>");
        } else if (token == "<io>") {
            integer(item_spacing_, -xml::max_extent, xml::max_extent, "</io>");
        } else if (token == "<vi>") {
            flag(visible_, "</vi>");
        } else if (token == "<bv>") {
            flag(title_bar_visible_, "</bv>");
        } else if (token == "<fi>") {
            flag(fixed_, "</fi>");
        } else if (token == "<clo>") {
            flag(closable_, "</clo>");
        } else if (token == "<mz>") {
            flag(minimized_, "</mz>");
        } else if (token == "<mza>") {
            flag(minimizable_, "</mza>");
        } else if (token == "<ia>") {
            flag(help_button_, "</ia>");
        } else if (token == "<edi>") {
            flag(title_editable_, "</edi>");
        } else if (token == "<ms>") {
            flag(ms_flag_, "</ms>");
        } else if (token == "<ar>") {
            flag(auto_size_, "</ar>");
        } else if (token == "<re>") {
            flag(resizable_, "</re>");
        } else if (token == "<is>") {
            pair(grip_size_, 0, xml::max_extent, "</is>");
        } else if (token == "<uhsb>") {
            integer(horizontal_scroll_mode_, -1000, 1000, "</uhsb>");
        } else if (token == "<uvsb>") {
            integer(vertical_scroll_mode_, -1000, 1000, "</uvsb>");
        } else if (token == "<ve>") {
            integer(layout_mode_, -1000, 1000, "</ve>");
        } else if (token == "<hsb>" || token == "<vsb>") {
            const bool vertical = token == "<vsb>";
            ensure_scroll_bar(vertical)->read_xml(is);
            close(vertical ? "</vsb>" : "</hsb>");
        } else if (token == "<is_mx>") {
            flag(maximized_, "</is_mx>");
        } else if (token == "<old_pos>") {
            if (read_pair(is, old_position_.value, -xml::max_coordinate, xml::max_coordinate)) {
                old_position_.has = true;
                close("</old_pos>");
            }
        } else if (token == "<old_size>") {
            if (read_pair(is, old_size_.value, 0, xml::max_extent)) {
                old_size_.has = true;
                close("</old_size>");
            }
        } else if (token == "<old_container_size>") {
            if (read_pair(is, old_container_size_.value, 0, xml::max_extent)) {
                old_container_size_.has = true;
                close("</old_container_size>");
            }
        } else if (token == "<fdb>") {
            flag(draw_background_, "</fdb>");
        } else if (token == "<ii>") {
            read_child(is, token);
        }
    }
}

std::ostream& container::write_container_xml(std::ostream& os) const
{
    os << "<container>\n";
    os << "<ci> ";
    item::write_xml(os);
    os << "</ci> ";
    os << "<cs> " << content_size_.x << ' ' << content_size_.y << " </cs> ";
    os << "<mns> " << min_size_.x << ' ' << min_size_.y << " </mns> ";
    os << "<mxs> " << max_size_.x << ' ' << max_size_.y << " </mxs> ";
    os << "<bs> " << title_bar_size_.x << ' ' << title_bar_size_.y << " </bs> ";
    os << "<av> " << fade_ << " </av> ";
    os << "<eo> " << edge_offset_ << " </eo> ";
    os << "<io> " << item_spacing_ << " </io> ";
    os << "<vi> " << visible_ << " </vi> ";
    os << "<bv> " << title_bar_visible_ << " </bv> ";
    os << "<fi> " << fixed_ << " </fi> ";
    os << "<clo> " << closable_ << " </clo> ";
    os << "<mz> " << minimized_ << " </mz> ";
    os << "<mza> " << minimizable_ << " </mza> ";
    os << "<ia> " << help_button_ << " </ia> ";
    os << "<edi> " << title_editable_ << " </edi> ";
    os << "<ms> " << ms_flag_ << " </ms> ";
    os << "<ar> " << auto_size_ << " </ar> ";
    os << "<re> " << resizable_ << " </re> ";
    os << "<is> " << grip_size_.x << ' ' << grip_size_.y << " </is> ";
    os << "<uhsb> " << horizontal_scroll_mode_ << " </uhsb> ";
    os << "<uvsb> " << vertical_scroll_mode_ << " </uvsb> ";
    if (horizontal_scroll_bar_) {
        os << "<hsb> ";
        horizontal_scroll_bar_->write_xml(os);
        os << " </hsb> ";
    }
    if (vertical_scroll_bar_) {
        os << "<vsb> ";
        vertical_scroll_bar_->write_xml(os);
        os << " </vsb> ";
    }
    if (maximized_) {
        os << "<is_mx> " << maximized_ << " </is_mx> ";
        if (old_position_.has)
            os << "<old_pos> " << old_position_.value.x << ' ' << old_position_.value.y << " </old_pos> ";
        if (old_size_.has)
            os << "<old_size> " << old_size_.value.x << ' ' << old_size_.value.y << " </old_size> ";
        if (old_container_size_.has)
            os << "<old_container_size> " << old_container_size_.value.x << ' ' << old_container_size_.value.y
               << " </old_container_size> ";
    }
    os << "<fdb> " << draw_background_ << " </fdb> ";
    os << "<ve> " << layout_mode_ << " </ve> ";
    std::vector<item*> written = children_;
    // A tab widget lists its pages, not its tab bar.
    if (const auto* tabs = dynamic_cast<const tab_widget*>(this))
        written.assign(tabs->pages().begin(), tabs->pages().end());
    for (const item* child : written) {
        os << "<ii> ";
        child->write_xml(os);
        os << " </ii>\n";
    }
    os << "</container>\n";
    return os;
}

void container::read_xml(std::istream& is)
{
    read_container_xml(is);
}

std::ostream& container::write_xml(std::ostream& os) const
{
    return write_container_xml(os);
}

// ---- panels ----

namespace {

void read_panel(container& c, std::istream& is, std::string_view root, const char* panel_source)
{
    const std::string close = "</" + std::string(root.substr(1));
    if (!xml::open_element(is, root))
        return;
    std::string token(root);
    while (is.good() && token != close) {
        token = xml::next_token(is);
        if (token == "<container_widget>") {
            c.read_container_xml(is);
            xml::expect_close(is, token, "</container_widget>", panel_source);
        }
    }
    xml::check_close(token, close, panel_source);
}

void write_panel(const container& c, std::ostream& os, std::string_view root)
{
    os << root << '\n' << "<container_widget> ";
    c.write_container_xml(os);
    os << " </container_widget> " << "</" << root.substr(1) << '\n';
}

} // namespace

void widget::read_xml(std::istream& is)
{
    // The older form of a panel: the bare container element.
    if (xml::peek_token(is) == "<container>") {
        read_container_xml(is);
        return;
    }
    read_panel(*this, is, "<widget>", "kesa/gl/ui/kglui/widget_impl");
}

std::ostream& widget::write_xml(std::ostream& os) const
{
    write_panel(*this, os, "<widget>");
    return os;
}

void widget_gl::read_xml(std::istream& is)
{
    read_panel(*this, is, "<widget_gl>", "kesa/gl/ui/kglui/widget_gl_impl");
}

std::ostream& widget_gl::write_xml(std::ostream& os) const
{
    write_panel(*this, os, "<widget_gl>");
    return os;
}

} // namespace kesa::kglui
