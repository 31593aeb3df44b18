#include "kesa/calibration/dynamic_svd.h"

#include <algorithm>
#include <vector>

#include "kesa/math/svd_kernel.h"

namespace kesa::calibration {

void dynamic_svd::assign(const double* a, std::size_t rows, std::size_t columns)
{
    decomposed = false;
    U.resize(rows, columns);
    std::copy_n(a, rows * columns, U.data());
    w.reset(columns);
    V.resize(columns, columns);
    std::fill_n(V.data(), columns * columns, 0.0);
    for (std::size_t i = 0; i < columns; ++i)
        V(i, i) = 1.0;
}

void dynamic_svd::decompose()
{
    const std::size_t n = U.columns();
    if (U.rows() < n) {
        // Fewer equations than unknowns: zero rows make it square, so the
        // routine never reads past the matrix.
        math::matrixn padded;
        padded.resize(n, n);
        std::copy_n(U.data(), U.rows() * n, padded.data());
        U = padded;
    }
    if (w.dimension() != n)
        w.reset(n);
    if (V.rows() != n || V.columns() != n) {
        V.resize(n, n);
        std::fill_n(V.data(), n * n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            V(i, i) = 1.0;
    }
    std::vector<double> rv(n);
    math::detail::svd_decompose(U.data(), w.data(), V.data(), rv.data(), U.rows(), n);
    decomposed = true;
}

void dynamic_svd::sort_singular_values()
{
    const std::size_t m = U.rows(), n = U.columns();
    if (w.dimension() != n || V.rows() != n)
        return;
    std::vector<double> ucol(m), vcol(n);
    math::detail::svd_sort(U.data(), w.data(), V.data(), m, n, ucol.data(), vcol.data());
}

} // namespace kesa::calibration
