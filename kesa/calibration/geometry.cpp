#include "kesa/calibration/geometry.h"

#include <cmath>

#include "kesa/calibration/cascaded_sum.h"
#include "kesa/calibration/vec_ops.h"

namespace kesa::calibration {

using namespace ops;

vec2 undistort(const vec2& p, std::int32_t lens_type, const vec2& k)
{
    const double rd = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    const double k1 = k[0], k2 = k[1];
    double r = rd;
    if (lens_type == 0) {
        if ((k1 == 0.0 && k2 == 0.0) || rd <= 1e-8)
            return p;
        for (int i = 0; i < 5; ++i) {
            const double r2 = r * r;
            const double derivative = 1.0 + 3.0 * k1 * r2 + 5.0 * k2 * r2 * r2;
            if (std::fabs(derivative) <= 1e-8)
                continue;
            r -= (r * (1.0 + k1 * r2 + k2 * r2 * r2) - rd) / derivative;
        }
    } else if (lens_type == 1) {
        if (rd <= 1e-8)
            return p;
        for (int i = 0; i < 5; ++i) {
            const double theta = std::atan(r);
            const double t2 = theta * theta;
            const double derivative = (1.0 + 3.0 * k1 * t2 + 5.0 * k2 * t2 * t2) / (r * r + 1.0);
            if (std::fabs(derivative) <= 1e-8)
                continue;
            r -= (theta * (1.0 + k1 * t2 + k2 * t2 * t2) - rd) / derivative;
        }
    } else {
        return p;
    }
    return {p[0] * r / rd, p[1] * r / rd};
}

namespace {
// a b^T, or a diag(1, 1, -1) b^T when that has a negative determinant: the
// rotation nearest to the product of two orthogonal factors.
mat3 proper_product(const mat3& a, const mat3& b)
{
    auto compose = [&a, &b](double last) {
        mat3 out = mat3::zero();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    out(i, j) += a(i, k) * (k == 2 ? last : 1.0) * b(j, k);
        return out;
    };
    const mat3 r = compose(1.0);
    return determinant(r) < 0.0 ? compose(-1.0) : r;
}
} // namespace

math::svd3x3 sorted_svd(const mat3& m)
{
    math::svd3x3 s;
    s.u = m;
    s.decompose();
    s.sort_singular_values();
    return s;
}

plane_fit fit_plane_to_points(const std::vector<vec3>& points)
{
    plane_fit fit;
    fit.covariance = mat3::zero();
    const std::size_t n = points.size();
    if (n > 0) {
        for (int i = 0; i < 3; ++i) {
            cascaded_sum sum;
            for (const vec3& p : points)
                sum.add(p[i]);
            fit.centroid[i] = sum.value() / static_cast<double>(n);
        }
    }
    if (n >= 2) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                cascaded_sum sum;
                for (const vec3& p : points)
                    sum.add((p[i] - fit.centroid[i]) * (p[j] - fit.centroid[j]));
                fit.covariance(i, j) = sum.value() / static_cast<double>(n - 1);
            }
    }
    fit.svd = sorted_svd(fit.covariance);
    return fit;
}

bool rigid_transform_from_points(mat3& r, vec3& t, const std::vector<vec3>& a, const std::vector<vec3>& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    const std::size_t n = a.size();
    vec3 ca, cb;
    for (int i = 0; i < 3; ++i) {
        cascaded_sum sa, sb;
        for (std::size_t k = 0; k < n; ++k) {
            sa.add(a[k][i]);
            sb.add(b[k][i]);
        }
        ca[i] = sa.value() / static_cast<double>(n);
        cb[i] = sb.value() / static_cast<double>(n);
    }
    mat3 h = mat3::zero();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cascaded_sum s;
            for (std::size_t k = 0; k < n; ++k)
                s.add((a[k][i] - ca[i]) * (b[k][j] - cb[j]));
            h(i, j) = s.value();
        }
    // Two points, or three or more on a line or in a plane: the normals of
    // the two sets pin down the rotation about their common line or plane.
    auto add_outer = [&h](const vec3& x, const vec3& y) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                h(i, j) += x[i] * y[j];
    };
    if (n == 2) {
        const vec3 m = cross(a[1] - a[0], b[1] - b[0]);
        add_outer(m, m);
    } else if (n > 2 && determinant(h) < 1e-12) {
        add_outer(cross(a[1] - a[0], a[2] - a[0]), cross(b[1] - b[0], b[2] - b[0]));
    }
    const math::svd3x3 s = sorted_svd(h);
    r = proper_product(s.v, s.u);
    t = cb - mul(r, ca);
    return true;
}

mat3 nearest_rotation(const mat3& m) { return math::svd3x3::nearest_rotation(m); }

} // namespace kesa::calibration
