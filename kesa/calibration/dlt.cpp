#include "kesa/calibration/dlt.h"

#include <cmath>

#include "kesa/calibration/dynamic_svd.h"
#include "kesa/calibration/vec_ops.h"

namespace kesa::calibration {

using namespace ops;

mat3x4 normalising_similarity(const std::vector<dlt_correspondence>& list)
{
    vec3 c;
    double b = 1.0;
    if (!list.empty()) {
        const double n = static_cast<double>(list.size());
        for (const auto& k : list)
            c = c + k.point;
        c = (1.0 / n) * c;
        double mean = 0.0;
        for (const auto& k : list)
            mean += norm(k.point - c);
        mean /= n;
        if (mean > 0.0)
            b = std::sqrt(3.0) / mean;
    }
    mat3x4 t = mat3x4::zero();
    for (int i = 0; i < 3; ++i) {
        t(i, i) = b;
        t(i, 3) = -b * c[i];
    }
    return t;
}

mat3x4 projection_matrix_dlt(const std::vector<dlt_correspondence>& list)
{
    const mat3x4 t = normalising_similarity(list);
    double b = 1.0;
    if (!list.empty()) {
        double mean = 0.0;
        for (const auto& k : list)
            mean += norm(k.image);
        mean /= static_cast<double>(list.size());
        if (mean > 0.0)
            b = 1.0 / mean;
    }
    const std::size_t n = list.size();
    std::vector<double> a(2 * n * 12, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const vec3& p = list[k].point;
        double q[4];
        for (int i = 0; i < 3; ++i)
            q[i] = t(i, 0) * p[0] + t(i, 1) * p[1] + t(i, 2) * p[2] + t(i, 3);
        q[3] = 1.0;
        const double x = b * list[k].image[0], y = b * list[k].image[1], w = b * list[k].image[2];
        double* r0 = a.data() + (2 * k) * 12;
        double* r1 = r0 + 12;
        for (int i = 0; i < 4; ++i) {
            r0[4 + i] = -w * q[i];
            r0[8 + i] = y * q[i];
            r1[i] = w * q[i];
            r1[8 + i] = -x * q[i];
        }
    }
    dynamic_svd svd;
    svd.assign(a.data(), 2 * n, 12);
    svd.decompose();
    svd.sort_singular_values();
    mat3x4 p;
    for (int i = 0; i < 12; ++i)
        p[i] = svd.V(i, 11);
    // P = N^-1 P' T with N = b I.
    mat3 n_inv = mat3::zero();
    if (b != 0.0)
        for (int i = 0; i < 3; ++i)
            n_inv(i, i) = 1.0 / b;
    math::matrix<4, 4, double> t4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            t4(r, c) = t(r, c);
    return math::multiply(math::multiply(n_inv, p), t4);
}

} // namespace kesa::calibration
