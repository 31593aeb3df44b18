#include "kesa/gl/ui/kglui/menu_entries.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {

const rgba white{1, 1, 1, 1};
const rgba row_even{0.1176, 0.1176, 0.1176, 1};
const rgba row_odd{0.1764, 0.1764, 0.1764, 1};

float f(double v) { return static_cast<float>(v); }

/// The first key binding of `id` as text, measured in `font`; false when none.
bool bound_shortcut(int id, const font_description& font, std::string& text, int& width, int& height)
{
    if (!kglui_interface::has_instance())
        return false;
    const std::vector<shortcut> bound = kglui_interface::instance().shortcuts_for_event(id);
    if (bound.empty())
        return false;
    text = bound.front().to_string();
    auto& fonts = font_manager::instance();
    if (fonts.get_font(font)) {
        width = fonts.text_width(text, font);
        height = fonts.get_line_height(font);
    }
    return true;
}

/// Fits a menu entry: width from the text and shortcut, then the text cut
/// with "..." so that it stays 4 pixels inside the width.
void fit_entry(bool auto_size, const std::string& text, const std::string& shortcut_text,
               int shortcut_width, int floor, point min_size, point max_size, point& size, std::string& shown,
               point& text_size, const font_description& font)
{
    auto& fonts = font_manager::instance();
    const bool has_font = fonts.get_font(font) != nullptr;
    auto width_of = [&](const std::string& s) { return has_font ? fonts.text_width(s, font) : 0; };
    shown = text;
    int tw = width_of(shown);
    if (auto_size) {
        int w = shortcut_text.empty() ? tw + 8 : tw + shortcut_width + 40;
        w = std::max(w, floor);
        size.x = std::min(std::max(w, min_size.x), max_size.x);
    }
    const int room = size.x - 4;
    const int dots = width_of("...");
    if (tw >= room && room > dots) {
        // Cut whole UTF-8 characters only, so the text stays valid.
        while (!shown.empty() && tw + dots >= room) {
            std::size_t cut = shown.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
                --cut;
            shown.erase(cut);
            tw = width_of(shown);
        }
        shown += "...";
        tw += dots;
    } else if (room <= dots && !shown.empty()) {
        shown.clear();
        tw = 0;
    }
    text_size = {tw, has_font ? fonts.get_line_height(font) : 0};
}

/// The alternating grey of an entry: its place among its visible siblings
/// that are not separator lines.
const rgba& alternate_row_color(const item& it)
{
    const container* parent = it.get_parent();
    if (!parent)
        return row_even;
    int place = 0;
    for (item* sibling : parent->get_children()) {
        if (sibling == &it)
            return place % 2 == 0 ? row_even : row_odd;
        if (sibling->get_type() != 22 && sibling->is_visible())
            ++place;
    }
    return row_even;
}

float hover_brightness()
{
    const int state = kglui_interface::instance().mouse_state();
    return state == 0 || state == 3 || state == 4 ? 0.5f : 0.25f;
}

void draw_entry_texts(const item& it, text_cache_record& cache, text_cache_record& shortcut_cache,
                      const point& p, double alpha, const std::string& shortcut_text, int shortcut_width)
{
    auto& fonts = font_manager::instance();
    const font_description& font = it.get_font();
    if (!fonts.get_font(font))
        return;
    auto& ui = kglui_interface::instance();
    const int lh = fonts.get_line_height(font);
    const float y = f(p.y + lh / 2 + it.get_height() / 2);
    ui.draw_text(cache, f(p.x + 4), y, it.get_display_text(), f(alpha), font);
    if (!shortcut_text.empty())
        ui.draw_text(shortcut_cache, f(p.x + it.get_width() - shortcut_width - 4), y, shortcut_text, f(alpha), font);
}

/// The event of a chosen entry, with the caller that opened its drop-down.
event entry_event(const item& it, int id, int event_type, int caller_id, const std::string& caller_name)
{
    event e(it.get_type(), id);
    e.event_type = event_type;
    e.string_id = it.get_string_id();
    e.i_value = caller_id;
    e.caller_id = caller_id;
    e.s_value = caller_name;
    e.caller_string_id = caller_name;
    return e;
}

/// The open or closed state of a title or nested entry, by drop-down index.
event state_event(const item& it, int index, bool open)
{
    event e(it.get_type(), index);
    e.event_type = 12;
    e.value_type = 3;
    e.b_value = open;
    return e;
}

} // namespace

// ---- custom item ----

void custom_item::on_draw(const point& position, double alpha)
{
    const auto group = gl::push_debug_group("custom_item::on_draw()", 0);
    if (draw_callback_)
        draw_callback_(position, f(alpha), *this);
}

bool custom_item::on_mouse_event(const mouse_event& e)
{
    return mouse_callback_ ? mouse_callback_(e, *this) : false;
}

void custom_item::on_mouse_enter(const point& local)
{
    hovered_ = true;
    if (cursor_ != static_cast<int>(system::cursor_arrow))
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
    if (enter_callback_)
        enter_callback_(local, *this);
}

void custom_item::on_mouse_leave()
{
    hovered_ = false;
    if (cursor_ != static_cast<int>(system::cursor_arrow))
        system::set_cursor(system::get_mouse(), system::cursor_arrow);
    if (leave_callback_)
        leave_callback_();
}

// ---- menu button ----

menu_button::menu_button(const std::string& text, int id) : item(text, id)
{
    pointer_target_ = false;
    if (bound_shortcut(id, font_, shortcut_text_, shortcut_width_, shortcut_height_))
        update_size();
}

