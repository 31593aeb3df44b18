// One row of a list: a toggle whose state is the row's selection, named in
// its events by its index and the caller's custom id, drawn as a flat row
// in alternating greys.
#include <GL/glew.h>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/toolkit_constants.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

list_item::list_item(const std::string& name, int custom_id) : toggle(name, invalid_id), custom_id_(custom_id)
{
    style_ = 123;
    text_alignment_ = {1, 0};
    action_on_mouse_down_ = true;
    forward_mouse_ = true;
}

void list_item::set_text(const std::string& text)
{
    item::set_text(text);
    if (text_as_tooltip_)
        set_tooltip(text);
}

bool list_item::on_mouse_event(const mouse_event& e)
{
    if (e.button != 0)
        return false;
    switch (e.state) {
    case 0:
        side_icon_armed_ = side_icon_inside_ = pressed_ = false;
        if (in_side_icon(e.local))
            side_icon_armed_ = side_icon_inside_ = true;
        return false; // the list selects on the same press
    case 4:
        side_icon_armed_ = side_icon_inside_ = pressed_ = false;
        if (in_side_icon(e.local))
            side_icon_armed_ = side_icon_inside_ = true;
        else if (editable_)
            start_rename();
        return true;
    case 1:
        if (side_icon_armed_ && side_icon_inside_)
            fill_event(row_event(0));
        side_icon_armed_ = side_icon_inside_ = pressed_ = false;
        return true;
    case 2:
    case 3:
        if (side_icon_armed_)
            side_icon_inside_ = in_side_icon(e.local);
        return true;
    default: return false;
    }
}

event list_item::row_event(int event_type) const
{
    event e;
    e.type = 14;
    e.id = row_index_;
    e.string_id = str_id_;
    e.caller_id = custom_id_;
    e.caller_string_id = str_id_;
    e.event_type = event_type;
    return e;
}

void list_item::raise_value_event()
{
    event e = row_event(12);
    e.value_type = 3;
    e.b_value = state_;
    fill_event(std::move(e));
}

void list_item::raise_text_changed()
{
    event e = row_event(7);
    e.s_value = text_;
    e.s_data = text_before_edit_;
    fill_event(std::move(e));
}

rgba list_item::row_color() const
{
    return kglui::row_color(row_index_, state_, kglui_interface::accent_color());
}

void list_item::build_row_geometry(const point& p, double alpha)
{
    row_geometry_.clear();
    const int inset = style_ == 123 ? 1 : 0;
    const point s = get_size();
    rgba fill = use_theme_colors_ ? row_color() : (state_ ? pressed_color_ : color_);
    auto quad = [&](const rgba& c, int x0, int y0, int x1, int y1) {
        const auto v = [&](int x, int y) {
            row_geometry_.insert(row_geometry_.end(),
                                 {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                  static_cast<float>(c[3] * alpha), static_cast<float>(x), static_cast<float>(y)});
        };
        v(x0, y0);
        v(x0, y1);
        v(x1, y0);
        v(x1, y1);
    };
    quad(fill, p.x + inset, p.y + inset, p.x + s.x - inset, p.y + s.y - inset);
    const bool lit_by_drop = drop_hover_ && style_ != 46;
    if (!hovered_ && !(pressed_ && focused_) && !lit_by_drop)
        return;
    const double k = lit_by_drop ? 0.6 : (hovered_ ? 0.25 : 0.0) + (pressed_ && focused_ ? 0.25 : 0.0);
    quad({1, 1, 1, k}, p.x, p.y, p.x + s.x, p.y + s.y);
}

void list_item::draw_check_box_look(const point& p, double alpha)
{
    // The check-box look: the box picture as a square of the row height, no highlight.
    gl::texture* box = draw::skin_picture(113, state_ ? 3 : 1);
    if (!box)
        return;
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    const float h = static_cast<float>(get_size().y);
    draw::picture(*box, static_cast<float>(p.x), static_cast<float>(p.y), h, h, [&] {
        if (!use_theme_colors_)
            ui.set_draw_color(pressed_ ? pressed_color_ : color_, 1, a, a, false);
        else if (state_)
            ui.set_draw_color({1, 1, 1, 1}, 1, a, 1.0f, false);
        else
            ui.set_theme_color(0, a, 1.0f, false);
    });
}

void list_item::on_draw(const point& p, double alpha)
{
    if (style_ == 113) {
        draw_check_box_look(p, alpha);
        draw_decorations(p, static_cast<float>(alpha));
        return;
    }
    if (style_ != 46 && style_ != 57 && style_ != 123) {
        toggle::on_draw(p, alpha);
        return;
    }
    build_row_geometry(p, alpha);
    auto& ui = kglui_interface::instance();
    ui.set_draw_color({1, 1, 1, 1}, 4, 1.0f, 1.0f, false);
    draw::colored(row_geometry_, 0, 4, GL_TRIANGLE_STRIP);
    if (row_geometry_.size() / 6 >= 8)
        draw::colored(row_geometry_, 4, 4, GL_TRIANGLE_STRIP);
    draw_decorations(p, static_cast<float>(alpha));
}

} // namespace kesa::kglui
