// Fixed-size row-major matrices and their kernels: products, identities,
// negation, inverses (3 x 3, 4 x 4 and 3 x 4 affine) and the point
// projection. All are allocation-free value computations.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "kesa/math/vector.h"

namespace kesa::math {

/// R x C values of T, row-major: element (r, c) at index r * C + c. A 3 x 4
/// matrix used as an affine transform holds [A | t] with an implied fourth
/// row (0, 0, 0, 1). Default-constructed as the identity ([I | 0] when not
/// square).
template <std::size_t R, std::size_t C, class T>
class matrix {
public:
    static constexpr std::size_t rows = R;
    static constexpr std::size_t columns = C;

    constexpr matrix() { set_identity(); }

    static constexpr matrix zero()
    {
        matrix m;
        m.m_.fill(T(0));
        return m;
    }

    constexpr T& operator()(std::size_t r, std::size_t c) { return m_[r * C + c]; }
    constexpr const T& operator()(std::size_t r, std::size_t c) const { return m_[r * C + c]; }
    constexpr T& operator[](std::size_t i) { return m_[i]; }
    constexpr const T& operator[](std::size_t i) const { return m_[i]; }
    constexpr T* data() { return m_.data(); }
    constexpr const T* data() const { return m_.data(); }

    /// Ones on the main diagonal, zeros elsewhere.
    constexpr void set_identity()
    {
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c)
                (*this)(r, c) = r == c ? T(1) : T(0);
    }

    /// Every element negated.
    constexpr void negate()
    {
        for (auto& v : m_)
            v = -v;
    }

    /// 3 x 3 and 4 x 4: the inverse by cofactors. 3 x 4: the inverse affine
    /// transform [A^-1 | -A^-1 t]. All zeros when the determinant (of A) is
    /// exactly zero; a determinant that is not a number gives values that
    /// are not numbers.
    matrix inverse() const
        requires((R == 3 && (C == 3 || C == 4)) || (R == 4 && C == 4));

    /// Composition of two affine transforms: linear parts multiplied, the
    /// translation A1 t2 + t1.
    static matrix multiply(const matrix& a, const matrix& b)
        requires(R == 3 && C == 4)
    {
        matrix out = zero();
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                T sum = T(0);
                for (std::size_t k = 0; k < 3; ++k)
                    sum += a(r, k) * b(k, c);
                out(r, c) = sum;
            }
            out(r, 3) += a(r, 3);
        }
        return out;
    }

    /// (x', y', z', w) = M (x, y, z, 1), returned as (x'/w, y'/w, z'/w);
    /// w is not tested.
    vector<3, T> project_point(const vector<3, T>& p) const
        requires(R == 4 && C == 4)
    {
        T out[4];
        for (std::size_t r = 0; r < 4; ++r)
            out[r] = (*this)(r, 0) * p[0] + (*this)(r, 1) * p[1] + (*this)(r, 2) * p[2] + (*this)(r, 3);
        return vector<3, T>{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    }

    /// Multiplies the current GL matrix by the 4 x 4 form of this affine
    /// transform (a GL context must be current). Defined for 3 x 4 doubles
    /// only: any other shape fails to link.
    void gl_mult_matrix() const;

    constexpr bool operator==(const matrix&) const = default;

private:
    std::array<T, R * C> m_{};
};

using matrix3 = matrix<3, 3, double>;
using matrix3f = matrix<3, 3, float>;
using matrix4 = matrix<4, 4, double>;
using matrix3x4 = matrix<3, 4, double>;
using affine3x4 = matrix<3, 4, double>;

template <>
void matrix<3, 4, double>::gl_mult_matrix() const;

