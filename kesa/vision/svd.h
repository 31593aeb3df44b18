// Fixed-size singular value decomposition A = U diag(w) V^T of an M x N
// matrix (M >= N) with its ordering step and a least-squares solve. All
// storage lives in the object.
#pragma once

#include <array>
#include <cstddef>

#include "kesa/math/svd_kernel.h"

namespace kesa::vision {

template <std::size_t M, std::size_t N>
    requires(M >= N && N > 0)
class svd {
public:
    /// A row-major, copied into U; w zero; V the identity.
    explicit svd(const double* a)
    {
        for (std::size_t i = 0; i < M * N; ++i)
            U[i] = a[i];
        for (std::size_t r = 0; r < N; ++r)
            V[r * N + r] = 1.0;
    }

    void decompose()
    {
        double rv[N];
        math::detail::svd_decompose(U.data(), w.data(), V.data(), rv, M, N);
        decomposed = true;
    }

    /// Decreasing singular values; column pairs with more than (M + N) / 2
    /// negative entries negated.
    void sort_singular_values()
    {
        double ucol[M], vcol[N];
        math::detail::svd_sort(U.data(), w.data(), V.data(), M, N, ucol, vcol);
    }

    /// The least-squares x of A x = b, singular values not above `threshold`
    /// dropped.
    std::array<double, N> solve(const std::array<double, M>& b, double threshold) const
    {
        std::array<double, N> t{}, x{};
        for (std::size_t j = 0; j < N; ++j) {
            if (!(w[j] > threshold))
                continue;
            double s = 0.0;
            for (std::size_t i = 0; i < M; ++i)
                s += U[i * N + j] * b[i];
            t[j] = s / w[j];
        }
        for (std::size_t j = 0; j < N; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < N; ++k)
                s += V[j * N + k] * t[k];
            x[j] = s;
        }
        return x;
    }

    bool decomposed = false;
    std::array<double, M * N> U{};
    std::array<double, N> w{};
    std::array<double, N * N> V{};
};

} // namespace kesa::vision
