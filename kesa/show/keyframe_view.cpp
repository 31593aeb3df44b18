#include "kesa/show/keyframe_view.h"

#include <algorithm>
#include <cmath>

#include "kesa/show/keyframe.h"
#include "kesa/show/layer_container.h"

namespace kesa::show {

namespace {

bool usable(double v) { return std::isfinite(v) && v != 0.0; }


/// Differs as doubles (a NaN always differs).
bool differs(double a, double b) { return !(a == b); }

} // namespace

std::optional<view_rect> fit_to_time_range(const curve_view& v)
{
    // A view of no duration would put NaN into the curve view's rectangle.
    if (!usable(v.duration) || !usable(v.width) || !std::isfinite(v.height))
        return std::nullopt;
    const double x0 = v.width * v.first / v.duration;
    const double x1 = v.last > v.first ? v.width * v.last / v.duration : v.width;
    const double mx = std::max((x1 - x0) / 10.0, 2.0);
    return view_rect{x0 - mx, v.height, x1 + mx, 0.0};
}

std::optional<view_rect> fit_to_selected_keys(const curve_view& v, const std::vector<curve_key>& keys)
{
    const double range = v.value_max - v.value_min;
    if (!usable(v.duration) || !usable(v.width) || !usable(v.height) || !usable(range))
        return std::nullopt;
    double x0 = v.width, y0 = v.height, x1 = 0.0, y1 = 0.0;
    for (const curve_key& k : keys) {
        if (!k.selected)
            continue;
        const double x = v.width * (v.first + k.frame) / v.duration;
        const double y = (k.value - v.value_min) * v.height / range;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const double mx = std::max((x1 - x0) / 10.0, 2.0);
    const double my = std::max((y1 - y0) / 10.0, 0.5);
    return view_rect{x0 - mx, y0 - my, x1 + mx, y1 + my};
}

std::optional<double> keyframe_cursor(const timing::time& t, const timing::time& duration)
{
    const std::int64_t frames = duration.to_frame();
    if (frames <= 0)
        return std::nullopt;
    return static_cast<double>(t.to_frame()) / static_cast<double>(frames);
}

bool set_key_time(container_keyframe& key, const timing::time& t)
{
    if (std::llround(key.time.usec) == std::llround(t.usec))
        return false;
    key.time = t;
    key.changed_ = true;
    return true;
}

void set_in_tangent(container_keyframe& key, double x, double y)
{
    if (differs(key.ease_in[0], x) || differs(key.ease_in[1], y)) {
        key.ease_in = {x, y};
        key.changed_ = true;
    }
}

void set_out_tangent(container_keyframe& key, double x, double y)
{
    if (differs(key.ease_out[0], x) || differs(key.ease_out[1], y)) {
        key.ease_out = {x, y};
        key.changed_ = true;
    }
}

void clamp_tangents(container_keyframe& key)
{
    if (key.ease_in[0] > -1.0)
        set_in_tangent(key, -1.0, key.ease_in[1]);
    if (key.ease_out[0] < 1.0)
        set_out_tangent(key, 1.0, key.ease_out[1]);
}

void sort_keys(layer_container& clip, std::int64_t parameter_id)
{
    auto it = clip.keyframes_.find(parameter_id);
    if (it == clip.keyframes_.end())
        return;
    std::sort(it->second.begin(), it->second.end(),
              [](const auto& a, const auto& b) { return a->time.usec < b->time.usec; });
}

namespace {

void take_point(container_keyframe& key, const curve_point& c)
{
    if (differs(key.value, c.value)) {
        key.value = c.value;
        key.changed_ = true;
    }
    if (key.interpolation != c.interpolation) {
        key.interpolation = c.interpolation;
        key.changed_ = true;
    }
    set_in_tangent(key, c.in_handle[0] - c.frame, c.in_handle[1] - c.value);
    set_out_tangent(key, c.out_handle[0] - c.frame, c.out_handle[1] - c.value);
}

} // namespace

void apply_keyframe_curve(layer_container& clip, std::int64_t parameter_id, const std::vector<curve_point>& points)
{
    auto unselect = [](container_keyframe& k) {
        if (k.selected_) {
            k.selected_ = false;
            k.changed_ = true;
        }
    };
    for (auto& [id, entry] : clip.parameters_)
        unselect(entry.default_keyframe);
    for (auto& [id, list] : clip.keyframes_)
        for (auto& k : list)
            if (k)
                unselect(*k);
    auto keys = clip.keyframes_.find(parameter_id);
    if (keys != clip.keyframes_.end())
        std::erase_if(keys->second, [](const auto& k) { return !k || !k->selected_; });
    auto entry = clip.parameters_.find(parameter_id);
    if (!points.empty() && entry != clip.parameters_.end())
        take_point(entry->second.default_keyframe, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        timing::time t;
        t.from_frame(static_cast<std::int64_t>(points[i].frame));
        container_keyframe* key = clip.add_keyframe(t, parameter_id);
        if (key)
            take_point(*key, points[i]);
    }
    clip.adi.erase(parameter_id);
}

} // namespace kesa::show
