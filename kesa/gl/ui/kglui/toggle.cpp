// The toggle's and the check box's input: the click gesture with drag out
// and back, the side icon's own gesture, renaming in place, the value and
// text events with their undo copies, and the toggle's element.
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/rename_editor.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/toggle_impl";

bool inside_item(const item& it, const point& p)
{
    const point s = it.get_size();
    return p.x >= 0 && p.x <= s.x && p.y >= 0 && p.y <= s.y;
}

} // namespace

toggle::toggle(const toggle& o)
    : item(o), state_(o.state_), action_on_mouse_down_(o.action_on_mouse_down_), editable_(o.editable_),
      icon_scale_(o.icon_scale_), extra_button_(o.extra_button_), dark_(o.dark_), framed_(o.framed_),
      show_picture_(o.show_picture_), undo_flags_(o.undo_flags_), has_side_icon_(o.has_side_icon_),
      side_icon_style_(o.side_icon_style_), side_icon_size_(o.side_icon_size_), column_style_(o.column_style_),
      look_(o.look_), icon_texture_(o.icon_texture_)
{
}

toggle::~toggle() = default;

void toggle::set_icon(bool shown, int skin_style)
{
    has_side_icon_ = shown;
    side_icon_style_ = skin_style;
    gl::texture* t = draw::skin_picture(skin_style, 1);
    side_icon_size_ = t ? point{t->width(), t->height()} : point{0, 0};
}

void toggle::set_style(int style)
{
    static constexpr int text_styles[] = {7, 15, 16, 18, 46, 57, 78, 108, 122, 123, 171, 181, 182};
    show_text_ = std::find(std::begin(text_styles), std::end(text_styles), style) != std::end(text_styles);
    if (!show_text_)
        if (gl::texture* t = draw::skin_picture(style, 1); t && t->width() > 0 && t->height() > 0)
            set_size(t->width(), t->height());
    style_ = style;
}

void toggle::set_icon_texture(const gl::texture_ui& texture, double scale)
{
    icon_texture_ = std::make_shared<gl::texture_ui>(texture);
    const float clamped = std::isfinite(scale) ? static_cast<float>(std::clamp(scale, 0.0, 1.0)) : icon_scale_;
    if (clamped != icon_scale_) {
        icon_scale_ = clamped;
        fit_text();
    }
}

bool toggle::has_icon() const
{
    return icon_texture_ && icon_texture_->is_valid() && icon_texture_->width() > 0 && icon_texture_->height() > 0;
}

void toggle::fit_text()
{
    const point s = get_size();
    const int icon_room = has_icon() && s.y < s.x - 8 ? s.y + 4 : 0;
    fit_text_to(s.x - icon_room - (has_side_icon_ ? side_icon_size_.x + 4 : 0) - 8);
}

void check_box::fit_text()
{
    fit_text_to(get_width() - get_height() - 8);
}

bool toggle::in_side_icon(const point& p) const
{
    if (!has_side_icon_)
        return false;
    const point s = get_size();
    const int zw = std::min(s.x - 8, side_icon_size_.x);
    const int zh = std::min(s.y - 4, side_icon_size_.y);
    return s.x - zw - 4 < p.x && p.x < s.x - 4 && s.y / 2 - zh / 2 < p.y && p.y < s.y / 2 + zh / 2;
}

bool toggle::on_key(int key, const int& phase)
{
    if (item::on_key(key, phase))
        return true;
    const auto mods = system::get_modifier_keys();
    if (key == 113 && phase == 1 && !mods.control && !mods.alt && !mods.shift && editable_)
        start_rename();
    return false;
}

bool toggle::on_mouse_event(const mouse_event& e)
{
    if (e.button != 0)
        return false;
    switch (e.state) {
    case 0:
    case 4:
        side_icon_inside_ = side_icon_armed_ = pressed_ = false;
        if (in_side_icon(e.local)) {
            side_icon_inside_ = side_icon_armed_ = true;
            return true;
        }
        if (e.state == 4) {
            if (editable_)
                start_rename();
            return true;
        }
        pressed_ = true;
        if (action_on_mouse_down_) {
            flip();
            raise_value_event();
        }
        return true;
    case 1:
        if (side_icon_armed_) {
            if (side_icon_inside_) {
                event side;
                side.type = get_type();
                side.id = id_;
                side.string_id = str_id_;
                side.event_type = 0;
                side.b_value = state_;
                side.value_type = 3;
                fill_event(std::move(side));
            }
        } else if (!action_on_mouse_down_ && pressed_) {
            flip();
            raise_value_event();
        }
        side_icon_inside_ = side_icon_armed_ = pressed_ = false;
        return true;
    case 2:
    case 3:
        if (side_icon_armed_)
            side_icon_inside_ = in_side_icon(e.local);
        else
            pressed_ = inside_item(*this, e.local);
        return true;
    default: return false;
    }
}

