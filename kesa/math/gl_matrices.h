// The fixed-function camera matrices in double precision, by the formulas
// of GLU and OpenGL (gluPerspective, gluLookAt, glOrtho), row-major. The GL
// stacks of the software renderer keep single precision; views compute
// their matrices here and load the result, so that what they capture for
// picking and projection keeps double precision.
#pragma once

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::math {

/// gluPerspective(fovy degrees, aspect, near, far); the identity where GLU
/// changes nothing (zero depth range, zero sine or zero aspect).
matrix4 perspective_matrix(double fovy, double aspect, double near_plane, double far_plane);
/// gluLookAt: the rows (s, u, -f) of the normalised side, up and forward
/// vectors, then a translation by -eye.
matrix4 look_at_matrix(const vector<3, double>& eye, const vector<3, double>& centre, const vector<3, double>& up);
/// glOrtho(left, right, bottom, top, near, far).
matrix4 ortho_matrix(double left, double right, double bottom, double top, double near_plane, double far_plane);
/// The 4 x 4 form of an affine transform (last row 0 0 0 1).
matrix4 to_matrix4(const matrix3x4& m);
/// 16 values in GL's column order from a row-major matrix, and back.
void to_gl_order(const matrix4& m, double out[16]);
matrix4 from_gl_order(const double in[16]);

} // namespace kesa::math
