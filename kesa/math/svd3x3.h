// The record of a 3 x 3 singular value decomposition and its ordering step.
#pragma once

#include <cstddef>

#include "kesa/math/matrix.h"
#include "kesa/math/svd_kernel.h"
#include "kesa/math/vector.h"

namespace kesa::math {

/// A = u * diag(w) * v^T. Holds A in `u` (and the identity in `v`) before
/// `decompose`.
struct svd3x3 {
    bool decomposed = false;
    matrix3 u;
    vector<3, double> w;
    matrix3 v;

    /// The 3 x 3 instance of the fixed-size decomposition, in place.
    void decompose()
    {
        double rv[3];
        detail::svd_decompose(u.data(), w.data(), v.data(), rv, 3, 3);
        decomposed = true;
    }

    /// The decomposition of `a` with singular values in decreasing order, u
    /// and v orthonormal also when `a` is singular (the columns of u that
    /// belong to zero singular values are completed to a basis).
    static svd3x3 decompose(const matrix3& a);

    /// The rotation nearest to `a`: u * v^T, with the last column of u
    /// negated first when that product would reflect.
    static matrix3 nearest_rotation(const matrix3& a);

    /// Puts the singular values in decreasing order (stable), moving the
    /// matching columns of u and v along, then negates each column pair of u
    /// and v that holds more than three negative entries of its six. The
    /// product u * diag(w) * v^T is unchanged.
    void sort_singular_values()
    {
        constexpr std::size_t n = 3;
        // Shell's method with the gaps 1, 4, 13...: for three values a single
        // insertion pass with gap 1.
        std::size_t gap = 1;
        do {
            gap = gap * 3 + 1;
        } while (gap <= n);
        do {
            gap /= 3;
            for (std::size_t i = gap; i < n; ++i) {
                const double value = w[i];
                double ucol[3], vcol[3];
                for (std::size_t r = 0; r < 3; ++r) {
                    ucol[r] = u(r, i);
                    vcol[r] = v(r, i);
                }
                std::size_t j = i;
                while (j >= gap && w[j - gap] < value) {
                    w[j] = w[j - gap];
                    for (std::size_t r = 0; r < 3; ++r) {
                        u(r, j) = u(r, j - gap);
                        v(r, j) = v(r, j - gap);
                    }
                    j -= gap;
                }
                w[j] = value;
                for (std::size_t r = 0; r < 3; ++r) {
                    u(r, j) = ucol[r];
                    v(r, j) = vcol[r];
                }
            }
        } while (gap > 1);

        for (std::size_t k = 0; k < 3; ++k) {
            int negative = 0;
            for (std::size_t r = 0; r < 3; ++r)
                negative += (u(r, k) < 0.0) + (v(r, k) < 0.0);
            if (negative > 3)
                for (std::size_t r = 0; r < 3; ++r) {
                    u(r, k) = -u(r, k);
                    v(r, k) = -v(r, k);
                }
        }
    }
};

} // namespace kesa::math
