#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/color/color_correction_data.h"
#include "kesa/color/colorspaces.h"
#include "kesa/math/kd_tree.h"
#include "kesa/math/kd_tree3.h"
#include "kesa/math/quad.h"
#include "tests/support/test_support.h"

using kesa::math::kd_tree;

namespace {

/// Checks the split invariant of every range of the tree, recursively.
void expect_split(const kd_tree& tree, std::size_t begin, std::size_t end, int axis)
{
    if (end - begin <= kesa::math::kd_tree3::leaf_size)
        return;
    const std::size_t middle = begin + (end - begin) / 2;
    const auto& p = tree.points();
    const auto& ix = tree.indices();
    const double median = p[ix[middle]][static_cast<std::size_t>(axis)];
    for (std::size_t i = begin; i < middle; ++i)
        ASSERT_LE(p[ix[i]][static_cast<std::size_t>(axis)], median);
    for (std::size_t i = middle + 1; i < end; ++i)
        ASSERT_GE(p[ix[i]][static_cast<std::size_t>(axis)], median);
    expect_split(tree, begin, middle, (axis + 1) % 3);
    expect_split(tree, middle + 1, end, (axis + 1) % 3);
}

} // namespace

TEST(quad2d, unit_square_and_checked_corners)
{
    kesa::quad2d q;
    EXPECT_EQ(q.size(), (kesa::quad2d::point{1.0, 1.0}));
    EXPECT_EQ(q.vertex(2), (kesa::quad2d::point{1.0, 1.0}));
    EXPECT_EQ(q.is_set(), 0);

    q.vertices()[3] = {4.0, 0.0};
    q.vertices()[1] = {0.0, 2.5};
    EXPECT_EQ(q.size(), (kesa::quad2d::point{4.0, 2.5}));

    kesa::test::log_capture log;
    q.vertices().resize(2);
    EXPECT_EQ(q.size(), (kesa::quad2d::point{0.0, 2.5})); // corner 3 is gone: (0, 0)
    EXPECT_EQ(log.containing("indice >= 0 && indice < static_cast< int >( vertices_.size() )").size(), 1u);
}

TEST(kd_tree, leaves_stay_unsorted_and_ranges_split_at_their_median)
{
    // Eight points: a leaf, left in their order.
    std::vector<kd_tree::point> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back({8.0 - i, 0.0, 0.0});
    const kd_tree leaf(eight);
    for (std::uint64_t i = 0; i < 8; ++i)
        EXPECT_EQ(leaf.indices()[i], i);

    // Nine points: position 4 holds the median x.
    std::vector<kd_tree::point> nine;
    for (double x : {5.0, 1.0, 9.0, 3.0, 7.0, 2.0, 8.0, 4.0, 6.0})
        nine.push_back({x, -x, 0.0});
    const kd_tree nine_tree(nine);
    EXPECT_EQ(nine_tree.points()[nine_tree.indices()[4]][0], 5.0);
    expect_split(nine_tree, 0, 9, 0);

    // A larger cloud: every range splits on its axis, and the search of the
    // tree finds what a brute-force scan finds.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-10.0, 10.0);
    std::vector<kd_tree::point> cloud;
    for (int i = 0; i < 1000; ++i)
        cloud.push_back({coord(rng), coord(rng), std::floor(coord(rng))}); // ties on z
    const kd_tree tree(cloud);
    expect_split(tree, 0, cloud.size(), 0);
    for (int q = 0; q < 50; ++q) {
        const kd_tree::point query{coord(rng), coord(rng), coord(rng)};
        std::size_t best = tree.indices().size();
        double best_d2 = std::numeric_limits<double>::max();
        kesa::math::kd_tree3::find_nearest(tree.points(), tree.indices(), query, 0, tree.indices().size(), 0, best,
                                           best_d2);
        double brute = std::numeric_limits<double>::max();
        for (const auto& p : cloud) {
            const double dx = p[0] - query[0], dy = p[1] - query[1], dz = p[2] - query[2];
            brute = std::min(brute, dx * dx + dy * dy + dz * dz);
        }
        EXPECT_EQ(best_d2, brute);
    }
}

