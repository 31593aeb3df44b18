// Colour primaries: the chromaticities of the standard colour spaces.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/math/vec.h"

namespace kesa {

/// Red, green, blue and white point as CIE 1931 (x, y), in that order.
using chromaticities = std::vector<vec2f>;

namespace color_correction {

/// The standard colour spaces by number; valid numbers are begin to end - 1.
enum primaries : std::int32_t {
    begin = 0,
    end = 12,
};

/// The chromaticities of colour space `P` (0 is BT.709 with a D65 white).
/// Another number is reported and answered with four (0, 0) points.
const chromaticities& primaries_chromaticities(std::int32_t P);

} // namespace color_correction
} // namespace kesa
