// The slider's input: relative drags with the pointer hidden and pinned,
// the scroll-bar zones, the wheel, the typed value in a pop-up editor, the
// value events with their undo copies, and events replayed into it.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/gl/ui/kglui/rename_editor.h"
#include "kesa/gl/ui/kglui/value_input.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
// Set once the pointer moved during the current press; one gesture at a time.
bool slider_dragging = false;
} // namespace

slider::~slider()
{
    pointer_drag::end(*this);
}

bool slider::set_value(double v, bool unclamped)
{
    if (!std::isfinite(v))
        return false;
    if (v == value_)
        return true;
    value_ = unclamped ? v : value_input::clamp_to(v, minimum_, maximum_);
    refresh_value_text();
    return true;
}

void slider::set_precision(int p)
{
    precision_ = p;
    refresh_value_text();
}

void slider::set_length(int length)
{
    if (length > 0)
        size_.x = length;
}

void slider::set_text(const std::string& text)
{
    if (text == text_)
        return;
    item::set_text(text);
    refresh_value_text();
}

std::string slider::get_tooltip() const
{
    if (style_ == 6)
        return {};
    std::ostringstream os;
    os << text_ << "\nvalue : " << value_ << "\nmin : " << minimum_ << "\nmax : " << maximum_;
    if (!tooltip_.empty())
        os << '\n' << tooltip_;
    return os.str();
}

bool slider::on_key(int key, const int& phase)
{
    if (item::on_key(key, phase))
        return true;
    if (value_input::opens_editor(key, phase) && editable_ && !editor_open())
        open_value_editor();
    return false;
}

int slider::hit_zone(const point& local) const
{
    if (style_ != 6)
        return 0;
    const double f = vertical_ ? local.y : local.x;
    const double c = vertical_ ? local.x : local.y;
    const double w = size_.x;
    const double h = size_.y;
    const double g = h + 5;
    const double track = w - 2 * h - 10;
    const double v = visible_fraction();
    const double position = std::isfinite(value_) ? std::clamp(value_, 0.0, 1.0) : 0.0;
    const double l = std::trunc((1 - v) * position * track) + h + 5;
    if (!(c > 0 && c < h))
        return 2;
    if (f > 0 && f < g)
        return 1;
    if (f > w - g && f < w)
        return 3;
    if (f > g && f < l)
        return 4;
    if (f > l + std::trunc(v * track) && f < w - g)
        return 5;
    return 2;
}

event slider::value_event(double v) const
{
    event e;
    e.type = get_type();
    e.event_type = 12;
    e.id = id_;
    e.string_id = str_id_;
    e.value_type = 1;
    e.d_value = v;
    return e;
}

void slider::raise_value_event(bool final, bool flag)
{
    event e = value_event(value_);
    e.b_value = flag;
    e.need_remote_update = final;
    if (value_callback_)
        value_callback_(value_);
    fill_event(std::move(e));
}

void slider::raise_value_event_with_undo(bool final, bool flag, const event& before, const event& after)
{
    event e = value_event(value_);
    e.b_value = flag;
    e.need_remote_update = final;
    e.undo_event = std::make_unique<event>(before);
    e.redo_event = std::make_unique<event>(after);
    if (value_callback_)
        value_callback_(value_);
    fill_event(std::move(e));
}

void slider::raise_final_event(bool undo_flag, bool flag)
{
    if (undo_enabled_ && value_ != press_value_)
        raise_value_event_with_undo(true, undo_flag, value_event(press_value_), value_event(value_));
    else
        raise_value_event(true, flag);
    press_value_ = value_;
}

bool slider::open_editor_on_click()
{
    if (!editable_)
        return false;
    pointer_drag::end(*this);
    open_value_editor();
    pressed_ = false;
    return true;
}

void slider::finish_gesture(bool place)
{
    const bool dragged = slider_dragging && pointer_drag::held_by(*this);
    std::optional<point> at;
    if (place && dragged) {
        const int length = size_.x;
        const int offset = value_input::offset_on(value_, minimum_, maximum_, length);
        at = vertical_ ? point{anchor_.x, anchor_.y + offset} : point{anchor_.x + offset, anchor_.y};
    }
    pointer_drag::end(*this, at);
    raise_final_event(!dragged, !dragged);
    slider_dragging = false;
    pressed_ = false;
    active_part_ = 0;
}

