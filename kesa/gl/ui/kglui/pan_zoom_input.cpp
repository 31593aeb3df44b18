// The pan-zoom slider's input: dragging a knob moves that end of the
// window, dragging elsewhere pans it (pointer hidden and pinned), the wheel
// zooms about the pointer and a double click jumps to the nearest marker.
#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/value_input.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
// The narrowest window a knob drag leaves.
constexpr double min_width = 0.000005;

// The gesture shared by all pan-zoom sliders: anchor and accumulated change.
struct pan_zoom_gesture {
    point anchor;
    double change = 0;
};
pan_zoom_gesture gesture;
} // namespace

pan_zoom_slider::~pan_zoom_slider()
{
    pointer_drag::end(*this);
}

bool pan_zoom_slider::set_range(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return false;
    low = std::max(low, minimum_);
    high = std::min(high, maximum_);
    if (!KESA_ASSERT(low < high, "pan_zoom_slider: a window with low >= high was refused"))
        return false;
    low_ = low;
    high_ = high;
    return true;
}

bool pan_zoom_slider::set_low(double v)
{
    return set_range(v, high_);
}

bool pan_zoom_slider::set_high(double v)
{
    return set_range(low_, v);
}

const pan_zoom_mark* pan_zoom_slider::find_marker(int id) const
{
    const auto it = marks_.find(id);
    return it == marks_.end() ? nullptr : &it->second;
}

bool pan_zoom_slider::set_marker_range(int id, double start, double end)
{
    const auto it = marks_.find(id);
    if (it == marks_.end())
        return false;
    it->second.start = start;
    it->second.end = end;
    return true;
}

bool pan_zoom_slider::set_marker_color(int id, const std::array<double, 4>& color)
{
    const auto it = marks_.find(id);
    if (it == marks_.end())
        return false;
    it->second.color = color;
    return true;
}

void pan_zoom_slider::scroll_to_marker(int id, double fraction)
{
    const pan_zoom_mark* m = find_marker(id);
    if (!m)
        return;
    const double width = high_ - low_;
    double low = m->start - fraction * width;
    if (low + width > maximum_)
        low = maximum_ - width;
    if (low < minimum_)
        low = minimum_;
    if (std::isfinite(low) && std::isfinite(low + width) && width > 0) {
        low_ = low;
        high_ = low + width;
    }
}

void pan_zoom_slider::raise_range_event(bool final)
{
    event e;
    e.type = 7;
    e.event_type = 12;
    e.id = id_;
    e.string_id = str_id_;
    e.a_data = low_;
    e.b_data = high_;
    e.need_remote_update = final;
    fill_event(std::move(e));
}

int pan_zoom_slider::part_at(int x) const
{
    const int k = knob_size_;
    const double lo = position_of(low_);
    const double hi = position_of(high_);
    if (lo < 0 || hi < 0)
        return 0;
    const int l = static_cast<int>(std::clamp(lo, -1e9, 1e9));
    const int h = static_cast<int>(std::clamp(hi, -1e9, 1e9));
    if (x >= l - k + 1 && x <= l)
        return pan_only_ ? 1 : 2;
    if (x >= h && x <= h + k - 1)
        return pan_only_ ? 1 : 3;
    if (x > l && x < h)
        return 1;
    return 0;
}

