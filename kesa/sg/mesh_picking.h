// Ray tests the scene's picking is made of: the slab test against a box and
// the single-precision ray-triangle test.
#pragma once

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

/// The ray parameter t of the hit of origin + t direction with triangle
/// (a, b, c) in single precision (Moller-Trumbore); 0 for no hit, for a
/// nearly parallel ray (|det| < 1e-5) or |t| <= 1e-5.
float ray_triangle_distance(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b, const vec3& c);

/// Slab test of a ray against the box [min, max]. Axes whose direction
/// component is not above the double epsilon are not tested; a hit needs
/// 0 <= t_max below the largest double.
bool ray_hits_box(const vec3& origin, const vec3& direction, const vec3& min, const vec3& max);

} // namespace kesa::sg
