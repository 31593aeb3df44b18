// Euler-angle conversions for the 24 axis orders of Shoemake's published
// routines (Graphics Gems IV). An order code packs, from the lowest bit up,
// the frame (static 0, rotating 1), the repetition flag, the parity and, in
// the two bits above, the inner axis (x 0, y 1, z 2).
#pragma once

#include "kesa/math/vector.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

using quaternion = math::vector<4, double>; ///< (x, y, z, w)

/// x-y-z on rotating axes: R = Rx(x) · Ry(y) · Rz(z). The primitives use it.
inline constexpr int euler_order_xyz_rotating = 21;
/// z-y-x on rotating axes: the model-file import uses it.
inline constexpr int euler_order_zyx_rotating = 1;

/// The unit quaternion of three angles in radians.
quaternion euler_to_quaternion(double a, double b, double c, int order);
/// The three angles (radians) of a rotation matrix.
vec3 matrix_to_euler(const matrix3& m, int order);
/// The three angles (radians) of a quaternion; a zero quaternion gives the
/// angles of the identity.
vec3 quaternion_to_euler(const quaternion& q, int order);
/// The quaternion of a rotation matrix (trace method, then the largest
/// diagonal term; the identity when none is usable), not renormalised.
quaternion rotation_to_quaternion(const matrix3& r);
/// Rx(x) · Ry(y) · Rz(z), angles in degrees: the primitives' Euler rotation.
matrix3 euler_xyz_rotation(const vec3& degrees);

} // namespace kesa::sg
