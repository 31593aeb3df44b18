#include "kesa/sg/euler_angles.h"

#include <cmath>
#include <limits>
#include <utility>

namespace kesa::sg {

namespace {

struct euler_order {
    int i, j, k, n, s, f;
};

euler_order decode(int order)
{
    static constexpr int safe[4] = {0, 1, 2, 0};
    static constexpr int next[4] = {1, 2, 0, 1};
    euler_order o{};
    unsigned code = static_cast<unsigned>(order);
    o.f = static_cast<int>(code & 1u);
    code >>= 1;
    o.s = static_cast<int>(code & 1u);
    code >>= 1;
    o.n = static_cast<int>(code & 1u);
    code >>= 1;
    o.i = safe[code & 3u];
    o.j = next[o.i + o.n];
    o.k = next[o.i + 1 - o.n];
    return o;
}

} // namespace

quaternion euler_to_quaternion(double a, double b, double c, int order)
{
    const euler_order o = decode(order);
    if (o.f)
        std::swap(a, c);
    if (o.n)
        b = -b;
    const double ti = a * 0.5, tj = b * 0.5, th = c * 0.5;
    const double ci = std::cos(ti), cj = std::cos(tj), ch = std::cos(th);
    const double si = std::sin(ti), sj = std::sin(tj), sh = std::sin(th);
    const double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    double v[3];
    double w;
    if (o.s) {
        v[o.i] = cj * (cs + sc);
        v[o.j] = sj * (cc + ss);
        v[o.k] = sj * (cs - sc);
        w = cj * (cc - ss);
    } else {
        v[o.i] = cj * sc - sj * cs;
        v[o.j] = cj * ss + sj * cc;
        v[o.k] = cj * cs - sj * sc;
        w = cj * cc + sj * ss;
    }
    if (o.n)
        v[o.j] = -v[o.j];
    return quaternion{v[0], v[1], v[2], w};
}

vec3 matrix_to_euler(const matrix3& m, int order)
{
    // The published routine tests against the single-precision epsilon; in
    // double precision that branch would be taken for valid rotations.
    constexpr double singular = 16.0 * std::numeric_limits<double>::epsilon();
    const euler_order o = decode(order);
    const int i = o.i, j = o.j, k = o.k;
    auto e = [&m](int r, int c) { return m(static_cast<std::size_t>(r), static_cast<std::size_t>(c)); };
    double x, y, z;
    if (o.s) {
        const double sy = std::sqrt(e(i, j) * e(i, j) + e(i, k) * e(i, k));
        if (sy > singular) {
            x = std::atan2(e(i, j), e(i, k));
            y = std::atan2(sy, e(i, i));
            z = std::atan2(e(j, i), -e(k, i));
        } else {
            x = std::atan2(-e(j, k), e(j, j));
            y = std::atan2(sy, e(i, i));
            z = 0.0;
        }
    } else {
        const double cy = std::sqrt(e(i, i) * e(i, i) + e(j, i) * e(j, i));
        if (cy > singular) {
            x = std::atan2(e(k, j), e(k, k));
            y = std::atan2(-e(k, i), cy);
            z = std::atan2(e(j, i), e(i, i));
        } else {
            x = std::atan2(-e(j, k), e(j, j));
            y = std::atan2(-e(k, i), cy);
            z = 0.0;
        }
    }
    if (o.n) {
        x = -x;
        y = -y;
        z = -z;
    }
    if (o.f)
        std::swap(x, z);
    return vec3{x, y, z};
}

vec3 quaternion_to_euler(const quaternion& q, int order)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double n = x * x + y * y + z * z + w * w;
    const double s = n > 0.0 ? 2.0 / n : 0.0;
    matrix3 m;
    m(0, 0) = 1.0 - s * (y * y + z * z);
    m(0, 1) = s * (x * y - w * z);
    m(0, 2) = s * (x * z + w * y);
    m(1, 0) = s * (x * y + w * z);
    m(1, 1) = 1.0 - s * (x * x + z * z);
    m(1, 2) = s * (y * z - w * x);
    m(2, 0) = s * (x * z - w * y);
    m(2, 1) = s * (y * z + w * x);
    m(2, 2) = 1.0 - s * (x * x + y * y);
    return matrix_to_euler(m, order);
}

} // namespace kesa::sg
