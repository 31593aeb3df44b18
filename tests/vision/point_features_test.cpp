// FPFH descriptors: the sums every histogram keeps, invariance under a rigid
// motion, and what coincident points and odd normal lists do.
#include "kesa/vision/point_features.h"

#include <gtest/gtest.h>

#include <numeric>

#include "synthetic_surfaces.h"

namespace {

using kesa::math::matrix4;
using kesa::test::surface;
using kesa::vision::point_features;

double row_sum(const kesa::math::matrixn& m, std::size_t r)
{
    double sum = 0.0;
    for (std::size_t c = 0; c < m.columns(); ++c)
        sum += m(r, c);
    return sum;
}

TEST(point_features, histogram_sums_and_rigid_invariance)
{
    const auto c = kesa::test::sample_surface(surface::wavy_plane, 400, 6);
    point_features f;
    f.build(c.points, 20, c.normals);
    ASSERT_EQ(f.fpfh_.rows(), c.points.size());
    ASSERT_EQ(f.fpfh_.columns(), 33u);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        // One count per feature and neighbour, divided by the count: 3;
        // (mean of neighbours' 3 + own 3) / 6: 1.
        EXPECT_NEAR(row_sum(f.spfh_, i), 3.0, 1e-12);
        EXPECT_NEAR(row_sum(f.fpfh_, i), 1.0, 1e-12);
        EXPECT_NEAR(f.histogram_intersection(i, f.descriptor(i)), 1.0, 1e-12);
    }

    const matrix4 m = kesa::test::rigid_motion(1.0, -2.0, 0.5, 2.1, {4.0, -1.0, 2.5});
    const auto moved = kesa::test::moved(c, m);
    point_features g;
    g.build(moved.points, 20, moved.normals);
    // A feature that lands exactly on a bin edge may round either way after
    // the motion: allow a handful of rows to differ.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        double largest = 0.0;
        for (std::size_t b = 0; b < 33; ++b)
            largest = std::max(largest, std::abs(f.fpfh_(i, b) - g.fpfh_(i, b)));
        differing += largest > 1e-9;
    }
    EXPECT_LE(differing, 4u);
}

TEST(point_features, coincident_points_and_odd_normal_lists)
{
    // Two coincident points and one apart: the pair of coincident ones
    // never counts, so the third point's rows come from one neighbour each.
    const std::vector<point_features::point> points = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    const std::vector<point_features::point> up(3, point_features::point{0, 0, 1});
    point_features f;
    f.build(points, 3, up);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(row_sum(f.spfh_, i), 3.0, 1e-12);
    double f1 = 0, f2 = 0, f3 = 0;
    EXPECT_FALSE(f.pair_feature(0, 1, f1, f2, f3));
    EXPECT_TRUE(f.pair_feature(0, 2, f1, f2, f3));
    // A lone point (all neighbours on it) keeps zero rows.
    point_features lone;
    lone.build({{1, 1, 1}, {1, 1, 1}}, 2, std::vector<point_features::point>(2, {0, 0, 1}));
    EXPECT_EQ(row_sum(lone.spfh_, 0), 0.0);
    EXPECT_EQ(row_sum(lone.fpfh_, 0), 0.0);

    // A normal list of the wrong length is estimated, as an empty one is.
    const auto c = kesa::test::sample_surface(surface::box_corner, 200, 2);
    point_features odd, none;
    odd.build(c.points, 20, std::vector<point_features::point>(c.normals.begin(), c.normals.end() - 1));
    none.build(c.points, 20, {});
    EXPECT_EQ(odd.normals_, none.normals_);
    EXPECT_TRUE(std::equal(odd.fpfh_.data(), odd.fpfh_.data() + 200 * 33, none.fpfh_.data()));
    // Intersections with a histogram of another size, or past the end, are 0.
    EXPECT_EQ(none.histogram_intersection(0, std::vector<double>(32, 1.0)), 0.0);
    EXPECT_EQ(none.histogram_intersection(500, none.descriptor(0)), 0.0);
}

} // namespace
