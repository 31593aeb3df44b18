// The colour and share rules of the profiler's statistics table.
#pragma once

#include <array>

namespace kesa::monitoring {

/// Green below `b`, yellow at it, red towards 1: the colour of a value `a`
/// measured against a threshold `b` (red, green, blue, alpha).
std::array<double, 4> statistics_colour(double a, double b);

/// `part` / `whole`, or 0 when `whole` is not a positive duration.
double statistics_share(double part, double whole);

} // namespace kesa::monitoring
