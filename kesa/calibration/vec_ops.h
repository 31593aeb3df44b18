// Small inline arithmetic on the calibration core's fixed-size vectors and
// 3 x 3 matrices, shared by its .cpp files.
#pragma once

#include <cmath>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::calibration::ops {

using v2 = math::vector<2, double>;
using v3 = math::vector<3, double>;
using m3 = math::matrix<3, 3, double>;

inline v3 operator+(const v3& a, const v3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline v3 operator-(const v3& a, const v3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline v3 operator*(double s, const v3& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double dot(const v3& a, const v3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double norm(const v3& a) { return std::sqrt(dot(a, a)); }
inline v3 cross(const v3& a, const v3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline v3 mul(const m3& m, const v3& x)
{
    return {m(0, 0) * x[0] + m(0, 1) * x[1] + m(0, 2) * x[2], m(1, 0) * x[0] + m(1, 1) * x[1] + m(1, 2) * x[2],
            m(2, 0) * x[0] + m(2, 1) * x[1] + m(2, 2) * x[2]};
}
/// m^T x.
inline v3 mul_transposed(const m3& m, const v3& x)
{
    return {m(0, 0) * x[0] + m(1, 0) * x[1] + m(2, 0) * x[2], m(0, 1) * x[0] + m(1, 1) * x[1] + m(2, 1) * x[2],
            m(0, 2) * x[0] + m(1, 2) * x[1] + m(2, 2) * x[2]};
}
inline m3 transposed(const m3& m)
{
    m3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t(r, c) = m(c, r);
    return t;
}
inline v3 row(const m3& m, int r) { return {m(r, 0), m(r, 1), m(r, 2)}; }
inline double determinant(const m3& m) { return math::detail::determinant3(m.data(), 3); }

/// Depths (and focal lengths) within +-1e-8 become +-1e-8; zero and NaN +1e-8.
inline double clamp_small(double z)
{
    if (z < -1e-8 || z > 1e-8)
        return z;
    return z < 0.0 ? -1e-8 : 1e-8;
}

} // namespace kesa::calibration::ops
