// The singular value decompositions against Eigen's JacobiSVD.
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include "kesa/calibration/dynamic_svd.h"
#include "kesa/math/svd3x3.h"
#include "kesa/vision/svd.h"

namespace kesa::vision {
namespace {

// Random m x n, made of rank `rank` when rank < n.
std::vector<double> make_matrix(std::size_t m, std::size_t n, std::size_t rank, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Eigen::MatrixXd left(m, rank), right(rank, n);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < rank; ++k)
            left(i, k) = unit(rng);
    for (std::size_t k = 0; k < rank; ++k)
        for (std::size_t j = 0; j < n; ++j)
            right(k, j) = unit(rng);
    const Eigen::MatrixXd a = left * right;
    std::vector<double> out(m * n);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j)
            out[i * n + j] = a(i, j);
    return out;
}

// Singular values against Eigen, the product against A, orthonormal V, the
// order and the sign rule.
void check(const double* a, const double* u, const double* w, const double* v, std::size_t m, std::size_t n)
{
    Eigen::MatrixXd ea(m, n);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j)
            ea(i, j) = a[i * n + j];
    const Eigen::JacobiSVD<Eigen::MatrixXd> reference(ea);
    const auto& sv = reference.singularValues();
    const double largest = sv(0);
    for (std::size_t j = 0; j < n; ++j) {
        EXPECT_NEAR(w[j], sv(j), 1e-12 * largest) << m << "x" << n << " value " << j;
        if (j > 0) {
            EXPECT_GE(w[j - 1], w[j]);
        }
    }
    const double scale = ea.norm();
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k)
                sum += u[i * n + k] * w[k] * v[j * n + k];
            EXPECT_NEAR(sum, a[i * n + j], 1e-12 * scale) << m << "x" << n;
        }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < n; ++k) {
            double dot = 0.0;
            for (std::size_t r = 0; r < n; ++r)
                dot += v[r * n + j] * v[r * n + k];
            EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-12);
        }
        std::size_t negative = 0;
        for (std::size_t r = 0; r < m; ++r)
            negative += u[r * n + j] < 0.0;
        for (std::size_t r = 0; r < n; ++r)
            negative += v[r * n + j] < 0.0;
        EXPECT_LE(negative, (m + n) / 2);
    }
}

template <std::size_t M, std::size_t N>
void check_instance()
{
    for (std::size_t rank : {N, N > 2 ? N - 2 : 1}) {
        const auto a = make_matrix(M, N, rank, static_cast<std::uint32_t>(M * 100 + N * 10 + rank));
        svd<M, N> fixed(a.data());
        fixed.decompose();
        fixed.sort_singular_values();
        EXPECT_TRUE(fixed.decomposed);
        check(a.data(), fixed.U.data(), fixed.w.data(), fixed.V.data(), M, N);

        calibration::dynamic_svd dynamic;
        dynamic.assign(a.data(), M, N);
        dynamic.decompose();
        dynamic.sort_singular_values();
        for (std::size_t i = 0; i < M * N; ++i)
            ASSERT_EQ(fixed.U[i], dynamic.U.data()[i]) << M << "x" << N;
        for (std::size_t i = 0; i < N; ++i)
            ASSERT_EQ(fixed.w[i], dynamic.w[i]);
        for (std::size_t i = 0; i < N * N; ++i)
            ASSERT_EQ(fixed.V[i], dynamic.V.data()[i]);
    }
}

TEST(svd, instances_against_eigen)
{
    check_instance<12, 12>();
    check_instance<6, 5>();
    check_instance<6, 4>();
    check_instance<6, 3>();
    check_instance<4, 4>();
    check_instance<3, 3>();

    // The framework's 3 x 3 record is the same routine.
    const auto a = make_matrix(3, 3, 3, 5);
    math::svd3x3 s;
    std::copy(a.begin(), a.end(), s.u.data());
    s.decompose();
    s.sort_singular_values();
    svd<3, 3> fixed(a.data());
    fixed.decompose();
    fixed.sort_singular_values();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.u[i], fixed.U[i]);
        EXPECT_EQ(s.v[i], fixed.V[i]);
    }
}

TEST(svd, dynamic_sizes_against_eigen)
{
    for (std::size_t m : {12u, 30u, 200u})
        for (std::size_t n : {3u, 9u, 12u})
            for (std::size_t rank : {n, n - 1}) {
                const auto a = make_matrix(m, n, rank, static_cast<std::uint32_t>(m + 7 * n + rank));
                calibration::dynamic_svd d;
                d.assign(a.data(), m, n);
                d.decompose();
                d.sort_singular_values();
                check(a.data(), d.U.data(), d.w.data(), d.V.data(), m, n);
            }
}

TEST(svd, edge_cases)
{
    // diag(-3, 1, 2): w = (3, 2, 1).
    const double d[9] = {-3, 0, 0, 0, 1, 0, 0, 0, 2};
    svd<3, 3> s(d);
    s.decompose();
    s.sort_singular_values();
    EXPECT_EQ(s.w[0], 3.0);
    EXPECT_EQ(s.w[1], 2.0);
    EXPECT_EQ(s.w[2], 1.0);
    check(d, s.U.data(), s.w.data(), s.V.data(), 3, 3);

    // A zero matrix: w = 0, V = I, U with ones on its diagonal.
    const double zero[12] = {};
    svd<4, 3> z(zero);
    z.decompose();
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(z.w[j], 0.0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(z.U[i * 3 + j], i == j ? 1.0 : 0.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(z.V[i * 3 + j], i == j ? 1.0 : 0.0);
    }

    // The solve drops a zero singular value: the minimum-norm solution.
    const double rank2[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    svd<4, 4> r(rank2);
    r.decompose();
    r.sort_singular_values();
    const auto x = r.solve({1, 2, 3, 4}, 1e-8);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
    EXPECT_NEAR(x[2], 0.0, 1e-15);
    EXPECT_NEAR(x[3], 1.0, 1e-15);

    // Fewer rows than columns: padded, never read outside.
    const auto wide = make_matrix(5, 12, 5, 3);
    calibration::dynamic_svd d2;
    d2.assign(wide.data(), 5, 12);
    d2.decompose();
    d2.sort_singular_values();
    EXPECT_EQ(d2.U.rows(), 12u);
    std::vector<double> padded(wide);
    padded.resize(12 * 12, 0.0);
    check(padded.data(), d2.U.data(), d2.w.data(), d2.V.data(), 12, 12);
}

} // namespace
} // namespace kesa::vision