void menu_button::update_size()
{
    if (update_locked_)
        return;
    update_locked_ = true;
    fit_entry(auto_size_, text_, shortcut_text_, shortcut_width_, default_item_width, min_size_, max_size_,
              size_, display_text_, text_size_, font_);
    if (parent_)
        parent_->update_size();
    update_locked_ = false;
}

void menu_button::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("menu_button::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float x0 = f(p.x), y0 = f(p.y), x1 = f(p.x + s.x), y1 = f(p.y + s.y);
    if (use_theme_colors_) {
        const rgba& c = alternate_row_color(*this);
        ui.set_draw_color(c, 4, f(c[3] * alpha), 1.0f, false);
        draw::fill(x0, y0, x1, y1);
    }
    if (hovered_entry_) {
        ui.set_draw_color(white, 3, hover_brightness(), 1.0f, false);
        draw::fill(x0, y0, x1, y1);
    }
    text_cache_record shortcut_cache;
    draw_entry_texts(*this, text_cache_, shortcut_cache, p, alpha, shortcut_text_, shortcut_width_);
}

void menu_button::raise_event(int caller_id, const std::string& caller_name)
{
    event e = entry_event(*this, id_, 0, caller_id, caller_name);
    e.value_type = 2;
    fill_event(std::move(e));
}

// ---- menu toggle ----

menu_toggle::menu_toggle(const std::string& text, int id, bool checked) : item(text, id), checked_(checked)
{
    pointer_target_ = false;
    if (id != invalid_id && bound_shortcut(id, font_, shortcut_text_, shortcut_width_, shortcut_height_))
        update_size();
}

void menu_toggle::update_size()
{
    if (update_locked_)
        return;
    update_locked_ = true;
    fit_entry(auto_size_, text_, shortcut_text_, shortcut_width_, 0, min_size_, max_size_, size_,
              display_text_, text_size_, font_);
    if (parent_)
        parent_->update_size();
    update_locked_ = false;
}

void menu_toggle::set_shortcut_text(const std::string& text)
{
    shortcut_text_ = text;
    shortcut_width_ = 0;
    shortcut_height_ = 0;
    auto& fonts = font_manager::instance();
    if (fonts.get_font(font_)) {
        shortcut_width_ = fonts.text_width(text, font_);
        shortcut_height_ = fonts.get_line_height(font_);
    }
    update_size();
}

void menu_toggle::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("menu_toggle::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = f(alpha);
    const float x0 = f(p.x), y0 = f(p.y), x1 = f(p.x + s.x), y1 = f(p.y + s.y);
    ui.set_draw_color(checked_ ? ui.light_color() : rgba{0.1, 0.1, 0.1, 1}, 4, a, 1.0f, false);
    draw::fill(x0, y0, x1, y1);
    if (checked_) {
        ui.set_theme_color(4, a, 0.4f, false);
    } else {
        const rgba& c = alternate_row_color(*this);
        ui.set_draw_color(c, 4, a, 1.0f, false);
    }
    draw::fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
    if (hovered_entry_) {
        ui.set_draw_color(white, 4, hover_brightness(), 1.0f, false);
        draw::fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
    }
    text_cache_record shortcut_cache;
    draw_entry_texts(*this, text_cache_, shortcut_cache, p, alpha, shortcut_text_, shortcut_width_);
}

void menu_toggle::raise_event(int caller_id, const std::string& caller_name)
{
    event e = entry_event(*this, id_, 12, caller_id, caller_name);
    e.value_type = 3;
    e.b_value = checked_;
    fill_event(std::move(e));
}

// ---- titles and nested entries ----

sub_menu_toggle::sub_menu_toggle(const std::string& text, int id, bool checked)
    : menu_toggle(text, id, checked), arrow_button_("", invalid_id)
{
}

void sub_menu_toggle::raise_state_event()
{
    fill_event(state_event(*this, index_, checked_));
}

void sub_menu_toggle::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("sub_menu_toggle::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = f(alpha);
    const float x0 = f(p.x), y0 = f(p.y), x1 = f(p.x + s.x), y1 = f(p.y + s.y);
    if (checked_) {
        ui.set_theme_color(3, a, 0.4f, false);
        draw::fill(x0, y0, x1, y1);
    }
    if (hovered_entry_) {
        ui.set_draw_color({1, 1, 1, 0.25}, 4, a, 1.0f, false);
        draw::fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
    }
    point arrow{0, 0};
    if (gl::texture* t = draw::skin_picture(74, 1))
        arrow = {t->width(), t->height()};
    arrow_button_.set_style_id(74);
    arrow_button_.set_size(arrow);
    auto& fonts = font_manager::instance();
    if (fonts.get_font(font_)) {
        const int lh = fonts.get_line_height(font_);
        const int tw = fonts.text_width(display_text_, font_);
        ui.draw_text(text_cache_, f(p.x + (s.x - arrow.x + 5) / 2 - tw / 2), f(p.y + (lh + s.y) / 2), display_text_,
                     a, font_);
    }
    if (arrow.x > 0 && arrow.y > 0)
        arrow_button_.draw({p.x + s.x - arrow.x - 5, p.y + s.y / 2 - arrow.y / 2}, alpha);
}

sub_contextual_menu_toggle::sub_contextual_menu_toggle(const std::string& text, int id, bool checked)
    : menu_toggle(text, id, checked)
{
}

void sub_contextual_menu_toggle::raise_state_event()
{
    fill_event(state_event(*this, index_, checked_));
}

} // namespace kesa::kglui