void toggle::on_mouse_enter(const point& local)
{
    item::on_mouse_enter(local);
    side_icon_hovered_ = in_side_icon(local);
}

void toggle::on_mouse_leave()
{
    item::on_mouse_leave();
    side_icon_hovered_ = false;
}

void toggle::apply_event(const event& e)
{
    if (e.id != id_)
        return;
    if (e.event_type == 12)
        state_ = e.b_value;
    else if (e.event_type == 7)
        set_text(e.s_value);
}

bool toggle::flip()
{
    state_ = !state_;
    return state_;
}

void toggle::raise_value_event()
{
    event e(get_type(), id_, state_);
    e.string_id = str_id_;
    e.event_type = 12;
    if (undo_flags_ & 1u) {
        e.undo_event = std::make_unique<event>(e);
        e.undo_event->b_value = !state_;
        e.redo_event = std::make_unique<event>(e);
        e.redo_event->undo_event.reset();
        e.redo_event->b_value = state_;
    }
    fill_event(std::move(e));
}

void toggle::raise_text_changed()
{
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = str_id_;
    e.event_type = 7;
    e.s_value = text_;
    e.s_data = text_before_edit_;
    if (undo_flags_ & 2u) {
        e.undo_event = std::make_unique<event>(e);
        e.undo_event->s_value = text_before_edit_;
        e.redo_event = std::make_unique<event>(e);
        e.redo_event->undo_event.reset();
    }
    fill_event(std::move(e));
}

void toggle::start_rename()
{
    if (renaming_ || !editable_)
        return;
    // A second editor would leave the first open and unowned: refuse it.
    if (!report_assertion(rename_editor_ == nullptr, "label_editor_w_ == 0", source, 0))
        return;
    renaming_ = true;
    text_before_edit_ = text_;
    const point at = get_absolute_position();
    const point s = get_size();
    rename_editor_ = open_rename_editor(
        *this,
        [&](point field) {
            return point{at.x + std::max(0, s.x / 2 - field.x / 2), at.y + s.y / 2 - field.y / 2};
        },
        [](item& self, const event& e) { static_cast<toggle&>(self).on_rename_done(e); });
}

void toggle::on_rename_done(const event& e)
{
    if (e.event_type != 7 && e.event_type != event_types::hidden)
        return;
    close_rename_editor(rename_editor_, this);
    renaming_ = false;
    if (e.event_type == 7) {
        set_text(e.s_value);
        raise_text_changed();
    }
}

// ---- check box ----

bool check_box::on_mouse_event(const mouse_event& e)
{
    if (e.button != 0)
        return false;
    switch (e.state) {
    case 0:
    case 4: pressed_ = true; return true;
    case 1:
        if (pressed_) {
            flip();
            raise_value_event();
        }
        pressed_ = false;
        return true;
    case 2:
    case 3: pressed_ = inside_item(*this, e.local); return true;
    default: return false;
    }
}

void check_box::apply_event(const event& e)
{
    if (e.id == id_ && e.event_type == 12)
        state_ = e.b_value;
}

void check_box::raise_value_event()
{
    event e(get_type(), id_, state_);
    e.string_id = str_id_;
    e.event_type = 12;
    fill_event(std::move(e));
}

// ---- element ----

void toggle::read_xml(std::istream& is)
{
    xml::read_element(
        is, "<toggle>",
        [&](std::string& token) {
            if (token == "<toggle_item>") {
                item::read_xml(is);
                xml::expect_close(is, token, "</toggle_item>", source);
            } else if (token == "<value>") {
                xml::read_bool(is, state_);
                xml::expect_close(is, token, "</value>", source);
            } else if (token == "<action_on_mouse_down>") {
                xml::read_bool(is, action_on_mouse_down_);
                xml::expect_close(is, token, "</action_on_mouse_down>", source);
            } else if (token == "<editable>") {
                xml::read_bool(is, editable_);
                xml::expect_close(is, token, "</editable>", source);
            }
        },
        source);
}

std::ostream& toggle::write_xml(std::ostream& os) const
{
    os << "<toggle>\n<toggle_item> ";
    item::write_xml(os);
    os << " </toggle_item> <value> " << (state_ ? 1 : 0) << " </value> <action_on_mouse_down> "
       << (action_on_mouse_down_ ? 1 : 0) << " </action_on_mouse_down> <editable> " << (editable_ ? 1 : 0)
       << " </editable> </toggle>\n";
    return os;
}

} // namespace kesa::kglui
