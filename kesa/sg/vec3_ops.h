// Small arithmetic on the scene's 3-vectors for the mesh code.
#pragma once

#include <cmath>

#include "kesa/sg/sg_types.h"

namespace kesa::sg::detail {

inline vec3 sub(const vec3& a, const vec3& b) { return vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline vec3 cross(const vec3& a, const vec3& b)
{
    return vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double length(const vec3& a) { return std::sqrt(dot(a, a)); }

} // namespace kesa::sg::detail