bool slider::on_mouse_event(const mouse_event& e)
{
    if (e.state == 5 || e.state == 6) {
        if (!wheel_input_)
            return false;
        const double step = (maximum_ - minimum_) * (e.shift ? 0.01 : 0.05);
        const bool up = e.state == 5;
        const double next = value_ + ((up != vertical_) ? step : -step);
        if (!std::isfinite(next))
            return true;
        value_ = value_input::clamp_to(next, minimum_, maximum_);
        raise_value_event(false, false);
        refresh_value_text();
        return true;
    }
    if (e.button != 0)
        return false;
    switch (e.state) {
    case 0: {
        pointer_drag::begin(*this, [this] {
            if (pressed_)
                finish_gesture(false);
        });
        if (e.ctrl && e.alt) {
            slider_dragging = true;
            value_ = default_value_;
            refresh_value_text();
            raise_value_event(false, true);
        }
        anchor_ = vertical_ ? point{e.position.x, e.position.y - e.local.y}
                            : point{e.position.x - e.local.x, e.position.y};
        press_value_ = value_;
        if (style_ == 6) {
            active_part_ = hit_zone(e.local);
            static constexpr double steps[] = {0, -0.05, 0, 0.05, -0.1, 0.1};
            const double next = value_ + steps[active_part_] * (maximum_ - minimum_);
            if (std::isfinite(next))
                value_ = value_input::clamp_to(next, minimum_, maximum_);
        }
        slider_dragging = false;
        pressed_ = true;
        break;
    }
    case 3: {
        if (!pressed_)
            return false;
        double delta = vertical_ ? e.position.y - e.press_position.y : e.position.x - e.press_position.x;
        if (delta == 0)
            return true;
        if (e.ctrl && e.shift)
            delta /= 1000;
        else if (e.shift)
            delta /= 10;
        double scale = 1;
        if (style_ == 6 && parent_)
            scale = 1 - visible_fraction();
        const double next = value_ + value_input::share_of(delta, size_.x * scale) * (maximum_ - minimum_);
        if (std::isfinite(next))
            value_ = e.ctrl ? next : value_input::clamp_to(next, minimum_, maximum_);
        raise_value_event(false, !slider_dragging);
        pointer_drag::pin(*this, e.press_position);
        slider_dragging = true;
        break;
    }
    case 1:
        if (pressed_)
            finish_gesture(true);
        else
            pointer_drag::end(*this);
        break;
    case 4:
        slider_dragging = false;
        if (!open_editor_on_click())
            return false;
        break;
    default: return false;
    }
    refresh_value_text();
    return true;
}

void slider::on_mouse_enter(const point& local)
{
    hovered_ = true;
    if (cursor_ != static_cast<int>(system::cursor_arrow))
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
    if (style_ == 6)
        hovered_part_ = hit_zone(local);
}

void slider::on_mouse_leave()
{
    hovered_ = false;
    if (cursor_ != static_cast<int>(system::cursor_arrow))
        system::set_cursor(system::get_mouse(), system::cursor_arrow);
    hovered_part_ = 0;
}

void slider::on_focus_lost(item* next)
{
    // A box or another window took the focus in the middle of a drag.
    if (pressed_)
        finish_gesture(false);
    item::on_focus_lost(next);
}

void slider::set_visible(bool on)
{
    if (!on && pressed_)
        finish_gesture(false);
    item::set_visible(on);
}

void slider::apply_event(const event& e)
{
    if (e.id != id_ || e.event_type != 12 || e.d_value == value_)
        return;
    if (!std::isfinite(e.d_value)) {
        KESA_ASSERT(std::isfinite(e.d_value), "slider: a non-finite value was refused");
        return;
    }
    value_ = e.d_value;
    refresh_value_text();
}

void slider::open_value_editor()
{
    if (!KESA_ASSERT(edit_enable_ == false && value_editor_w_.get() == 0))
        return;
    edit_enable_ = true;
    std::ostringstream os;
    if (edit_precision_ >= 0)
        os << std::fixed << std::setprecision(std::min(edit_precision_, 17));
    else
        os << std::fixed;
    os << value_;
    const point abs = get_absolute_position();
    const int h = get_height();
    value_editor_w_.w = open_field_editor(
        *this, os.str(), label_text_mode::expression,
        [abs, h](point label_size) { return point{abs.x, abs.y + h / 2 - label_size.y / 2}; },
        [](item& it, const event& e) { static_cast<slider&>(it).on_value_edited(e); });
    value_editor_w_.w->set_size(get_width(), value_editor_w_.w->get_height());
    press_value_ = value_;
}

void slider::close_value_editor()
{
    close_rename_editor(value_editor_w_.w, this);
    edit_enable_ = false;
}

void slider::on_value_edited(const event& e)
{
    if (e.event_type == event_types::hidden) {
        close_value_editor();
        return;
    }
    // A text that arrives after the editor closed (its field losing the focus) is not applied.
    if (e.event_type != 7 || !edit_enable_)
        return;
    const double before = value_;
    if (const auto typed = value_input::parse_number(e.s_value)) {
        if (*typed != value_) {
            value_ = free_edit_ ? *typed : value_input::clamp_to(*typed, minimum_, maximum_);
            refresh_value_text();
        }
    }
    raise_final_event(true, value_ != before);
    close_value_editor();
}

} // namespace kesa::kglui
