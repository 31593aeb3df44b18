// Seeded point sets on analytic surfaces with their normals (a sphere patch,
// a box corner, a wavy plane), and the ways a test spoils them: noise,
// outliers, partial overlap, a known motion. Unit-sized, centred near 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::test {

using p3 = math::vector<3, double>;

enum class surface { sphere_patch, box_corner, wavy_plane };

struct cloud {
    std::vector<p3> points;
    std::vector<p3> normals;
};

/// `count` points of the surface; `reach` in (0, 1] keeps the part of the
/// parameter domain up to that fraction (partial overlap between two sets).
inline cloud sample_surface(surface s, int count, std::uint32_t seed, double reach = 1.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    cloud c;
    for (int i = 0; i < count; ++i) {
        const double a = u(rng) * reach, b = u(rng);
        p3 p, n;
        switch (s) {
        case surface::sphere_patch: {
            // A third of the unit sphere around +z.
            const double theta = 2.0 * M_PI * a, phi = 1.2 * std::sqrt(b);
            n = p3{std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
            p = p3{n[0], n[1], n[2] - 0.6};
            break;
        }
        case surface::box_corner: {
            // Three unit squares meeting at the origin, one face each third.
            const int face = static_cast<int>(u(rng) * 3.0) % 3;
            const double x = a - 0.3, y = b - 0.3;
            p = face == 0 ? p3{x, y, -0.3} : face == 1 ? p3{x, -0.3, y} : p3{-0.3, x, y};
            n = face == 0 ? p3{0, 0, 1} : face == 1 ? p3{0, 1, 0} : p3{1, 0, 0};
            break;
        }
        case surface::wavy_plane: {
            const double x = 2.0 * a - 1.0, y = 2.0 * b - 1.0;
            const double z = 0.25 * std::sin(3.0 * x) * std::cos(2.5 * y);
            p = p3{x, y, z};
            const p3 g{-0.75 * std::cos(3.0 * x) * std::cos(2.5 * y), 0.625 * std::sin(3.0 * x) * std::sin(2.5 * y), 1};
            const double l = std::sqrt(g[0] * g[0] + g[1] * g[1] + 1.0);
            n = p3{g[0] / l, g[1] / l, 1.0 / l};
            break;
        }
        }
        c.points.push_back(p);
        c.normals.push_back(n);
    }
    return c;
}

/// Gaussian noise of deviation `sigma` on every point; then a share
/// `outliers` of the points replaced by uniform points in the box [-1, 1]^3
/// (their normals random).
inline void spoil(cloud& c, double sigma, double outliers, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    std::uniform_real_distribution<double> u(-1.0, 1.0), pick(0.0, 1.0);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        if (pick(rng) < outliers) {
            c.points[i] = p3{u(rng), u(rng), u(rng)};
            const p3 n{u(rng), u(rng), u(rng) + 2.0};
            const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            c.normals[i] = p3{n[0] / l, n[1] / l, n[2] / l};
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k)
            c.points[i][k] += g(rng);
    }
}

/// The rotation by `angle` about the unit axis (x, y, z).
inline math::matrix<3, 3, double> rotation(double x, double y, double z, double angle)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    x /= l, y /= l, z /= l;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    math::matrix<3, 3, double> r;
    r(0, 0) = t * x * x + c, r(0, 1) = t * x * y - s * z, r(0, 2) = t * x * z + s * y;
    r(1, 0) = t * x * y + s * z, r(1, 1) = t * y * y + c, r(1, 2) = t * y * z - s * x;
    r(2, 0) = t * x * z - s * y, r(2, 1) = t * y * z + s * x, r(2, 2) = t * z * z + c;
    return r;
}

/// The rotation by `angle` about (x, y, z), then the translation t.
inline math::matrix<4, 4, double> rigid_motion(double x, double y, double z, double angle, const p3& t)
{
    math::matrix<4, 4, double> m;
    const math::matrix<3, 3, double> r = rotation(x, y, z, angle);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < 3; ++k)
            m(i, k) = r(i, k);
        m(i, 3) = t[i];
    }
    return m;
}

/// m applied to p with the homogeneous division.
inline p3 apply(const math::matrix<4, 4, double>& m, const p3& p) { return m.project_point(p); }

/// Moves the points by m and the normals by m's inverse transpose (renormalised).
inline cloud moved(const cloud& c, const math::matrix<4, 4, double>& m)
{
    cloud out;
    const math::matrix<4, 4, double> inv = m.inverse();
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        out.points.push_back(apply(m, c.points[i]));
        const p3& n = c.normals[i];
        p3 r;
        for (std::size_t k = 0; k < 3; ++k)
            r[k] = inv(0, k) * n[0] + inv(1, k) * n[1] + inv(2, k) * n[2];
        const double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        out.normals.push_back(p3{r[0] / l, r[1] / l, r[2] / l});
    }
    return out;
}

/// The distance of p from the surface (the whole sphere for the patch, the
/// three squares for the corner, vertically for the wavy plane).
inline double distance_to(surface s, const p3& p)
{
    switch (s) {
    case surface::sphere_patch:
        return std::abs(std::sqrt(p[0] * p[0] + p[1] * p[1] + (p[2] + 0.6) * (p[2] + 0.6)) - 1.0);
    case surface::box_corner: {
        double best = 1e300;
        for (std::size_t normal = 0; normal < 3; ++normal) {
            double d2 = (p[normal] + 0.3) * (p[normal] + 0.3);
            for (std::size_t k = 0; k < 3; ++k)
                if (k != normal) {
                    const double c = std::clamp(p[k], -0.3, 0.7);
                    d2 += (p[k] - c) * (p[k] - c);
                }
            best = std::min(best, std::sqrt(d2));
        }
        return best;
    }
    case surface::wavy_plane:
        return std::abs(p[2] - 0.25 * std::sin(3.0 * p[0]) * std::cos(2.5 * p[1]));
    }
    return 0.0;
}

/// Root mean square distance between a and b applied to the points.
inline double rms_between(const math::matrix<4, 4, double>& a, const math::matrix<4, 4, double>& b,
                          const std::vector<p3>& points)
{
    double sum = 0.0;
    for (const p3& p : points) {
        const p3 x = apply(a, p), y = apply(b, p);
        sum += (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
    }
    return std::sqrt(sum / static_cast<double>(points.size()));
}

} // namespace kesa::test
