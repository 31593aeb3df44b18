#include "kesa/gl/ui/kglui/document_widget.h"

#include <md4c.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "kesa/font/font_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/log_stream.h"
#include "kesa/picture/png_file.h"
#include "kesa/system/desktop.h"
#include "kesa/system/directory_operations.h"

namespace kesa::kglui {

namespace {

document_widget& self(void* user) { return *static_cast<document_widget*>(user); }

int on_enter_block(MD_BLOCKTYPE type, void* detail, void* user)
{
    self(user).enter_block(type, detail);
    return 0;
}
int on_leave_block(MD_BLOCKTYPE type, void*, void* user)
{
    self(user).leave_block(type);
    return 0;
}
int on_enter_span(MD_SPANTYPE type, void* detail, void* user)
{
    self(user).enter_span(type, detail);
    return 0;
}
int on_leave_span(MD_SPANTYPE type, void*, void* user)
{
    self(user).leave_span(type);
    return 0;
}
int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    if (type == MD_TEXT_NORMAL) {
        std::string run(text, size);
        const auto end = run.find_last_not_of(" \n\r\t\f\v");
        run.erase(end == std::string::npos ? 0 : end + 1);
        self(user).add_text(run);
    } else if (type == MD_TEXT_BR) {
        self(user).add_text(std::string(text, size));
    }
    return 0;
}

std::string attribute(const MD_ATTRIBUTE& a) { return a.text ? std::string(a.text, a.size) : std::string(); }

widget* make_pane()
{
    auto* pane = new widget("", invalid_id, true, false, true, {0, 0});
    pane->set_edge_offset(0);
    return pane;
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('|', start);
        out.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? "|" : "") + parts[i];
    return out;
}

// The source inside the document's folder, or empty when it names an
// absolute path or climbs out of the folder.
std::string image_path(const std::string& folder, const std::string& source)
{
    const std::filesystem::path relative(source);
    if (source.empty() || relative.is_absolute() || relative.has_root_name())
        return {};
    for (const auto& part : relative.lexically_normal())
        if (part == "..")
            return {};
    return folder + source;
}

} // namespace

struct document_widget::parser_record {
    MD_PARSER parser{};
};

document_widget::document_widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                                 point position)
    : widget(name, id, visible, title_bar_visible, fixed, position), parser_(std::make_unique<parser_record>())
{
    auto& fonts = font_manager::instance();
    render_style_.font_name = fonts.get_default_font_name();
    render_style_.font_size = fonts.get_default_font_size();

    set_layout_mode(1);
    update_size();
    set_scroll_modes(1, 1);
    update_size();
    toc_pane_ = make_pane();
    content_pane_ = make_pane();
    content_pane_->set_item_spacing(0);
    content_pane_->set_edge_offset(4);
    content_pane_->set_forward_mouse(true);
    add_item(toc_pane_);
    add_item(content_pane_);

    // The bold face is the font manager's to resolve.
    const std::string bold = "Tahomabd.ttf";
    const std::string bullet = "\x95";
    auto style = [&](const std::string& font, int size, int h, int v, int indent, int spacing,
                     const std::string& prefix) {
        document_text_style s;
        s.font_name = font.empty() ? render_style_.font_name : font;
        s.font_size = size > 0 ? size : render_style_.font_size;
        s.horizontal_alignment = h;
        s.vertical_alignment = v;
        s.indent_level = indent;
        s.spacing = spacing;
        s.prefix = prefix;
        s.separator = prefix.empty() ? "" : " ";
        return s;
    };
    styles_[0] = style("", 0, 1, 0, 0, 2, "");
    styles_[1] = style("", 0, 1, 0, 0, 4, bullet);
    styles_[2] = style(bold, 24, 0, 0, 0, 10, "");
    styles_[3] = style(bold, 20, 1, 2, 0, 10, "");
    styles_[4] = style(bold, 14, 1, 2, 1, 10, bullet);
    styles_[5] = style(bold, 12, 1, 2, 2, 10, bullet);
    styles_[6] = style(bold, 11, 1, 2, 3, 10, bullet);
    styles_[7] = style(bold, 10, 1, 2, 4, 10, bullet);
    styles_[8] = style("", 14, 1, 0, 0, 2, "");
    render_style_ = styles_[0];

    MD_PARSER& p = parser_->parser;
    p.abi_version = 0;
    p.flags = 0;
    p.enter_block = on_enter_block;
    p.leave_block = on_leave_block;
    p.enter_span = on_enter_span;
    p.leave_span = on_leave_span;
    p.text = on_text;
    p.debug_log = nullptr;
    p.syntax = nullptr;

    link_opener_ = [](const std::string& url) { return system::open_url(url); };
}

