#include "kesa/math/gl_matrices.h"

#include <cmath>
#include <numbers>

namespace kesa::math {

namespace {

using vec3 = vector<3, double>;

vec3 cross(const vec3& a, const vec3& b)
{
    return vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// GLU leaves a zero vector as it is.
vec3 normalized(const vec3& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0)
        return v;
    return vec3{v[0] / length, v[1] / length, v[2] / length};
}

} // namespace

matrix4 perspective_matrix(double fovy, double aspect, double near_plane, double far_plane)
{
    const double radians = fovy / 2.0 * std::numbers::pi / 180.0;
    const double depth = far_plane - near_plane;
    const double sine = std::sin(radians);
    matrix4 m;
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0)
        return m;
    const double cotangent = std::cos(radians) / sine;
    m(0, 0) = cotangent / aspect;
    m(1, 1) = cotangent;
    m(2, 2) = -(far_plane + near_plane) / depth;
    m(2, 3) = -2.0 * near_plane * far_plane / depth;
    m(3, 2) = -1.0;
    m(3, 3) = 0.0;
    return m;
}

matrix4 look_at_matrix(const vec3& eye, const vec3& centre, const vec3& up)
{
    const vec3 forward = normalized(vec3{centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]});
    const vec3 side = normalized(cross(forward, up));
    const vec3 u = cross(side, forward);
    matrix4 m;
    for (std::size_t c = 0; c < 3; ++c) {
        m(0, c) = side[c];
        m(1, c) = u[c];
        m(2, c) = -forward[c];
    }
    for (std::size_t r = 0; r < 3; ++r)
        m(r, 3) = -(m(r, 0) * eye[0] + m(r, 1) * eye[1] + m(r, 2) * eye[2]);
    return m;
}

matrix4 ortho_matrix(double left, double right, double bottom, double top, double near_plane, double far_plane)
{
    matrix4 m;
    m(0, 0) = 2.0 / (right - left);
    m(1, 1) = 2.0 / (top - bottom);
    m(2, 2) = -2.0 / (far_plane - near_plane);
    m(0, 3) = -(right + left) / (right - left);
    m(1, 3) = -(top + bottom) / (top - bottom);
    m(2, 3) = -(far_plane + near_plane) / (far_plane - near_plane);
    return m;
}

matrix4 to_matrix4(const matrix3x4& a)
{
    matrix4 m;
    copy_block_3x4(a.data(), m.data(), 0, 0);
    return m;
}

void to_gl_order(const matrix4& m, double out[16])
{
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[c * 4 + r] = m(r, c);
}

matrix4 from_gl_order(const double in[16])
{
    matrix4 m;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            m(r, c) = in[c * 4 + r];
    return m;
}

} // namespace kesa::math
