#include "kesa/calibration/projection_matrix_tools.h"

#include <cmath>
#include <limits>

#include "kesa/calibration/dynamic_svd.h"
#include "kesa/calibration/vec_ops.h"

namespace kesa::calibration {

using namespace ops;

void fit_projection_matrix(const std::vector<vec3>& scene, const std::vector<vec3>& image, mat3x4& p)
{
    const std::size_t n = std::min(scene.size(), image.size());
    std::vector<double> a(2 * n * 12, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const vec3& x = scene[i];
        const double u = image[i][0], v = image[i][1];
        double* r0 = a.data() + 2 * i * 12;
        double* r1 = r0 + 12;
        const double h[4] = {x[0], x[1], x[2], 1.0};
        for (int k = 0; k < 4; ++k) {
            r0[k] = h[k];
            r0[8 + k] = -u * h[k];
            r1[4 + k] = h[k];
            r1[8 + k] = -v * h[k];
        }
    }
    dynamic_svd svd;
    svd.assign(a.data(), 2 * n, 12);
    svd.decompose();
    svd.sort_singular_values();
    double best_error = 1000000.0;
    mat3x4 best;
    for (int k = 0; k < 12; ++k)
        best[k] = svd.V(k, 11);
    for (int c = 11; c >= 0; --c) {
        mat3x4 candidate;
        for (int k = 0; k < 12; ++k)
            candidate[k] = svd.V(k, c);
        const double e = projection_matrix_error(scene, image, candidate, false);
        if (e < best_error) {
            best_error = e;
            best = candidate;
        }
    }
    const double s = std::sqrt(best[8] * best[8] + best[9] * best[9] + best[10] * best[10]);
    if (s > 0.0)
        for (int k = 0; k < 12; ++k)
            best[k] /= s;
    std::size_t positive = 0;
    for (std::size_t i = 0; i < scene.size(); ++i)
        positive += best[8] * scene[i][0] + best[9] * scene[i][1] + best[10] * scene[i][2] + best[11] > 0.0;
    if (positive > scene.size() / 2)
        for (int k = 0; k < 12; ++k)
            best[k] = -best[k];
    p = best;
}

double projection_matrix_error(const std::vector<vec3>& scene, const std::vector<vec3>& image, const mat3x4& p,
                               bool unpaired)
{
    const bool paired = scene.size() == image.size() && !unpaired;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const vec3& x = scene[i];
        double r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = p(k, 0) * x[0] + p(k, 1) * x[1] + p(k, 2) * x[2] + p(k, 3);
        if (!paired && !(r[2] < 0.0))
            continue;
        const double u = r[0] / r[2], v = r[1] / r[2];
        if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0))
            continue;
        double e;
        if (paired) {
            e = std::hypot(u - image[i][0], v - image[i][1]);
        } else {
            e = std::numeric_limits<double>::infinity();
            for (const vec3& q : image)
                e = std::min(e, std::hypot(u - q[0], v - q[1]));
        }
        sum += e;
        ++count;
    }
    if (count < 6 && count < image.size())
        return 1000.0;
    return count ? sum / static_cast<double>(count) : 0.0;
}

projection_intrinsics projection_matrix_intrinsics(const mat3x4& p)
{
    projection_intrinsics out;
    const vec3 r3{p(2, 0), p(2, 1), p(2, 2)};
    const double d = norm(r3);
    // A third row without direction has no principal point to read.
    if (!(d > 0.0))
        return out;
    const vec3 q1 = (1.0 / d) * vec3{p(0, 0), p(0, 1), p(0, 2)};
    const vec3 q2 = (1.0 / d) * vec3{p(1, 0), p(1, 1), p(1, 2)};
    const vec3 q3 = (1.0 / d) * r3;
    out.principal_point = vec2{dot(q1, q3), dot(q2, q3)};
    out.focal_lengths = vec2{norm(cross(q1, q3)), norm(cross(q2, q3))};
    return out;
}

std::pair<math::matrix<4, 4, double>, mat3x4> rendering_matrices(const mat3x4& p)
{
    mat3x4 flipped = p;
    for (int k = 0; k < 12; ++k)
        flipped[k] = -flipped[k];
    projection_model model;
    model.set_projection_matrix(flipped);
    mat3x4 view;
    const double sign[3] = {1.0, -1.0, -1.0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            view(r, c) = sign[r] * model.rotation()(r, c);
        view(r, 3) = sign[r] * model.translation()[r];
    }
    const double f = model.focal_length(), a = model.aspect_ratio(), s = model.skew();
    const vec2& c = model.center_offset();
    const double rows[16] = {2 * f, -2 * s, -2 * c[0], 0, 0, 2 * f * a, 2 * c[1], 0,
                             0,     0,      -1.002002002002002, -0.20020020020020018, 0, 0, -1, 0};
    math::matrix<4, 4, double> projection;
    for (int k = 0; k < 16; ++k)
        projection[k] = rows[k];
    return {projection, view};
}

} // namespace kesa::calibration