document_widget::~document_widget() = default;

bool document_widget::parser_ready() const
{
    const MD_PARSER& p = parser_->parser;
    return p.enter_block && p.leave_block && p.enter_span && p.leave_span && p.text;
}

// ---------------------------------------------------------------- layout

void document_widget::set_size(int width, int height)
{
    if (point{width, height} == size_)
        return;
    item::set_size(width, height);
    layout_panes();
}

void document_widget::layout_panes()
{
    if (!toc_pane_ || !content_pane_)
        return;
    const int edge = get_edge_offset();
    const int height = std::max(0, size_.y - 2 * edge);
    toc_pane_->set_min_width(250);
    toc_pane_->set_max_size(250, height);
    const int toc = toc_pane_->is_visible() ? toc_pane_->get_width() : 0;
    const int width = std::max(0, size_.x - 2 * edge - get_item_spacing() - toc);
    content_pane_->set_min_width(width);
    content_pane_->set_max_size(width, height);
    content_pane_->set_size(width, height);
    const int inner = std::max(0, width - 2 * content_pane_->get_edge_offset() - 12);
    for (std::size_t i = 0; i < content_pane_->child_count(); ++i) {
        item* it = content_pane_->child_at(static_cast<int>(i));
        if (!it || !it->is_visible())
            continue;
        it->set_min_width(inner);
        it->set_max_width(inner);
        if (it->get_type() == 21)
            it->set_text(it->get_text());
    }
    update_size();
}

// ---------------------------------------------------------------- loading

bool document_widget::load_markdown(const std::string& path, const std::string& folder)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.substr(dot) != ".md")
        return false;
    document_folder_ = folder;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content_pane_->child_count() > 0) {
        const int width = content_pane_->get_width() - 2 * content_pane_->get_edge_offset() - 12;
        auto* gap = new widget("", invalid_id, true, false, true, {0, 0});
        gap->set_min_size(width, 32);
        gap->set_max_size(width, 32);
        content_pane_->add_item(gap);
        content_pane_->add_item(new line(width, 8, 1.0f, false, invalid_id));
    }
    return md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser_->parser, this) == 0;
}

void document_widget::enter_block(int type, const void* detail)
{
    switch (type) {
    case MD_BLOCK_UL:
        ordered_list_ = false;
        item_marker_ = styles_[1].prefix;
        break;
    case MD_BLOCK_OL: {
        const auto* d = static_cast<const MD_BLOCK_OL_DETAIL*>(detail);
        ordered_list_ = true;
        marker_suffix_ += std::string(1, d->mark_delimiter) + " ";
        item_number_ = static_cast<int>(d->start);
        break;
    }
    case MD_BLOCK_LI:
        saved_style_ = current_style_;
        current_style_ = 1;
        item_started_ = true;
        item_marker_ = ordered_list_ ? std::to_string(item_number_++) : styles_[1].prefix;
        ++list_depth_;
        break;
    case MD_BLOCK_H: {
        const auto* d = static_cast<const MD_BLOCK_H_DETAIL*>(detail);
        saved_style_ = current_style_;
        current_style_ = static_cast<int>(d->level) + 1;
        heading_indent_level_ = styles_[current_style_].indent_level;
        break;
    }
    default:
        break;
    }
    render_style_ = styles_[current_style_];
}

void document_widget::leave_block(int type)
{
    switch (type) {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        list_depth_ = 0;
        ordered_list_ = false;
        item_number_ = 0;
        item_marker_.clear();
        marker_suffix_ = " ";
        item_started_ = false;
        break;
    case MD_BLOCK_LI:
        current_style_ = saved_style_;
        --list_depth_;
        break;
    case MD_BLOCK_H:
        current_style_ = saved_style_;
        break;
    default:
        break;
    }
    render_style_ = styles_[current_style_];
}

