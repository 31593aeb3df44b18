// The keyframe editor's view logic, free of widgets: the fits of "Reset
// View" and "Snap View to Selected Keyframes", the play-head cursor, a
// computed curve written back into a parameter's keys, and the key time
// and tangent rules of the editor's handle drags.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::show {

class container_keyframe;
class layer_container;

/// The curve view's shown range and size.
struct curve_view {
    double width = 0.0;
    double height = 0.0;
    /// Shown duration in frames, first and last frame shown.
    double duration = 0.0;
    double first = 0.0;
    double last = 0.0;
    double value_min = 0.0;
    double value_max = 1.0;
};

/// A view rectangle in pixels (x0, y0, x1, y1), before the view normalises it.
using view_rect = std::array<double, 4>;

/// "Reset View": the shown frames plus margins; none when the view has no
/// size or duration (nothing to fit).
std::optional<view_rect> fit_to_time_range(const curve_view& v);

/// A key as the fit sees it.
struct curve_key {
    double frame = 0.0;
    double value = 0.0;
    bool selected = false;
};
/// "Snap View to Selected Keyframes"; none when the view has no size,
/// duration or value range.
std::optional<view_rect> fit_to_selected_keys(const curve_view& v, const std::vector<curve_key>& keys);

/// The pan/zoom cursor of an editor following the play head (frames of t /
/// frames of the duration); none without a duration.
std::optional<double> keyframe_cursor(const timing::time& t, const timing::time& duration);

/// A point of a computed curve: absolute frame, value and handle positions.
struct curve_point {
    double frame = 0.0;
    double value = 0.0;
    std::array<double, 2> in_handle{0.0, 0.0};
    std::array<double, 2> out_handle{0.0, 0.0};
    std::int32_t interpolation = 1;
};
/// Replaces a parameter's keys by a computed curve: the first point goes to
/// the default keyframe, each further one to the key at its frame.
void apply_keyframe_curve(layer_container& clip, std::int64_t parameter_id, const std::vector<curve_point>& points);

/// Stores the time when it differs in whole microseconds; whether it changed.
bool set_key_time(container_keyframe& key, const timing::time& t);
void set_in_tangent(container_keyframe& key, double x, double y);
void set_out_tangent(container_keyframe& key, double x, double y);
/// Keeps each handle at least one frame away on its own side.
void clamp_tangents(container_keyframe& key);
/// Orders a parameter's keys by time.
void sort_keys(layer_container& clip, std::int64_t parameter_id);

} // namespace kesa::show