/// The ordinary product a * b (each element summed from k = 0 upward).
template <std::size_t R, std::size_t K, std::size_t C, class T>
matrix<R, C, T> multiply(const matrix<R, K, T>& a, const matrix<K, C, T>& b)
{
    auto out = matrix<R, C, T>::zero();
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t c = 0; c < C; ++c) {
            T sum = T(0);
            for (std::size_t k = 0; k < K; ++k)
                sum += a(r, k) * b(k, c);
            out(r, c) = sum;
        }
    return out;
}

/// The same into `out`, which may be `a` or `b`.
template <std::size_t R, std::size_t K, std::size_t C, class T>
void multiply(const matrix<R, K, T>& a, const matrix<K, C, T>& b, matrix<R, C, T>& out)
{
    out = multiply(a, b);
}

/// The affine transform [A | t] after the linear map m: [A m | t].
template <class T>
matrix<3, 4, T> matrix_product_3x4_3x3(const matrix<3, 4, T>& a, const matrix<3, 3, T>& m)
{
    auto out = matrix<3, 4, T>::zero();
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            T sum = T(0);
            for (std::size_t k = 0; k < 3; ++k)
                sum += a(r, k) * m(k, c);
            out(r, c) = sum;
        }
        out(r, 3) = a(r, 3);
    }
    return out;
}

/// The 3 x 3 linear part of an affine transform.
template <class T>
matrix<3, 3, T> linear_part(const matrix<3, 4, T>& a)
{
    matrix<3, 3, T> l;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            l(r, c) = a(r, c);
    return l;
}

/// The point p moved by the affine transform: A p + t.
template <class T>
vector<3, T> transform_point(const matrix<3, 4, T>& m, const vector<3, T>& p)
{
    vector<3, T> out;
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
    return out;
}

/// Copies three rows of four values out of a matrix of four values per row,
/// starting at row `r` and column `c`, into `out` (12 values); returns `out`.
/// With r = c = 0 it turns a 4 x 4 matrix into its affine 3 x 4 rows.
inline double* copy_block_3x4(const double* m, double* out, int r, int c)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = m[4 * (r + i) + c + j];
    return out;
}

namespace detail {

template <class T>
T determinant3(const T* m, std::size_t stride)
{
    auto e = [m, stride](std::size_t r, std::size_t c) { return m[r * stride + c]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// Inverse of the 3 x 3 block starting at m with the given row stride, into
// out (stride 3). False, out untouched, when the determinant is exactly 0.
template <class T>
bool inverse3(const T* m, std::size_t stride, T* out)
{
    auto e = [m, stride](std::size_t r, std::size_t c) { return m[r * stride + c]; };
    const T det = determinant3(m, stride);
    if (det == T(0))
        return false;
    out[0] = (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) / det;
    out[1] = (e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2)) / det;
    out[2] = (e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1)) / det;
    out[3] = (e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2)) / det;
    out[4] = (e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0)) / det;
    out[5] = (e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2)) / det;
    out[6] = (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0)) / det;
    out[7] = (e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1)) / det;
    out[8] = (e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0)) / det;
    return true;
}

template <class T>
bool inverse4(const T* m, T* out)
{
    T inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const T det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == T(0))
        return false;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] / det;
    return true;
}

} // namespace detail

template <std::size_t R, std::size_t C, class T>
matrix<R, C, T> matrix<R, C, T>::inverse() const
    requires((R == 3 && (C == 3 || C == 4)) || (R == 4 && C == 4))
{
    matrix out = zero();
    if constexpr (R == 4) {
        detail::inverse4(data(), out.data());
    } else if constexpr (C == 3) {
        detail::inverse3(data(), 3, out.data());
    } else {
        T a[9];
        if (!detail::inverse3(data(), 4, a))
            return out;
        for (std::size_t r = 0; r < 3; ++r) {
            T t = T(0);
            for (std::size_t k = 0; k < 3; ++k) {
                out(r, k) = a[r * 3 + k];
                t += a[r * 3 + k] * (*this)(k, 3);
            }
            out(r, 3) = -t;
        }
    }
    return out;
}

} // namespace kesa::math
