// The combo box's drawing and XML element, and the input of its drop-down
// list (which hands every choice back to the combo as an event).
#include <GL/glew.h>

#include <algorithm>
#include <istream>
#include <ostream>

#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/combo_drop_down.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
constexpr const char* combo_source = "kesa/gl/ui/kglui/combo_impl";
float f(int v) { return static_cast<float>(v); }

// What the drop-down tells its combo: the list's header with one int value.
event list_event(const list& l, int event_type, int value)
{
    event e;
    e.type = 13;
    e.id = l.get_id();
    e.string_id = l.get_string_id();
    e.event_type = event_type;
    e.value_type = 2;
    e.i_value = value;
    return e;
}
} // namespace

// ---- drawing ----

void combo::init_graphics()
{
    frame_geometry_.reserve(16);
}

void combo::on_draw(const point& p, double alpha)
{
    auto group = gl::push_debug_group("combo::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const int kept_mode = ui.shader_mode();
    place_pop_up();
    const point s = get_size();
    const float a = static_cast<float>(alpha);
    frame_geometry_.clear();
    draw::quad(frame_geometry_, f(p.x), f(p.y), f(p.x + s.x), f(p.y + s.y));
    draw::quad(frame_geometry_, f(p.x + 1), f(p.y + 1), f(p.x + s.x - 1), f(p.y + s.y - 1));

    ui.set_theme_color(3, a, hovered_ ? 2.0f : 0.7f, false);
    draw::vertices(frame_geometry_, 0, 4, GL_TRIANGLE_STRIP);
    if (use_theme_colors_)
        ui.set_theme_color(3, a, 0.35f, false);
    else
        ui.set_draw_color(color_, 4, a, 1.0f, false);
    draw::vertices(frame_geometry_, 4, 4, GL_TRIANGLE_STRIP);

    if (gl::texture* arrow = draw::skin_picture(box_style_, 1)) {
        const int w = arrow->width(), h = arrow->height();
        if (box_style_ == 74)
            draw::picture(*arrow, f(p.x + s.x - w), f(p.y + s.y / 2 - h / 2), f(w), f(h),
                          [&] { ui.set_theme_color(5, a, hovered_ ? 2.0f : 0.7f, false); });
        else
            draw::picture(*arrow, f(p.x), f(p.y), f(s.x), f(s.y), [&] { ui.set_theme_color(1, 1.0f, 1.0f, false); });
    }

    if (style_ == 3 && !display_text_.empty() && box_style_ == 74) {
        auto& fonts = font_manager::instance();
        if (fonts.get_font(font_)) {
            const int text_w = fonts.text_width(display_text_, font_);
            const int font_h = fonts.get_line_height(font_);
            const point d = draw::aligned_text_offset(s, text_w, font_h, text_size_.y, text_alignment_);
            draw::text_color_swap colour(use_theme_text_color_, text_color_);
            ui.draw_text(text_cache_, f(p.x + d.x), f(p.y + d.y), display_text_, a, font_);
        }
    }
    ui.set_shader_mode(kept_mode);
}

// ---- XML ----

std::ostream& combo::write_xml(std::ostream& os) const
{
    os << "<combo>\n<combo_item> ";
    item::write_xml(os);
    os << " </combo_item> ";
    for (const auto& [text, value] : entries_)
        os << "<ci> <name>\n" << text << "\n</name>\n<id> " << value << " </id> </ci> ";
    os << "<selected> " << current_index_ << " </selected> ";
    os << "<highlighted> " << highlighted_ << " </highlighted> ";
    os << "</combo>\n";
    return os;
}

namespace {
// An entry's text: the first non-empty line after "<name>" ("</name>" itself: an empty text).
std::string read_name(std::istream& is, std::string& token)
{
    std::string line;
    while (std::getline(is, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line == "</name>") {
            token = line;
            return {};
        }
        xml::expect_close(is, token, "</name>", combo_source);
        return line;
    }
    token.clear();
    return {};
}
} // namespace

void combo::read_xml(std::istream& is)
{
    const auto start = is.tellg();
    if (xml::next_token(is) != "<combo>") {
        is.clear();
        is.seekg(start);
        return;
    }
    entries_.clear();
    for (std::string token = xml::next_token(is); is && token != "</combo>"; token = xml::next_token(is)) {
        if (token == "<combo_item>") {
            item::read_xml(is);
            xml::expect_close(is, token, "</combo_item>", combo_source);
        } else if (token == "<ci>") {
            entry e;
            token = xml::next_token(is);
            if (xml::check_close(token, "<name>", combo_source))
                e.text = read_name(is, token);
            token = xml::next_token(is);
            if (xml::check_close(token, "<id>", combo_source)) {
                xml::read_int(is, e.value);
                xml::expect_close(is, token, "</id>", combo_source);
            }
            xml::expect_close(is, token, "</ci>", combo_source);
            entries_.emplace_back(e.text, e.value);
        } else if (token == "<selected>") {
            // Stored as it stands: the shown text follows at the next index change.
            xml::read_int(is, current_index_);
            xml::expect_close(is, token, "</selected>", combo_source);
        } else if (token == "<highlighted>") {
            xml::read_int(is, highlighted_);
            xml::expect_close(is, token, "</highlighted>", combo_source);
        }
    }
}

// ---- the drop-down list ----

bool combo::combo_drop_down::on_key(int key, const int& phase)
{
    const bool taken = item::on_key(key, phase);
    const bool arrow = key == 38 || key == 40;
    if (phase == 3) {
        if (arrow)
            fill_event(list_event(*this, 41, selected_));
        return taken;
    }
    const auto mods = system::get_modifier_keys();
    const bool plain = !mods.control && !mods.alt && !mods.shift;
    const bool typed = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 96 && key <= 105);
    if (plain && typed) {
        fill_event(list_event(*this, 7, key));
        return true;
    }
    if (key == 27) {
        raise_selection_event(23);
        return true;
    }
    if (arrow) {
        // No lower bound: Up from the first row leaves none selected.
        set_selected_index(std::min(row_count() - 1, selected_ + (key == 40 ? 1 : -1)));
        if (vertical_bar_shown() && selected_ >= 0)
            container::scroll_to_index(this, selected_, row_count());
        return true;
    }
    if (key == 13) {
        raise_selection_event(13);
        return true;
    }
    return taken;
}

bool combo::combo_drop_down::on_mouse_event(const mouse_event& e)
{
    if (container::on_mouse_event(e))
        return true;
    const point s = get_size();
    int index = -1;
    if (e.local.x >= 0 && e.local.x <= s.x && e.local.y >= 0 && e.local.y <= s.y) {
        index = row_index_at(e.local);
    }
    switch (e.state) {
    case 0:
    case 3:
        if (index >= 0 || pressed_since_focus_)
            set_selected_index(index);
        pressed_since_focus_ = true;
        return true;
    case 1:
        if (index >= 0 || pressed_since_focus_)
            set_selected_index(index);
        pressed_since_focus_ = true;
        raise_selection_event(13);
        return true;
    default: return false;
    }
}

void combo::combo_drop_down::on_focus_gained(item* focused)
{
    list::on_focus_gained(focused);
    if (focused == this)
        pressed_since_focus_ = false;
}

} // namespace kesa::kglui
