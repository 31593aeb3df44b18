// The small value types the scene is written in: 2D and 3D vectors of
// doubles, 3 x 3 matrices and 3 x 4 affine transforms.
#pragma once

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::sg {

using vec2 = math::vector<2, double>;
using vec3 = math::vector<3, double>;
using math::affine3x4;
using math::matrix3;

} // namespace kesa::sg