TEST(kd_tree, radius_search_is_strict_and_matches_a_scan)
{
    // A point exactly on the radius is not returned; a small tree tests every point.
    const kd_tree small({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.5, 0.0, 0.0}});
    std::vector<std::uint64_t> found;
    small.radius_search({0.0, 0.0, 0.0}, 1.0, found);
    EXPECT_EQ(found, (std::vector<std::uint64_t>{0, 2}));

    // Duplicates on the split axis and queries on split points: the tree
    // returns the same set as a brute-force scan.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-6, 6);
    std::vector<kd_tree::point> cloud;
    for (int i = 0; i < 700; ++i)
        cloud.push_back({double(coord(rng)), double(coord(rng)) * 0.5, double(coord(rng))});
    const kd_tree tree(cloud);
    for (int q = 0; q < 60; ++q) {
        const kd_tree::point query = q % 2 ? cloud[static_cast<std::size_t>(q) * 7]
                                           : kd_tree::point{coord(rng) * 0.9, coord(rng) * 0.3, coord(rng) * 1.1};
        const double r2 = 0.5 + q % 5;
        std::vector<std::uint64_t> got;
        tree.radius_search(query, r2, got);
        std::sort(got.begin(), got.end());
        std::vector<std::uint64_t> want;
        for (std::uint64_t i = 0; i < cloud.size(); ++i) {
            const auto& p = cloud[i];
            const double dx = p[0] - query[0], dy = p[1] - query[1], dz = p[2] - query[2];
            if (dx * dx + dy * dy + dz * dz < r2)
                want.push_back(i);
        }
        ASSERT_EQ(got, want) << "query " << q;
    }
}

TEST(kd_tree, nearest_and_k_nearest_match_a_scan)
{
    // In a leaf the points are met in list order, so ties keep the lower index.
    const kd_tree leaf({{1.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}});
    EXPECT_EQ(leaf.k_nearest({0.0, 0.0, 0.0}, 3), (std::vector<std::uint64_t>{2, 0, 1}));
    EXPECT_EQ(leaf.k_nearest({0.0, 0.0, 0.0}, 5).size(), 3u);
    EXPECT_TRUE(leaf.k_nearest({0.0, 0.0, 0.0}, 0).empty());
    EXPECT_EQ(leaf.nearest({0.0, 2.0, 0.0}, 1.7976931348623157e308), 2u);
    EXPECT_EQ(leaf.nearest({0.0, 2.0, 0.0}, 4.0), 3u); // exactly on the radius: not found
    const kd_tree empty(std::vector<kd_tree::point>{});
    EXPECT_EQ(empty.nearest({0.0, 0.0, 0.0}, 1.0), 0u);
    EXPECT_TRUE(empty.k_nearest({0.0, 0.0, 0.0}, 4).empty());

    // Many equal coordinates: the distances found are those of a scan.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> coord(-5, 5);
    std::vector<kd_tree::point> cloud;
    for (int i = 0; i < 900; ++i)
        cloud.push_back({double(coord(rng)), double(coord(rng)) * 0.7, double(coord(rng)) * 1.3});
    const kd_tree tree(cloud);
    auto d2 = [&cloud](std::uint64_t i, const kd_tree::point& q) {
        const auto& p = cloud[i];
        const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        return dx * dx + dy * dy + dz * dz;
    };
    for (int q = 0; q < 80; ++q) {
        const kd_tree::point query = q % 2 ? cloud[static_cast<std::size_t>(q) * 11]
                                           : kd_tree::point{coord(rng) * 0.9, coord(rng) * 0.4, coord(rng) * 1.1};
        std::vector<double> all;
        for (std::uint64_t i = 0; i < cloud.size(); ++i)
            all.push_back(d2(i, query));
        std::sort(all.begin(), all.end());
        const std::size_t k = 1 + static_cast<std::size_t>(q % 25);
        const auto got = tree.k_nearest(query, k);
        ASSERT_EQ(got.size(), k);
        std::vector<std::uint64_t> distinct(got);
        std::sort(distinct.begin(), distinct.end());
        EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (std::size_t i = 0; i < k; ++i)
            ASSERT_EQ(d2(got[i], query), all[i]) << "query " << q << " rank " << i;
        const std::uint64_t near = tree.nearest(query, 1.7976931348623157e308);
        EXPECT_EQ(d2(near, query), all[0]);
        EXPECT_EQ(tree.nearest(query, all[0]), cloud.size()); // strictly below
    }
}