bool pan_zoom_slider::on_mouse_event(const mouse_event& e)
{
    const int k = knob_size_;
    const double track = get_width() - 2.0 * k;
    const double range = maximum_ - minimum_;
    switch (e.state) {
    case 0: {
        const double lo = position_of(low_);
        const double hi = position_of(high_);
        const int l = lo < 0 ? -1 : static_cast<int>(std::clamp(lo, -1e9, 1e9));
        const int h = hi < 0 ? -1 : static_cast<int>(std::clamp(hi, -1e9, 1e9));
        const int x = e.local.x;
        dragged_part_ = 1;
        if (lo >= 0 && x >= l - k + 1 && x <= l)
            dragged_part_ = pan_only_ ? 0 : 2;
        else if (hi >= 0 && x >= h && x <= h + k - 1)
            dragged_part_ = pan_only_ ? 0 : 3;
        pointer_drag::begin(*this, [this] {
            // Ended from outside: the window stays as dragged so far, reported as final.
            dragged_part_ = 0;
            gesture.change = 0;
            pressed_ = false;
            raise_range_event(true);
        });
        gesture = {e.position, 0};
        pressed_ = true;
        return true;
    }
    case 3: {
        if (!pressed_)
            return true;
        const int dx = e.position.x - e.press_position.x;
        if (dx == 0)
            return true;
        double g = range * value_input::share_of(dx, e.shift ? 100 * track : track);
        if (!std::isfinite(g))
            g = 0;
        if (dragged_part_ == 2) {
            if (low_ + g < minimum_)
                g = minimum_ - low_;
            else if (low_ + g >= high_ - min_width)
                g = high_ - min_width - low_;
            low_ += g;
        } else if (dragged_part_ == 3) {
            if (high_ + g > maximum_)
                g = maximum_ - high_;
            else if (high_ + g <= low_ + min_width)
                g = low_ + min_width - high_;
            high_ += g;
        } else if (dragged_part_ == 1) {
            if (low_ + g < minimum_)
                g = minimum_ - low_;
            else if (high_ + g > maximum_)
                g = maximum_ - high_;
            low_ += g;
            high_ += g;
        } else {
            g = 0;
        }
        raise_range_event(false);
        pointer_drag::pin(*this, e.press_position);
        gesture.change += g;
        return true;
    }
    case 1: {
        std::optional<point> at;
        if (gesture.change != 0 && pointer_drag::held_by(*this)) {
            const double moved = value_input::share_of(gesture.change, range) * std::max(0.0, track);
            const int left = get_absolute_position().x;
            const double x = std::clamp(gesture.anchor.x + std::trunc(moved), static_cast<double>(left),
                                        static_cast<double>(left + get_width()));
            at = point{static_cast<int>(x), gesture.anchor.y};
        }
        pointer_drag::end(*this, at);
        dragged_part_ = 0;
        gesture.change = 0;
        pressed_ = false;
        raise_range_event(true);
        return true;
    }
    case 4: {
        int nearest = invalid_id;
        double best = get_width();
        for (const auto& [id, m] : marks_) {
            const double d = std::abs(position_of(m.start) - e.local.x);
            if (d < best) {
                best = d;
                nearest = id;
            }
        }
        scroll_to_marker(nearest, 0.2);
        event ev;
        ev.type = 7;
        ev.event_type = 33;
        ev.id = id_;
        ev.string_id = str_id_;
        ev.a_data = low_;
        ev.b_data = high_;
        ev.need_remote_update = true;
        fill_event(std::move(ev));
        return true;
    }
    case 5:
    case 6: {
        if (!wheel_input_)
            return false;
        const double d = high_ - low_;
        double low = low_;
        double high = high_;
        if (e.state == 5) {
            double f = d * (e.shift ? 0.0125 : 0.125) * range;
            if (d - 2 * f < min_width)
                f = (d - min_width) / 2;
            low += f;
            high -= f;
        } else {
            const double f = d / (e.shift ? 50 : 5) * range;
            low = std::max(low - f, minimum_);
            high = std::min(high + f, maximum_);
        }
        const double c = value_input::share_of(e.local.x - k, track) * range + minimum_;
        double g = c - (low + high) / 2;
        if (low + g < minimum_)
            g = minimum_ - low;
        if (high + g > maximum_)
            g = maximum_ - high;
        low += g;
        high += g;
        // A wheel step never leaves a non-finite or empty window behind.
        if (std::isfinite(low) && std::isfinite(high) && low < high) {
            low_ = low;
            high_ = high;
        }
        raise_range_event(true);
        return true;
    }
    default: return false;
    }
}

void pan_zoom_slider::on_mouse_enter(const point& local)
{
    hovered_ = true;
    if (cursor_ != static_cast<int>(system::cursor_arrow))
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
    hover_part_ = part_at(local.x);
    const bool knob = hover_part_ == 2 || hover_part_ == 3;
    system::set_cursor(system::get_mouse(), knob ? system::cursor_size_we : system::cursor_arrow);
}

void pan_zoom_slider::on_mouse_leave()
{
    hovered_ = false;
    hover_part_ = -1;
    system::set_cursor(system::get_mouse(), system::cursor_arrow);
}

void pan_zoom_slider::on_focus_lost(item* next)
{
    if (pressed_) {
        pointer_drag::end(*this);
        dragged_part_ = 0;
        gesture.change = 0;
        pressed_ = false;
        raise_range_event(true);
    }
    item::on_focus_lost(next);
}

void pan_zoom_slider::set_visible(bool on)
{
    if (!on && pressed_) {
        pointer_drag::end(*this);
        dragged_part_ = 0;
        gesture.change = 0;
        pressed_ = false;
    }
    item::set_visible(on);
}

void pan_zoom_slider::apply_event(const event& e)
{
    if (e.id != id_)
        return;
    if (e.event_type == 12)
        set_range(e.a_data, e.b_data);
    else if (e.event_type == 33)
        scroll_to_marker(0, 0.2);
}

} // namespace kesa::kglui
