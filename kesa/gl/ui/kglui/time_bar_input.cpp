// The time bar's input: scrubbing the current time by dragging along the
// bar and jumping to a time by double click.
#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/value_input.h"

namespace kesa::kglui {

namespace {
// The frame at the press, shared by all time bars (one gesture at a time).
double press_frame = 0;
} // namespace

void time_bar_widget::raise_value_event(bool final)
{
    event e;
    e.type = 34;
    e.event_type = 12;
    e.id = id_;
    e.string_id = str_id_;
    e.value_type = 1;
    e.d_value = current_time_;
    e.need_remote_update = final;
    fill_event(std::move(e));
}

bool time_bar_widget::on_mouse_event(const mouse_event& e)
{
    const double end = std::max(0, max_time_frame_);
    switch (e.state) {
    case 0:
        press_frame = std::isfinite(current_time_) ? std::trunc(current_time_) : 0;
        pressed_ = true;
        return true;
    case 3: {
        if (!pressed_)
            return true;
        const double moved = std::trunc(value_input::share_of(e.position.x - e.press_position.x, get_width()) * end);
        current_time_ = std::clamp(moved + press_frame, 0.0, end);
        raise_value_event(false);
        return true;
    }
    case 1:
        raise_value_event(true);
        pressed_ = false;
        return true;
    case 4:
        current_time_ = std::trunc(std::clamp(value_input::share_of(e.local.x, get_width()) * end, 0.0, end));
        press_frame = current_time_;
        raise_value_event(true);
        pressed_ = true;
        return true;
    default: return false;
    }
}

void time_bar_widget::apply_event(const event& e)
{
    if (e.id == id_ && e.event_type == 12 && std::isfinite(e.d_value))
        current_time_ = e.d_value;
}

} // namespace kesa::kglui
