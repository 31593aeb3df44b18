// Colour primaries: the chromaticities of the standard colour spaces.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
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

/// The "chromaticities" element: "r", "g", "b" and "w" pairs (x, then y).
void write_chromaticities(const chromaticities& value, std::ostream& os);
/// Reads the element when the stream holds one (true); otherwise puts the
/// stream back and leaves `value` as it is.
bool read_chromaticities(chromaticities& value, std::istream& is);

namespace color_correction {

/// The standard colour spaces by number; valid numbers are begin to end - 1.
enum primaries : std::int32_t {
    begin = 0,
    end = 12,
};

/// The chromaticities of colour space `P` (0 is BT.709 with a D65 white).
/// Another number is reported and answered with four (0, 0) points.
const chromaticities& primaries_chromaticities(std::int32_t P);

/// The first standard colour space whose chromaticities equal `c` (each
/// point exactly), -1 when none does.
std::int32_t find_standard_primaries(const chromaticities& c);

/// "Rec-709", "Rec-601_625", "Rec-601_525", "ACES-AP0", "ACES-AP1",
/// "CIE-XYZ", "P3-DCI", "P3-D65", "Rec-2020", "AdobeRGB"; "Unknown" otherwise.
std::string primaries_name(std::int32_t P);
/// The first colour space whose name is `name`, -1 when none.
std::int32_t primaries_from_name(const std::string& name);

} // namespace color_correction
} // namespace kesa
