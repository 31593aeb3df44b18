#include "kesa/math/svd3x3.h"

#include <cmath>

namespace kesa::math {

namespace {

double column_dot(const matrix3& m, std::size_t p, std::size_t q)
{
    return m(0, p) * m(0, q) + m(1, p) * m(1, q) + m(2, p) * m(2, q);
}

void rotate_columns(matrix3& m, std::size_t p, std::size_t q, double c, double s)
{
    for (std::size_t r = 0; r < 3; ++r) {
        const double a = m(r, p);
        const double b = m(r, q);
        m(r, p) = c * a - s * b;
        m(r, q) = s * a + c * b;
    }
}

void set_cross(matrix3& m, std::size_t out, std::size_t a, std::size_t b)
{
    m(0, out) = m(1, a) * m(2, b) - m(2, a) * m(1, b);
    m(1, out) = m(2, a) * m(0, b) - m(0, a) * m(2, b);
    m(2, out) = m(0, a) * m(1, b) - m(1, a) * m(0, b);
}

double determinant(const matrix3& m) { return detail::determinant3(m.data(), 3); }

} // namespace

svd3x3 svd3x3::decompose(const matrix3& a)
{
    svd3x3 out;
    matrix3 u = a;
    matrix3 v;
    constexpr std::size_t pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Converges quadratically; the bound only guards against values that are
    // not numbers.
    for (int sweep = 0; sweep < 64; ++sweep) {
        bool rotated = false;
        for (const auto& pq : pairs) {
            const std::size_t p = pq[0], q = pq[1];
            const double alpha = column_dot(u, p, p);
            const double beta = column_dot(u, q, q);
            const double gamma = column_dot(u, p, q);
            if (!(std::fabs(gamma) > 1e-15 * std::sqrt(alpha * beta)))
                continue;
            rotated = true;
            const double zeta = (beta - alpha) / (2.0 * gamma);
            const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
            const double c = 1.0 / std::sqrt(1.0 + t * t);
            const double s = c * t;
            rotate_columns(u, p, q, c, s);
            rotate_columns(v, p, q, c, s);
        }
        if (!rotated)
            break;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const double norm = std::sqrt(column_dot(u, k, k));
        out.w[k] = norm;
        if (norm > 0.0)
            for (std::size_t r = 0; r < 3; ++r)
                u(r, k) /= norm;
    }
    out.u = u;
    out.v = v;
    out.sort_singular_values();
    // Columns of u that belong to zero singular values are completed to an
    // orthonormal basis.
    const double tiny = 1e-300;
    if (out.w[1] <= tiny) {
        // Any unit vector orthogonal to column 0 (or the x axis for a zero matrix).
        if (out.w[0] <= tiny) {
            out.u = matrix3{};
        } else {
            std::size_t smallest = 0;
            for (std::size_t r = 1; r < 3; ++r)
                if (std::fabs(out.u(r, 0)) < std::fabs(out.u(smallest, 0)))
                    smallest = r;
            matrix3 basis = matrix3::zero();
            basis(smallest, 1) = 1.0;
            for (std::size_t r = 0; r < 3; ++r)
                basis(r, 0) = out.u(r, 0);
            set_cross(basis, 2, 0, 1);
            const double n = std::sqrt(column_dot(basis, 2, 2));
            for (std::size_t r = 0; r < 3; ++r)
                out.u(r, 1) = basis(r, 2) / n;
        }
    }
    if (out.w[2] <= tiny)
        set_cross(out.u, 2, 0, 1);
    return out;
}

matrix3 svd3x3::nearest_rotation(const matrix3& a)
{
    svd3x3 d = decompose(a);
    auto product = [&d] {
        matrix3 r = matrix3::zero();
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 3; ++k)
                    r(i, j) += d.u(i, k) * d.v(j, k);
        return r;
    };
    matrix3 r = product();
    if (determinant(r) < 0.0) {
        for (std::size_t i = 0; i < 3; ++i)
            d.u(i, 2) = -d.u(i, 2);
        r = product();
    }
    return r;
}

} // namespace kesa::math