TEST(kd_tree, plane_form_nearest_matches_a_scan)
{
    using kesa::math::kd_tree_2d;
    const kd_tree_2d empty(std::vector<kd_tree_2d::point>{});
    EXPECT_EQ(empty.nearest({0.0, 0.0}, 1.0), 0u);
    // Axes alternate x, y from x at the root.
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> coord(-8, 8);
    std::vector<kd_tree_2d::point> cloud;
    for (int i = 0; i < 600; ++i)
        cloud.push_back({double(coord(rng)) * 0.5, double(coord(rng))});
    const kd_tree_2d tree(cloud);
    const std::size_t middle = cloud.size() / 2;
    for (std::size_t i = 0; i < middle; ++i)
        EXPECT_LE(cloud[tree.indices()[i]][0], cloud[tree.indices()[middle]][0]);
    for (int q = 0; q < 80; ++q) {
        const kd_tree_2d::point query{coord(rng) * 0.45, coord(rng) * 1.1};
        double best = std::numeric_limits<double>::max();
        for (const auto& p : cloud)
            best = std::min(best, (p[0] - query[0]) * (p[0] - query[0]) + (p[1] - query[1]) * (p[1] - query[1]));
        const std::uint64_t got = tree.nearest(query, std::numeric_limits<double>::max());
        ASSERT_LT(got, cloud.size());
        const auto& p = cloud[got];
        EXPECT_EQ((p[0] - query[0]) * (p[0] - query[0]) + (p[1] - query[1]) * (p[1] - query[1]), best);
        EXPECT_EQ(tree.nearest(query, best), cloud.size()); // strictly below the radius
    }
}

TEST(colour_helpers, chromaticity_lists)
{
    const kesa::chromaticities c =
        kesa::make_chromaticities({0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f});
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[2], (kesa::chromaticity{0.5f, 0.6f}));
    EXPECT_EQ(kesa::default_chromaticities(),
              kesa::make_chromaticities({0.64f, 0.33f}, {0.30f, 0.60f}, {0.15f, 0.06f}, {0.3127f, 0.3290f}));

    kesa::test::log_capture log;
    EXPECT_EQ(kesa::color_correction::primaries_chromaticities(12), kesa::chromaticities(4));
    EXPECT_EQ(kesa::color_correction::primaries_chromaticities(10), kesa::color_correction::primaries_chromaticities(8));
    const auto reports = log.containing("( P >= primaries::begin && P < primaries::end )");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("Unknown primaries"), std::string::npos);
}

TEST(colour_helpers, new_curves_are_the_identity_and_looks_copy_whole)
{
    kesa::curve_points identity;
    EXPECT_TRUE(identity.is_identity());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(identity.table().at(0, 0, c), 0.0f);
        EXPECT_EQ(identity.table().at(255, 0, c), 1.0f);
        EXPECT_NEAR(identity.table().at(100, 0, c), 100.0f / 255.0f, 1e-6f);
    }

    kesa::color_correction_data look(0);
    look.name = "Look #3";
    look.gain_g = 1.5;
    look.invert_b = true;
    look.id = 3;
    look.curve.ctrl_pts[0] = {{0.0, 0.0}, {0.5, 0.7}, {1.0, 1.0}};
    look.curve.update();
    EXPECT_FALSE(look.curve.is_identity());
    EXPECT_EQ(look.curve.table().at(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(look.curve.table().at(255, 0, 0), 1.0f);
    EXPECT_GT(look.curve.table().at(128, 0, 0), 0.65f); // lifted midtones
    EXPECT_NEAR(look.curve.table().at(128, 0, 3), 128.0f / 255.0f, 1e-6f); // master untouched

    look.curve.ctrl_pts[1].clear(); // too few points: back to the identity pair
    look.curve.update();
    EXPECT_EQ(look.curve.ctrl_pts[1].size(), 2u);

    const kesa::color_correction_data copy = look;
    EXPECT_EQ(copy.name, "Look #3");
    EXPECT_EQ(copy.gain_g, 1.5);
    EXPECT_TRUE(copy.invert_b);
    EXPECT_EQ(copy.id, 3);
    EXPECT_EQ(copy.curve.ctrl_pts[0], look.curve.ctrl_pts[0]);
    ASSERT_NE(copy.curve.table().data(), look.curve.table().data());
    EXPECT_EQ(copy.curve.table().at(128, 0, 0), look.curve.table().at(128, 0, 0));
    EXPECT_FALSE(copy.curve.is_identity());
}
