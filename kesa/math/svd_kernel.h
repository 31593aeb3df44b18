// The one singular value decomposition routine (Golub-Reinsch: Householder
// bidiagonalisation, accumulation, implicit-shift QR) and its ordering step,
// on row-major storage. The fixed-size instances call it with constant sizes
// (so their loops are sized at compile time once inlined), the run-time-sized
// one with the sizes it reads; both give the same bits.
#pragma once

#include <cmath>
#include <cstddef>

namespace kesa::math::detail {

inline double svd_pythag(double a, double b)
{
    const double at = std::fabs(a), bt = std::fabs(b);
    if (at > bt) {
        const double r = bt / at;
        return at * std::sqrt(1.0 + r * r);
    }
    if (bt > 0.0) {
        const double r = at / bt;
        return bt * std::sqrt(1.0 + r * r);
    }
    return 0.0;
}

inline double svd_sign(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

/// A (m x n, m >= n) in `u` becomes U; `w` (n) the singular values; `v`
/// (n x n, the identity on entry) V; `rv` is n doubles of work space.
inline void svd_decompose(double* u, double* w, double* v, double* rv, std::size_t m, std::size_t n)
{
    auto U = [u, n](std::size_t r, std::size_t c) -> double& { return u[r * n + c]; };
    auto V = [v, n](std::size_t r, std::size_t c) -> double& { return v[r * n + c]; };
    double g = 0.0, scale = 0.0, anorm = 0.0;
    std::size_t l = 0;
    for (std::size_t i = 0; i < n; ++i) {
        l = i + 1;
        rv[i] = scale * g;
        g = scale = 0.0;
        double s = 0.0;
        for (std::size_t k = i; k < m; ++k)
            scale += std::fabs(U(k, i));
        if (scale != 0.0) {
            for (std::size_t k = i; k < m; ++k) {
                U(k, i) /= scale;
                s += U(k, i) * U(k, i);
            }
            double f = U(i, i);
            g = -svd_sign(std::sqrt(s), f);
            const double h = f * g - s;
            U(i, i) = f - g;
            for (std::size_t j = l; j < n; ++j) {
                s = 0.0;
                for (std::size_t k = i; k < m; ++k)
                    s += U(k, i) * U(k, j);
                f = s / h;
                for (std::size_t k = i; k < m; ++k)
                    U(k, j) += f * U(k, i);
            }
            for (std::size_t k = i; k < m; ++k)
                U(k, i) *= scale;
        }
        w[i] = scale * g;
        g = scale = 0.0;
        if (i != n - 1) {
            s = 0.0;
            for (std::size_t k = l; k < n; ++k)
                scale += std::fabs(U(i, k));
            if (scale != 0.0) {
                for (std::size_t k = l; k < n; ++k) {
                    U(i, k) /= scale;
                    s += U(i, k) * U(i, k);
                }
                const double f = U(i, l);
                g = -svd_sign(std::sqrt(s), f);
                const double h = f * g - s;
                U(i, l) = f - g;
                for (std::size_t k = l; k < n; ++k)
                    rv[k] = U(i, k) / h;
                for (std::size_t j = l; j < m; ++j) {
                    s = 0.0;
                    for (std::size_t k = l; k < n; ++k)
                        s += U(j, k) * U(i, k);
                    for (std::size_t k = l; k < n; ++k)
                        U(j, k) += s * rv[k];
                }
                for (std::size_t k = l; k < n; ++k)
                    U(i, k) *= scale;
            }
        }
        anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv[i]));
    }
    for (std::size_t i = n; i-- > 0;) {
        if (i < n - 1) {
            if (g != 0.0) {
                for (std::size_t j = l; j < n; ++j)
                    V(j, i) = (U(i, j) / U(i, l)) / g;
                for (std::size_t j = l; j < n; ++j) {
                    double s = 0.0;
                    for (std::size_t k = l; k < n; ++k)
                        s += U(i, k) * V(k, j);
                    for (std::size_t k = l; k < n; ++k)
                        V(k, j) += s * V(k, i);
                }
            }
            for (std::size_t j = l; j < n; ++j)
                V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv[i];
        l = i;
    }
    for (std::size_t i = n; i-- > 0;) {
        l = i + 1;
        g = w[i];
        for (std::size_t j = l; j < n; ++j)
            U(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (std::size_t j = l; j < n; ++j) {
                double s = 0.0;
                for (std::size_t k = l; k < m; ++k)
                    s += U(k, i) * U(k, j);
                const double f = (s / U(i, i)) * g;
                for (std::size_t k = i; k < m; ++k)
                    U(k, j) += f * U(k, i);
            }
            for (std::size_t j = i; j < m; ++j)
                U(j, i) *= g;
        } else {
            for (std::size_t j = i; j < m; ++j)
                U(j, i) = 0.0;
        }
        U(i, i) += 1.0;
    }
    // At most 30 sweeps per value; one that has not converged by then keeps
    // its current value without the sign step.
    for (std::size_t k = n; k-- > 0;) {
        for (int its = 0; its < 30; ++its) {
            bool flag = true;
            std::size_t nm = 0;
            for (l = k + 1; l-- > 0;) {
                nm = l - 1; // not read when l == 0: rv[0] is always 0
                if (std::fabs(rv[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            if (flag) {
                double c = 0.0, s = 1.0;
                for (std::size_t i = l; i <= k; ++i) {
                    const double f = s * rv[i];
                    if (std::fabs(f) + anorm == anorm)
                        continue;
                    g = w[i];
                    double h = svd_pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (std::size_t j = 0; j < m; ++j) {
                        const double y = U(j, nm), z = U(j, i);
                        U(j, nm) = y * c + z * s;
                        U(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (std::size_t j = 0; j < n; ++j)
                        V(j, k) = -V(j, k);
                }
                break;
            }
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv[nm];
            double h = rv[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = svd_pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + svd_sign(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            for (std::size_t j = l; j <= nm; ++j) {
                const std::size_t i = j + 1;
                g = rv[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = svd_pythag(f, h);
                rv[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (std::size_t r = 0; r < n; ++r) {
                    const double a = V(r, j), b = V(r, i);
                    V(r, j) = a * c + b * s;
                    V(r, i) = b * c - a * s;
                }
                z = svd_pythag(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (std::size_t r = 0; r < m; ++r) {
                    const double a = U(r, j), b = U(r, i);
                    U(r, j) = a * c + b * s;
                    U(r, i) = b * c - a * s;
                }
            }
            rv[l] = 0.0;
            rv[k] = f;
            w[k] = x;
        }
    }
}

/// Orders w decreasingly with the columns of U (m x n) and V (n x n) (Shell
/// sort, strict move test), then negates each column pair with more than
/// (m + n) / 2 negative entries. `ucol` and `vcol` hold m and n doubles.
inline void svd_sort(double* u, double* w, double* v, std::size_t m, std::size_t n, double* ucol, double* vcol)
{
    std::size_t inc = 1;
    do {
        inc = 3 * inc + 1;
    } while (inc <= n);
    do {
        inc /= 3;
        for (std::size_t i = inc; i < n; ++i) {
            const double held = w[i];
            for (std::size_t r = 0; r < m; ++r)
                ucol[r] = u[r * n + i];
            for (std::size_t r = 0; r < n; ++r)
                vcol[r] = v[r * n + i];
            std::size_t j = i;
            while (w[j - inc] < held) {
                w[j] = w[j - inc];
                for (std::size_t r = 0; r < m; ++r)
                    u[r * n + j] = u[r * n + j - inc];
                for (std::size_t r = 0; r < n; ++r)
                    v[r * n + j] = v[r * n + j - inc];
                j -= inc;
                if (j < inc)
                    break;
            }
            w[j] = held;
            for (std::size_t r = 0; r < m; ++r)
                u[r * n + j] = ucol[r];
            for (std::size_t r = 0; r < n; ++r)
                v[r * n + j] = vcol[r];
        }
    } while (inc > 1);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t negative = 0;
        for (std::size_t r = 0; r < m; ++r)
            negative += u[r * n + k] < 0.0;
        for (std::size_t r = 0; r < n; ++r)
            negative += v[r * n + k] < 0.0;
        if (negative > (m + n) / 2) {
            for (std::size_t r = 0; r < m; ++r)
                u[r * n + k] = -u[r * n + k];
            for (std::size_t r = 0; r < n; ++r)
                v[r * n + k] = -v[r * n + k];
        }
    }
}

} // namespace kesa::math::detail
