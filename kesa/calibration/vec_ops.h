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

/// The cofactor matrix (the gradient of det m).
inline m3 cofactors(const m3& m)
{
    m3 c;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (col + 1) % 3, c2 = (col + 2) % 3;
            c(r, col) = m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1);
        }
    return c;
}

/// How far a from being a rotation is: 0.5 |a^T a - I|^2 + 0.5 (det a - 1)^2,
/// its gradient 2 a (a^T a - I) + (det a - 1) cof(a) added to `gradient`
/// times `weight`; returns the value times `weight`.
inline double rotation_penalty(const m3& a, double weight, m3& gradient)
{
    m3 e;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            e(r, c) = a(0, r) * a(0, c) + a(1, r) * a(1, c) + a(2, r) * a(2, c) - (r == c ? 1.0 : 0.0);
    const double det = determinant(a) - 1.0;
    const m3 cof = cofactors(a);
    double value = 0.5 * det * det;
    for (int i = 0; i < 9; ++i)
        value += 0.5 * e[static_cast<std::size_t>(i)] * e[static_cast<std::size_t>(i)];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double ae = a(r, 0) * e(0, c) + a(r, 1) * e(1, c) + a(r, 2) * e(2, c);
            gradient(r, c) += weight * (2.0 * ae + det * cof(r, c));
        }
    return weight * value;
}

/// Depths (and focal lengths) within +-1e-8 become +-1e-8; zero and NaN +1e-8.
inline double clamp_small(double z)
{
    if (z < -1e-8 || z > 1e-8)
        return z;
    return z < 0.0 ? -1e-8 : 1e-8;
}

} // namespace kesa::calibration::ops
