// The time-code slider's input: frame numbers dragged like the slider's
// value (always clamped, no reset, no wheel) and typed as a time code.
#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/gl/ui/kglui/rename_editor.h"
#include "kesa/gl/ui/kglui/value_input.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/timing/time.h"

namespace kesa::kglui {

namespace {
// Set once the pointer moved during the current press of a time-code slider.
bool ltc_dragging = false;

timing::time time_of_frame(double frame)
{
    timing::time t;
    t.from_frame(static_cast<std::int64_t>(std::floor(std::clamp(frame, -9.0e15, 9.0e15))));
    return t;
}
} // namespace

bool slider_ltc::set_value(double frame, bool unclamped)
{
    if (!std::isfinite(frame))
        return false;
    if (!unclamped) {
        if (frame > maximum_)
            frame = maximum_;
        else if (frame < minimum_)
            frame = minimum_;
    }
    if (frame != value_) {
        value_ = frame;
        refresh_value_text();
    }
    return true;
}

bool slider_ltc::set_time(const timing::time& t, bool unclamped)
{
    return set_value(static_cast<double>(t.to_frame()), unclamped);
}

void slider_ltc::set_min(double v)
{
    minimum_ = std::max(v, 0.0);
}

void slider_ltc::set_max(double v)
{
    maximum_ = std::max(v, minimum_);
}

void slider_ltc::refresh_value_text()
{
    value_text_ = std::isfinite(value_) ? time_of_frame(value_).to_string() : time_of_frame(0).to_string();
}

bool slider_ltc::on_mouse_event(const mouse_event& e)
{
    if (e.button != 0 || e.state == 5 || e.state == 6)
        return false;
    switch (e.state) {
    case 0:
        pointer_drag::begin(*this, [this] {
            if (pressed_)
                finish_gesture(false);
        });
        anchor_ = {e.position.x - e.local.x, e.position.y};
        press_value_ = value_;
        ltc_dragging = false;
        pressed_ = true;
        break;
    case 3: {
        if (!pressed_)
            return false;
        const int dx = e.position.x - e.press_position.x;
        if (dx == 0)
            return true;
        const double length = e.shift ? 10.0 * size_.x : size_.x;
        const double next = value_ + (maximum_ - minimum_) * value_input::share_of(dx, length);
        if (std::isfinite(next))
            value_ = value_input::clamp_to(next, minimum_, maximum_);
        raise_value_event(false, !ltc_dragging);
        pointer_drag::pin(*this, e.press_position);
        ltc_dragging = true;
        break;
    }
    case 1: {
        if (!pressed_) {
            pointer_drag::end(*this);
            break;
        }
        std::optional<point> at;
        if (ltc_dragging)
            at = point{anchor_.x + value_input::offset_on(value_, minimum_, maximum_, size_.x), anchor_.y};
        pointer_drag::end(*this, at);
        raise_final_event(false, false);
        ltc_dragging = false;
        pressed_ = false;
        break;
    }
    case 4:
        ltc_dragging = false;
        if (!open_editor_on_click())
            return false;
        break;
    default: return false;
    }
    refresh_value_text();
    return true;
}

void slider_ltc::open_value_editor()
{
    if (!KESA_ASSERT(edit_enable_ == false && value_editor_w_.get() == 0))
        return;
    edit_enable_ = true;
    const point abs = get_absolute_position();
    const int h = get_height();
    value_editor_w_.w = open_field_editor(
        *this, value_text_, label_text_mode::time_code,
        [abs, h](point label_size) { return point{abs.x, abs.y + h / 2 - label_size.y / 2}; },
        [](item& it, const event& e) { static_cast<slider_ltc&>(it).on_value_edited(e); });
    value_editor_w_.w->set_size(get_width(), value_editor_w_.w->get_height());
    press_value_ = value_;
}

void slider_ltc::on_value_edited(const event& e)
{
    if (e.event_type != 7 && e.event_type != event_types::hidden)
        return;
    const bool was_open = edit_enable_;
    close_value_editor();
    if (e.event_type != 7 || !was_open)
        return;
    timing::time t = time_of_frame(value_);
    const double before = value_;
    if (timing::time_code::parse(e.s_value, t) && std::isfinite(t.usec)) {
        double frame = static_cast<double>(t.to_frame());
        if (!free_edit_)
            frame = value_input::clamp_to(frame, minimum_, maximum_);
        if (frame != value_) {
            value_ = frame;
            refresh_value_text();
        }
    }
    raise_final_event(true, value_ != before);
}

} // namespace kesa::kglui