void document_widget::enter_span(int type, const void* detail)
{
    if (type == MD_SPAN_STRONG) {
        render_style_.font_name = "Tahomabd.ttf";
        return;
    }
    if (type == MD_SPAN_A) {
        link_target_ = attribute(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href);
        current_style_ = 8;
    } else if (type == MD_SPAN_IMG) {
        add_image(attribute(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src));
    }
    render_style_ = styles_[current_style_];
}

void document_widget::leave_span(int type)
{
    if (type == MD_SPAN_STRONG) {
        render_style_.font_name = styles_[current_style_].font_name;
        return;
    }
    if (type == MD_SPAN_A) {
        link_target_.clear();
        current_style_ = saved_style_;
    }
    render_style_ = styles_[current_style_];
}

// ---------------------------------------------------------------- items

std::string document_widget::heading_path(const std::string& text, int level)
{
    if (level < 1 || level > 6)
        return {};
    const std::vector<std::string> previous = components(heading_path_);
    std::vector<std::string> parts;
    for (int i = 0; i + 1 < level; ++i)
        parts.push_back(i < static_cast<int>(previous.size()) && !heading_path_.empty() ? previous[static_cast<std::size_t>(i)]
                                                                                       : "-");
    parts.push_back(text);
    heading_path_ = joined(parts, parts.size());
    return heading_path_;
}

std::string document_widget::path_root(const std::string& path) { return components(path).front(); }

std::string document_widget::path_parent(const std::string& path)
{
    std::vector<std::string> parts = components(path);
    if (parts.size() < 2 || parts.size() > 6)
        return {};
    parts.pop_back();
    while (!parts.empty() && parts.back() == "-")
        parts.pop_back();
    return joined(parts, parts.size());
}

list* document_widget::section(const std::string& root) const
{
    for (std::size_t i = 0; i < toc_pane_->child_count(); ++i) {
        item* it = toc_pane_->child_at(static_cast<int>(i));
        if (it && it->get_type() == 13 && it->get_string_id() == root)
            return static_cast<list*>(it);
    }
    return nullptr;
}

label* document_widget::heading_label(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    for (std::size_t i = 0; i < content_pane_->child_count(); ++i) {
        item* it = content_pane_->child_at(static_cast<int>(i));
        if (it && it->get_type() == 21 && it->get_string_id() == path)
            return static_cast<label*>(it);
    }
    return nullptr;
}

void document_widget::add_toc_entry(const std::string& text, const std::string& path)
{
    list* l = section(path_root(path));
    if (!l)
        return;
    auto* row = new list_item(text, -1);
    row->set_string_id_direct(path);
    const std::string parent = path_parent(path);
    for (list_item* r : l->rows())
        if (!parent.empty() && r->get_string_id() == parent) {
            l->add_child_item(r, row);
            return;
        }
    l->insert_list_item(row, l->row_count(), 0);
}

void document_widget::add_text(const std::string& run)
{
    if (!toc_pane_ || !content_pane_ || run.empty())
        return;
    auto& fonts = font_manager::instance();
    const font_description font{render_style_.font_name, render_style_.font_size};
    int x = heading_indent_level_ * 10;
    int top = render_style_.spacing;
    std::string prefix = render_style_.prefix + render_style_.separator;
    std::string name;
    if (current_style_ == 1) {
        prefix = item_marker_ + marker_suffix_;
        x += list_depth_ * 10;
        if (item_started_) {
            item_started_ = false;
        } else {
            // Later runs of the item line up after its marker.
            x += fonts.text_width(prefix, font);
            prefix.clear();
            top = styles_[0].spacing;
        }
    } else if (current_style_ == 2) {
        name = heading_path(run, 1);
        auto* l = new list(run, invalid_id);
        l->set_title_bar_visible(true);
        l->set_minimizable(true);
        l->set_edge_offset(0);
        const int width = toc_pane_->get_width();
        l->set_min_width(width);
        l->set_max_width(width);
        l->set_child_alignment(1);
        // Rows leave room for the tree's arrow and indents inside the pane.
        l->indent_ = 5;
        const int row_height = l->get_items_size().y;
        l->set_row_size(width - 5 * 6 - row_height, row_height);
        l->set_string_id_direct(name);
        l->set_callback([this](event e) { on_toc_event(e); });
        toc_pane_->add_item(l);
    } else if (current_style_ >= 3 && current_style_ <= 7) {
        name = heading_path(run, current_style_ - 1);
        add_toc_entry(run, name);
        x = heading_indent_level_ * 10;
    }
    const int width = content_pane_->get_width() - 2 * content_pane_->get_edge_offset() - 12;
    if (!link_target_.empty()) {
        auto* b = new button(prefix + run, invalid_id);
        b->set_style(15);
        b->set_string_id_direct(link_target_);
        b->set_font(font);
        b->set_text_alignment(render_style_.horizontal_alignment, render_style_.vertical_alignment);
        const std::string target = link_target_;
        b->set_callback([this, target](const event&) { open_link(target); });
        content_pane_->add_item(b);
        return;
    }
    auto* l = new label("", invalid_id);
    l->text_margin_x_ = x;
    l->text_margin_y_ = top;
    l->set_min_width(width);
    l->set_max_width(width);
    l->set_string_id_direct(name);
    l->set_text_mode(8);
    l->set_font(font);
    l->set_text_alignment(render_style_.horizontal_alignment, render_style_.vertical_alignment);
    l->set_text(prefix + run);
    content_pane_->add_item(l);
}

