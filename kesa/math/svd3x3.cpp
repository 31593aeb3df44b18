#include "kesa/math/svd3x3.h"

#include <cmath>

namespace kesa::math {

namespace {

double column_dot(const matrix3& m, std::size_t p, std::size_t q)
{
    return m(0, p) * m(0, q) + m(1, p) * m(1, q) + m(2, p) * m(2, q);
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
    out.u = a;
    out.decompose();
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
