#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/math/color_space_matrices.h"
#include "kesa/math/kd_tree3.h"
#include "kesa/math/matrix.h"
#include "kesa/math/svd3x3.h"

using namespace kesa::math;

namespace {

template <std::size_t R, std::size_t C, class T>
matrix<R, C, T> from(std::initializer_list<T> values)
{
    matrix<R, C, T> m = matrix<R, C, T>::zero();
    std::size_t i = 0;
    for (T v : values)
        m[i++] = v;
    return m;
}

template <std::size_t R, std::size_t C, class T>
void expect_near(const matrix<R, C, T>& a, const matrix<R, C, T>& b, double tolerance)
{
    for (std::size_t i = 0; i < R * C; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

template <std::size_t R, std::size_t C, class T>
matrix<R, C, T> random_matrix(std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    matrix<R, C, T> m;
    for (std::size_t i = 0; i < R * C; ++i)
        m[i] = static_cast<T>(d(rng));
    return m;
}

matrix3 transpose(const matrix3& m)
{
    matrix3 t;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            t(r, c) = m(c, r);
    return t;
}

} // namespace

TEST(matrix, products)
{
    const auto a = from<3, 3, double>({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const auto b = from<3, 4, double>({1, 0, 2, 1, 0, 1, 0, 2, 3, 1, 1, 3});
    EXPECT_EQ(multiply(a, b), (from<3, 4, double>({10, 5, 5, 14, 22, 11, 14, 32, 37, 18, 24, 53})));

    // Output aliasing an input, and the larger shapes against a plain loop.
    std::mt19937 rng(7);
    auto c = random_matrix<3, 3, double>(rng);
    const auto c0 = c;
    multiply(c, a, c);
    EXPECT_EQ(c, multiply(c0, a));
    const auto m34 = random_matrix<3, 4, double>(rng);
    const auto m44 = random_matrix<4, 4, double>(rng);
    const auto p = multiply(m34, m44);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t col = 0; col < 4; ++col) {
            double s = 0;
            for (std::size_t k = 0; k < 4; ++k)
                s += m34(r, k) * m44(k, col);
            EXPECT_EQ(p(r, col), s);
        }
    const auto n9 = random_matrix<9, 9, double>(rng);
    expect_near(multiply(n9, matrix<9, 9, double>()), n9, 0.0);

    // Affine composition: [I | t1][I | t2] = [I | t1 + t2]; with rotations
    // the translation is A1 t2 + t1.
    matrix3x4 t1, t2;
    t1(0, 3) = 1;
    t1(1, 3) = 2;
    t2(0, 3) = 10;
    t2(2, 3) = -3;
    matrix3x4 sum;
    sum(0, 3) = 11;
    sum(1, 3) = 2;
    sum(2, 3) = -3;
    EXPECT_EQ(matrix3x4::multiply(t1, t2), sum);
    const auto r1 = from<3, 4, double>({0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7});
    EXPECT_EQ(matrix3x4::multiply(r1, t2), (from<3, 4, double>({0, -1, 0, 5, 1, 0, 0, 16, 0, 0, 1, 4})));

    EXPECT_EQ(matrix_product_3x4_3x3(r1, a), (from<3, 4, double>({-4, -5, -6, 5, 1, 2, 3, 6, 7, 8, 10, 7})));

    auto neg = r1;
    neg.negate();
    EXPECT_EQ(neg, (from<3, 4, double>({0, 1, 0, -5, -1, 0, 0, -6, 0, 0, -1, -7})));
    EXPECT_EQ(matrix4(), (from<4, 4, double>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
    EXPECT_EQ(matrix3x4(), (from<3, 4, double>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})));
}

TEST(matrix, inverses)
{
    std::mt19937 rng(11);
    for (int n = 0; n < 20; ++n) {
        const auto a3 = random_matrix<3, 3, double>(rng);
        expect_near(multiply(a3, a3.inverse()), matrix3(), 1e-9);
        const auto a3f = random_matrix<3, 3, float>(rng);
        if (std::abs(a3f(0, 0)) > 0.1f) // avoid near-singular single-precision draws
            expect_near(multiply(a3f.inverse(), a3f), matrix3f(), 1e-3);
        const auto a4 = random_matrix<4, 4, double>(rng);
        expect_near(multiply(a4, a4.inverse()), matrix4(), 1e-9);
        const auto t = random_matrix<3, 4, double>(rng);
        expect_near(matrix3x4::multiply(t, t.inverse()), matrix3x4(), 1e-9);
    }
    EXPECT_EQ(matrix3().inverse(), matrix3());
    EXPECT_EQ(matrix4().inverse(), matrix4());

    // Exactly singular: all zeros. Not a number: not numbers.
    EXPECT_EQ((from<3, 3, double>({1, 2, 3, 2, 4, 6, 0, 1, 1}).inverse()), matrix3::zero());
    EXPECT_EQ((from<3, 3, float>({0, 0, 0, 1, 2, 3, 4, 5, 6}).inverse()), matrix3f::zero());
    EXPECT_EQ((from<4, 4, double>({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 1, 0}).inverse()), matrix4::zero());
    EXPECT_EQ((from<3, 4, double>({1, 1, 0, 5, 1, 1, 0, 6, 0, 0, 1, 7}).inverse()), matrix3x4::zero());
    auto with_nan = matrix3();
    with_nan(1, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(with_nan.inverse()(0, 0)));

    // Projection divides by w.
    auto proj = matrix4();
    proj(3, 2) = 0.5; // w = 0.5 z + 1
    proj(0, 3) = 1.0;
    const auto q = proj.project_point(vector<3, double>{1.0, 2.0, 2.0});
    EXPECT_EQ(q, (vector<3, double>{1.0, 1.0, 1.0}));
}

TEST(matrix, svd_ordering)
{
    svd3x3 s;
    s.u = from<3, 3, double>({1, 2, 3, 4, 5, 6, 7, 8, 9});
    s.v = from<3, 3, double>({-1, -2, -3, -4, -5, -6, -7, -8, -9});
    s.w = vector<3, double>{1.0, 3.0, 2.0};
    s.sort_singular_values();
    EXPECT_EQ(s.w, (vector<3, double>{3.0, 2.0, 1.0}));
    EXPECT_EQ(s.u, (from<3, 3, double>({2, 3, 1, 5, 6, 4, 8, 9, 7})));
    EXPECT_EQ(s.v, (from<3, 3, double>({-2, -3, -1, -5, -6, -4, -8, -9, -7})));

    // Four of six entries negative: the pair is negated; three: kept. Equal
    // values keep their order.
    svd3x3 t;
    t.u = from<3, 3, double>({-1, 1, 0, -1, 1, 0, 1, 1, 0});
    t.v = from<3, 3, double>({-1, -1, 0, -1, 1, 0, 1, 1, 0});
    t.w = vector<3, double>{2.0, 2.0, 1.0};
    const auto w = from<3, 3, double>({2, 0, 0, 0, 2, 0, 0, 0, 1});
    const auto before = multiply(multiply(t.u, w), transpose(t.v));
    t.sort_singular_values();
    EXPECT_EQ(t.u, (from<3, 3, double>({1, 1, 0, 1, 1, 0, -1, 1, 0})));
    EXPECT_EQ(t.v, (from<3, 3, double>({1, -1, 0, 1, 1, 0, -1, 1, 0})));
    EXPECT_EQ(multiply(multiply(t.u, w), transpose(t.v)), before);
}

namespace {

// The median-partitioned index order the search expects.
void build(std::vector<vector<3, double>>& points, std::vector<std::uint64_t>& idx, std::size_t b, std::size_t e,
           int axis)
{
    if (e - b <= kd_tree3::leaf_size)
        return;
    const std::size_t m = b + (e - b) / 2;
    std::nth_element(idx.begin() + b, idx.begin() + m, idx.begin() + e,
                     [&](auto x, auto y) { return points[x][axis] < points[y][axis]; });
    build(points, idx, b, m, (axis + 1) % 3);
    build(points, idx, m + 1, e, (axis + 1) % 3);
}

} // namespace

TEST(matrix, kd_tree_nearest_point)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-10.0, 10.0);
    for (const std::size_t n : {1u, 8u, 9u, 1000u}) {
        std::vector<vector<3, double>> points(n);
        for (auto& p : points)
            p = vector<3, double>{d(rng), d(rng), d(rng)};
        std::vector<std::uint64_t> idx(n);
        std::iota(idx.begin(), idx.end(), 0);
        build(points, idx, 0, n, 0);

        for (int q = 0; q < 200; ++q) {
            const vector<3, double> query{d(rng), d(rng), d(rng)};
            double brute = std::numeric_limits<double>::max();
            for (const auto& p : points)
                brute = std::min(brute, (p[0] - query[0]) * (p[0] - query[0]) + (p[1] - query[1]) * (p[1] - query[1]) +
                                            (p[2] - query[2]) * (p[2] - query[2]));
            std::size_t best = idx.size();
            double best_d2 = std::numeric_limits<double>::max();
            kd_tree3::find_nearest(points, idx, query, 0, idx.size(), 0, best, best_d2);
            ASSERT_LT(best, idx.size());
            EXPECT_EQ(best_d2, brute) << n;

            // A limit below every distance finds nothing.
            std::size_t none = idx.size();
            double limit = brute * 0.5;
            kd_tree3::find_nearest(points, idx, query, 0, idx.size(), 0, none, limit);
            EXPECT_EQ(none, idx.size());
        }
        // A stored point is found at distance 0.
        std::size_t best = idx.size();
        double best_d2 = std::numeric_limits<double>::max();
        kd_tree3::find_nearest(points, idx, points[n / 3], 0, idx.size(), 0, best, best_d2);
        EXPECT_EQ(best_d2, 0.0);
        EXPECT_EQ(points[idx[best]], points[n / 3]);
    }
}

TEST(matrix, color_space_matrices)
{
    const auto& table = color_space_table();
    ASSERT_EQ(table.size(), 9u);
    for (const auto& entry : table) {
        expect_near(multiply(entry.rgb_to_xyz, entry.xyz_to_rgb), matrix3f(), 2e-5);
        EXPECT_EQ(find_color_space_matrices(entry.name), &entry);
    }
    const auto* rec709 = find_color_space_matrices("Rec-709");
    ASSERT_NE(rec709, nullptr);
    EXPECT_FLOAT_EQ(rec709->rgb_to_xyz(1, 1), 0.71516f);
    // D65 white through BT.709: Y of RGB (1, 1, 1) is 1.
    EXPECT_NEAR(rec709->rgb_to_xyz(1, 0) + rec709->rgb_to_xyz(1, 1) + rec709->rgb_to_xyz(1, 2), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(find_color_space_matrices("AdobeRGB")->xyz_to_rgb(0, 0), 2.04159f);
    EXPECT_EQ(find_color_space_matrices("sRGB-ish"), nullptr);
}
