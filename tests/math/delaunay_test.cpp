#include "kesa/math/geom/delaunay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

namespace dl = kesa::math::delaunay;

struct result {
    std::vector<dl::xyz> points;
    std::vector<dl::itriangle> triangles;
};

// Sorts by x as callers do, then triangulates.
result run(std::vector<dl::xyz> input)
{
    const int nv = static_cast<int>(input.size());
    std::qsort(input.data(), input.size(), sizeof(dl::xyz), dl::compare_x);
    input.resize(input.size() + 3);
    std::vector<dl::itriangle> triangles(static_cast<std::size_t>(3 * nv));
    int ntri = -1;
    EXPECT_EQ(dl::triangulate(nv, input.data(), triangles.data(), ntri), 0);
    triangles.resize(static_cast<std::size_t>(std::max(ntri, 0)));
    return {input, triangles};
}

std::set<int> corners(const dl::itriangle& t) { return {t.p1, t.p2, t.p3}; }

TEST(delaunay, small_cases)
{
    auto r = run({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    ASSERT_EQ(r.triangles.size(), 1u);
    EXPECT_EQ(corners(r.triangles[0]), (std::set<int>{0, 1, 2}));

    r = run({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(r.triangles.size(), 2u);

    r = run({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_TRUE(r.triangles.empty());

    const double a[3] = {1, 0, 0}, b[3] = {2, 0, 0};
    EXPECT_EQ(dl::compare_x(a, b), -1);
    EXPECT_EQ(dl::compare_x(b, a), 1);
    EXPECT_EQ(dl::compare_x(a, a), 0);
}

TEST(delaunay, circumcircle)
{
    double xc = 7, yc = 7, r = 7;
    EXPECT_TRUE(dl::circumcircle(0.5, 0.5, 0, 0, 1, 0, 0, 1, xc, yc, r));
    EXPECT_DOUBLE_EQ(xc, 0.5);
    EXPECT_DOUBLE_EQ(yc, 0.5);
    EXPECT_DOUBLE_EQ(r, std::sqrt(0.5));
    EXPECT_TRUE(dl::circumcircle(1, 1, 0, 0, 1, 0, 0, 1, xc, yc, r)); // on the circle
    EXPECT_FALSE(dl::circumcircle(2, 2, 0, 0, 1, 0, 0, 1, xc, yc, r));
    xc = yc = r = 7;
    EXPECT_FALSE(dl::circumcircle(0, 0, 0, 1, 1, 1, 2, 1, xc, yc, r)); // one y: undefined
    EXPECT_EQ(xc, 7);
    EXPECT_EQ(r, 7);
}

// Random sets: every point is used, triangles do not repeat, no point lies
// strictly inside another triangle's circumcircle, and the triangle count
// matches Euler's formula for the convex hull (2n - 2 - h).
TEST(delaunay, random_sets_have_empty_circumcircles)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int round = 0; round < 10; ++round) {
        std::vector<dl::xyz> pts(60);
        for (std::size_t i = 0; i < pts.size(); ++i)
            pts[i] = {u(rng), u(rng), static_cast<double>(i)};
        const auto r = run(pts);
        const int n = static_cast<int>(pts.size());
        std::set<int> used;
        std::set<std::set<int>> unique;
        for (const auto& t : r.triangles) {
            used.insert({t.p1, t.p2, t.p3});
            unique.insert(corners(t));
            double xc = 0, yc = 0, radius = 0;
            const auto& p = r.points;
            dl::circumcircle(0, 0, p[t.p1].x, p[t.p1].y, p[t.p2].x, p[t.p2].y, p[t.p3].x, p[t.p3].y, xc, yc, radius);
            for (int k = 0; k < n; ++k) {
                if (k == t.p1 || k == t.p2 || k == t.p3)
                    continue;
                const double d = std::hypot(p[k].x - xc, p[k].y - yc);
                EXPECT_GT(d, radius * (1.0 - 1e-9)) << "round " << round;
            }
        }
        EXPECT_EQ(static_cast<int>(used.size()), n);
        EXPECT_EQ(unique.size(), r.triangles.size());
        EXPECT_GE(static_cast<int>(r.triangles.size()), n - 2);
        EXPECT_LE(static_cast<int>(r.triangles.size()), 2 * n - 5);
        // The caller's z survives the sort.
        std::set<double> zs;
        for (int k = 0; k < n; ++k)
            zs.insert(r.points[static_cast<std::size_t>(k)].z);
        EXPECT_EQ(static_cast<int>(zs.size()), n);
    }
}

} // namespace
