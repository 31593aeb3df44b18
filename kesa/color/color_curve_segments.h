// The curve keys of one colour-correction tone curve: each control point
// with handles for a smooth curve through the points.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/color/color_correction_data.h"

namespace kesa::color_curves {

using point = curve_points::point;

/// One key of a tone curve.
struct curve_key {
    point position;
    point in_handle;
    point out_handle;
    std::array<double, 4> reserved{0.0, 0.0, 0.0, 0.0};
    double angle = 3.14159265358979323846;
    std::array<std::int32_t, 3> modes{0, 0, -1};
    std::array<bool, 3> flags{true, true, true};
};

/// Keys for the points (x ascending). Points that share an x (possible in
/// a file) give flat slopes there, so every handle stays finite.
std::vector<curve_key> build_segments(const std::vector<point>& points);

} // namespace kesa::color_curves
