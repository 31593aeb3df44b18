// Triangulation from correspondence maps against the true points of seeded
// scenes, with its filters and a cancel part way.
#include <cmath>

#include <gtest/gtest.h>

#include "kesa/calibration/map_triangulation.h"
#include "synthetic_scene.h"

namespace kesa::calibration {
namespace {

double largest_distance(const point_map& found, const point_map& truth)
{
    double worst = 0.0;
    for (const auto& [id, x] : found) {
        const vec3& t = truth.at(id);
        worst = std::max(worst, std::hypot(x[0] - t[0], x[1] - t[1], x[2] - t[2]));
    }
    return worst;
}

TEST(map_triangulation, view_pairs_order)
{
    std::map<std::uint64_t, int> one{{5, 0}};
    EXPECT_TRUE(view_pairs(one).empty());
    std::map<std::uint64_t, int> three{{3, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(view_pairs(three), (std::vector<view_pair>{{1, 2}, {1, 3}, {2, 3}}));
    std::map<std::uint64_t, int> big{{~std::uint64_t{0}, 0}, {0, 0}};
    EXPECT_EQ(view_pairs(big), (std::vector<view_pair>{{0, ~std::uint64_t{0}}}));
}

TEST(map_triangulation, recovers_the_true_points)
{
    struct row {
        const char* name;
        double noise;
        bool optimize;
        double tolerance;
    };
    const row rows[] = {{"exact", 0.0, false, 1e-9}, {"exact, refined", 0.0, true, 1e-6},
                        {"noisy, refined", 5e-4, true, 0.02}};
    for (const row& r : rows) {
        const test::scene s = test::make_scene(3, 60, r.noise, 2);
        map_triangulation_options o;
        o.optimize = r.optimize;
        std::vector<double> fractions;
        o.progress = [&fractions](double f) { fractions.push_back(f); };
        const point_map found = triangulate_from_maps(o, s.models, s.observations.pixels);
        EXPECT_EQ(found.size(), 60u) << r.name;
        EXPECT_LT(largest_distance(found, s.points), r.tolerance) << r.name;
        EXPECT_EQ(fractions, (std::vector<double>{0.5 / 3, 1.0 / 3, 0.5})) << r.name;
    }
    // Refinement lowers the reprojection error of noisy points.
    const test::scene s = test::make_scene(3, 60, 1e-3, 3);
    map_triangulation_options o;
    o.optimize = false;
    const point_map raw = triangulate_from_maps(o, s.models, s.observations.pixels);
    o.optimize = true;
    const point_map refined = triangulate_from_maps(o, s.models, s.observations.pixels);
    EXPECT_LT(test::mean_error(s.models, refined, s.observations), test::mean_error(s.models, raw, s.observations));
}

TEST(map_triangulation, filters)
{
    const test::scene s = test::make_scene(3, 60, 0.0, 4);
    auto two_views = s.models;
    two_views.erase(12);
    struct row {
        const char* name;
        const model_map* models;
        map_triangulation_options options;
        std::size_t expected;
    };
    map_triangulation_options three_views;
    three_views.min_views = 3;
    map_triangulation_options wide_angle;
    wide_angle.min_angle = 85.0; // no two rays of this scene are that far apart
    map_triangulation_options box;
    box.use_bbox = true;
    box.bbox_min = vec3{0.0, -10, -10};
    box.bbox_max = vec3{10, 10, 10};
    map_triangulation_options shifted_box = box;
    shifted_box.bbox_transform(0, 3) = 2.0; // box x = x + 2, inside for every point
    map_triangulation_options near;
    near.max_distance = 1.0;
    std::size_t positive_x = 0;
    for (const auto& [id, x] : s.points)
        positive_x += x[0] >= 0.0;
    const row rows[] = {
        {"three views", &s.models, three_views, 60},   {"two views, min 3", &two_views, three_views, 0},
        {"angle 85", &s.models, wide_angle, 0},     {"angle 0", &s.models, {}, 60},
        {"box x >= 0", &s.models, box, positive_x},    {"shifted box", &s.models, shifted_box, 60},
        {"too near", &s.models, near, 0},
    };
    for (const row& r : rows) {
        map_triangulation_options o = r.options;
        o.optimize = false;
        EXPECT_EQ(triangulate_from_maps(o, *r.models, s.observations.pixels).size(), r.expected) << r.name;
    }
    // The outer pair stands about 57 degrees apart, the inner one about 29:
    // a 32 degree limit keeps every ray pair of the first, some of the second.
    map_triangulation_options o;
    o.min_angle = 32.0;
    o.optimize = false;
    const std::size_t inner = triangulate_camera_pair(o, s.observations.pixels.at(10), s.observations.pixels.at(11),
                                                      s.models.at(10), s.models.at(11))
                                  .size();
    EXPECT_LT(inner, 60u);
    EXPECT_EQ(triangulate_camera_pair(o, s.observations.pixels.at(10), s.observations.pixels.at(12),
                                      s.models.at(10), s.models.at(12))
                  .size(),
              60u);
    // No models: empty, no progress call.
    bool called = false;
    o.progress = [&called](double) { called = true; };
    EXPECT_TRUE(triangulate_from_maps(o, {}, s.observations.pixels).empty());
    EXPECT_FALSE(called);
}

TEST(map_triangulation, cancel_part_way_gives_nothing)
{
    const test::scene s = test::make_scene(4, 30, 0.0, 5);
    map_triangulation_options o;
    int asked = 0;
    int pairs_done = 0;
    o.cancelled = [&asked] { return ++asked > 2; };
    o.progress = [&pairs_done](double) { ++pairs_done; };
    EXPECT_TRUE(triangulate_from_maps(o, s.models, s.observations.pixels).empty());
    EXPECT_EQ(pairs_done, 2); // the other four pairs skipped
}

} // namespace
} // namespace kesa::calibration