void document_widget::add_image(const std::string& source)
{
    const std::string path = image_path(document_folder_, source);
    if (path.empty()) {
        log_warning() << "document_widget : the image " << source << " lies outside the document's folder";
        return;
    }
    if (!content_pane_ || !system::file_exists(path))
        return;
    picture_rgba8 picture;
    if (!load_png(path, picture, false) || picture.width() <= 0 || picture.height() <= 0)
        return;
    gl::texture_ui texture(true);
    texture.put_data(picture.width(), picture.height(), picture.data(), 0x1908 /* GL_RGBA */, 0x8058 /* GL_RGBA8 */,
                     0x1401 /* GL_UNSIGNED_BYTE */, false);
    if (!texture.is_valid())
        return;
    auto* i = new icon("", invalid_id);
    i->set_texture(texture, true);
    // The pane's layout widens every item to the text column: the picture
    // keeps its own shape inside the widened icon.
    i->set_keep_aspect(true);
    content_pane_->add_item(i);
}

void document_widget::open_link(const std::string& target)
{
    const std::string lower = [&] {
        std::string s = target.substr(0, 8);
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        log_warning() << "document_widget : the link " << target << " is not an http or https address, not opened";
        return;
    }
    if (link_opener_)
        link_opener_(target);
}

// ---------------------------------------------------------------- contents

void document_widget::select_toc_entry(const std::string& name)
{
    for (std::size_t i = 0; i < toc_pane_->child_count(); ++i) {
        item* it = toc_pane_->child_at(static_cast<int>(i));
        if (!it || it->get_type() != 13)
            continue;
        auto* l = static_cast<list*>(it);
        l->clear_selection();
        for (int r = 0; r < l->row_count(); ++r)
            if (l->item_at(r)->get_text() == name) {
                l->set_selected_index(r);
                selected_path_ = l->item_at(r)->get_string_id();
            }
    }
}

void document_widget::scroll_to_selected_heading()
{
    label* l = heading_label(selected_path_);
    if (!l)
        return;
    const int range = content_pane_->get_content_size().y - content_pane_->get_height();
    if (range > 0)
        content_pane_->set_scroll_value(static_cast<double>(l->get_position().y) / range);
}

bool document_widget::on_mouse_event(const mouse_event& e)
{
    // Other gestures are the panel's own (moving, resizing).
    if (e.state != 5 && e.state != 6)
        return widget::on_mouse_event(e);
    list* l = section(path_root(selected_path_));
    if (!l)
        return true;
    for (int r = 0; r < l->row_count(); ++r) {
        const label* heading = heading_label(l->item_at(r)->get_string_id());
        if (!heading)
            continue;
        const int y = heading->get_position().y;
        if (y + heading->get_height() >= 0 && y < content_pane_->get_height()) {
            l->set_selected_index(r);
            selected_path_ = l->item_at(r)->get_string_id();
            break;
        }
    }
    return true;
}

void document_widget::on_toc_event(const event& e)
{
    if (e.event_type != 13 || !heading_label(e.caller_string_id))
        return;
    if (path_root(e.caller_string_id) != path_root(selected_path_))
        if (list* previous = section(path_root(selected_path_)))
            previous->clear_selection();
    selected_path_ = e.caller_string_id;
    scroll_to_selected_heading();
}

} // namespace kesa::kglui
