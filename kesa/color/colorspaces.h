// Colour primaries: the chromaticities of the standard colour spaces.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa {

/// One CIE 1931 (x, y) chromaticity.
using chromaticity = math::vector<2, float>;

/// Red, green, blue and white point, in that order.
using chromaticities = std::vector<chromaticity>;

/// The four-point list red, green, blue, white.
chromaticities make_chromaticities(const chromaticity& red, const chromaticity& green, const chromaticity& blue,
                                   const chromaticity& white);

/// A copy of the chromaticities of colour space 0 (BT.709, D65 white).
chromaticities default_chromaticities();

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
