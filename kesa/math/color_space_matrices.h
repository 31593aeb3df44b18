// The conversion matrices between the RGB colour spaces the colour code knows
// and CIE XYZ. For each space one direction is the published matrix and the
// other its inverse, computed once.
#pragma once

#include <string_view>
#include <vector>

#include "kesa/math/matrix.h"

namespace kesa::math {

struct color_space_matrices {
    std::string_view name; ///< "AdobeRGB", "ACES-AP0", "Rec-709"...
    matrix3f rgb_to_xyz;
    matrix3f xyz_to_rgb;
};

/// Every space of the table, in a fixed order.
const std::vector<color_space_matrices>& color_space_table();

/// The matrices of the named space, or null.
const color_space_matrices* find_color_space_matrices(std::string_view name);

} // namespace kesa::math
