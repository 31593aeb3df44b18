#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/gaussian_dots.h"
#include "kesa/calibration/shift_refinement.h"
#include "kesa/structured_light/structured_light.h"
#include "tests/support/test_support.h"

using namespace kesa;
using namespace kesa::calibration;

namespace {

/// A dot-grid sequence of `grid` x `grid` targets with the identity table.
structured_light dot_grid(std::int32_t grid)
{
    structured_light sl;
    sl.sl_pattern_mode = 5;
    sl.code_resolution = grid * grid;
    sl.code_ = std::make_shared<sl_code>();
    sl.code_->resolution_ = grid * grid;
    sl.code_->max_iteration_ = 4;
    for (std::int32_t i = 0; i < grid * grid; ++i)
        sl.target_ids.push_back(i);
    return sl;
}

/// A blank code map.
picture_float3 blank(std::int32_t width, std::int32_t height)
{
    picture_float3 map(width, height);
    std::fill(map.data(), map.data() + map.data_size(), 0.0f);
    return map;
}

/// Paints a square blob of `size` pixels at (c, r) decoding to code `code`
/// with contrast `z` (`x` replaces the code position when given).
void blob(picture_float3& map, std::int32_t c, std::int32_t r, std::int32_t size, std::int32_t code, float z,
          const structured_light& sl, float x = -1.0f)
{
    for (std::int32_t dr = 0; dr < size; ++dr) {
        for (std::int32_t dc = 0; dc < size; ++dc) {
            float* px = map.data() + static_cast<std::size_t>(r + dr) * map.line_size() + 3 * (c + dc);
            px[0] = x >= 0.0f ? x : (code + 0.5f) / sl.code_resolution;
            px[1] = 0.5f / sl.code_resolution;
            px[2] = z;
        }
    }
}

struct run_result {
    dot_correspondences dots;
    std::string out;
};

run_result run(const dot_analysis_options& options, const picture_float3& map, const structured_light& sl)
{
    testing::internal::CaptureStdout();
    run_result r{analyse_gaussian_dots(options, map, sl), {}};
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

dot_analysis_options plain_options()
{
    dot_analysis_options o;
    o.weight_cut = 0.0;
    o.min_roundness = 0.0;
    o.min_relative_weight = 0.0;
    return o;
}

} // namespace

TEST(gaussian_dots, sample_counts_ids_and_duplicates)
{
    const structured_light sl = dot_grid(4);
    picture_float3 map = blank(40, 30);
    blob(map, 3, 3, 3, 1, 0.8f, sl);   // 9 samples: kept with min_samples 9
    blob(map, 12, 3, 2, 2, 0.8f, sl);  // 4 samples: dropped
    blob(map, 20, 3, 3, 5, 0.5f, sl);  // id 5, lighter
    blob(map, 20, 12, 3, 5, 0.9f, sl); // id 5, heavier: stays
    blob(map, 3, 12, 3, 6, 0.8f, sl);
    blob(map, 3, 12, 1, 0, 0.8f, sl, 99.0f); // first pixel outside the table: adopts id 6
    dot_analysis_options o = plain_options();
    o.min_samples = 9;
    const run_result r = run(o, map, sl);
    EXPECT_EQ(r.out.find("Round ratio filtered"), std::string::npos); // no roundness step
    ASSERT_EQ(r.dots.points_by_id.size(), 3u);
    EXPECT_TRUE(r.dots.points_by_id.count(1));
    EXPECT_FALSE(r.dots.points_by_id.count(2));
    EXPECT_TRUE(r.dots.points_by_id.count(6));
    const dot_correspondence& five = r.dots.points_by_id.at(5);
    EXPECT_DOUBLE_EQ(five.camera[1], (13.0 + 0.5) / 30.0);
    EXPECT_NEAR(five.weight, 9.0, 1e-5); // contrasts scaled by the largest (0.9)
    // Odd rows are shifted by half a cell: id 4 (column 0, row 1) and id 5.
    EXPECT_DOUBLE_EQ(five.projector[0], (1 + 0.5 + 0.5) / 5.0);
    EXPECT_DOUBLE_EQ(five.projector[1], 1.5 / 5.0);
    EXPECT_DOUBLE_EQ(r.dots.points_by_id.at(6).camera[0], (4.0 + 0.5) / 40.0);
    EXPECT_EQ(r.dots.code_map.width(), 40);
}

TEST(gaussian_dots, bad_points_and_ids_of_bad_code_values)
{
    const structured_light sl = dot_grid(4);
    picture_float3 map = blank(20, 20);
    // A column of samples exactly on column 0: centroid x is 0, not inside.
    blob(map, 0, 5, 1, 3, 0.8f, sl);
    blob(map, 0, 6, 1, 3, 0.8f, sl);
    const run_result r = run(plain_options(), map, sl);
    EXPECT_TRUE(r.dots.points.empty());
    EXPECT_NE(r.out.find("Bad Point : 0 5.5  | 0.7 0.1\n"), std::string::npos) << r.out;

    const std::vector<std::int32_t> table = {7, 8, 9};
    EXPECT_EQ(target_id(1.5f / 3.0f, 3, table), 8);
    EXPECT_EQ(target_id(std::numeric_limits<float>::quiet_NaN(), 3, table), -1);
    EXPECT_EQ(target_id(std::numeric_limits<float>::infinity(), 3, table), -1);
    EXPECT_EQ(target_id(1e30f, 3, table), -1);
    EXPECT_EQ(target_id(-0.5f, 3, table), -1);
    EXPECT_EQ(target_id(1.0f, 3, table), -1);
}

TEST(gaussian_dots, neighbour_consistency_needs_half_of_the_nearest)
{
    // A 5 x 5 grid of targets laid out as on the projector, and one target
    // whose id belongs far away in the grid.
    const structured_light sl = dot_grid(5);
    picture_float3 map = blank(80, 80);
    for (std::int32_t row = 0; row < 5; ++row) {
        for (std::int32_t column = 0; column < 5; ++column) {
            const std::int32_t id = row == 2 && column == 2 ? 24 : row * 5 + column;
            if (id == 24 && !(row == 2 && column == 2))
                continue;
            blob(map, 5 + column * 14, 5 + row * 14, 3, id, 0.8f, sl);
        }
    }
    dot_analysis_options o = plain_options();
    o.neighbour_radius = 1; // K = 10: at least 5 consistent among the 10 nearest
    const run_result r = run(o, map, sl);
    EXPECT_FALSE(r.dots.points_by_id.count(24));
    EXPECT_TRUE(r.dots.points_by_id.count(7));
    EXPECT_NE(r.out.find("Points post-filtering : "), std::string::npos);
}

TEST(point_index, nearest_matches_a_scan)
{
    std::vector<point_index::point> points;
    for (int i = 0; i < 200; ++i)
        points.push_back({std::fmod(i * 7.31, 13.0), std::fmod(i * 3.17, 11.0)});
    points.push_back(points[10]); // a duplicate: the one found first stays ahead
    const point_index index(points);
    for (int q = 0; q < 30; ++q) {
        const point_index::point query{q * 0.43, 10.0 - q * 0.31};
        const auto got = index.nearest(query, 10);
        ASSERT_EQ(got.size(), 10u);
        std::vector<double> d2;
        for (const auto& p : points)
            d2.push_back((p[0] - query[0]) * (p[0] - query[0]) + (p[1] - query[1]) * (p[1] - query[1]));
        std::vector<double> sorted = d2;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(d2[got[i]], sorted[i]);
    }
    EXPECT_EQ(point_index({{0.0, 0.0}, {1.0, 1.0}}).nearest({0.0, 0.0}, 5).size(), 2u);
}

TEST(structured_light, frame_counts_and_shift_count)
{
    structured_light sl;
    sl.code_ = std::make_shared<sl_code>();
    sl.code_->resolution_ = 64;
    sl.code_->max_iteration_ = 6;
    sl.projector_resolution = 1920;
    sl.horizontal_vertical = true;
    EXPECT_EQ(sl.shift_count(), 60); // 2 x round(30)
    struct row {
        std::int32_t mode, pattern_count, frames, white;
    };
    for (const row r : {row{0, 6, 15, 13}, row{1, 66, 134, 132}, row{2, 12, 26, 24}, row{5, 12, 12, 24}}) {
        sl.sl_pattern_mode = r.mode;
        EXPECT_EQ(sl.pattern_count(), r.pattern_count) << "mode " << r.mode;
        EXPECT_EQ(sl.frame_count(), r.frames) << "mode " << r.mode;
        EXPECT_EQ(sl.white_frame_index(), r.white) << "mode " << r.mode;
    }
    kesa::test::log_capture log;
    structured_light none;
    EXPECT_EQ(none.pattern_count(), 0);
    EXPECT_EQ(none.shift_count(), 0);
    EXPECT_FALSE(log.containing("(bool)code_").empty());
}

TEST(shift_refinement, no_shift_frames_leaves_the_map_unrefined)
{
    structured_light sl;
    sl.sl_pattern_mode = 1;
    sl.code_ = std::make_shared<sl_code>();
    sl.code_->resolution_ = 64;
    sl.code_->max_iteration_ = 6;
    sl.projector_resolution = 20; // below half a code step: no shift frames
    ASSERT_EQ(sl.shift_count(), 0);
    picture_float3 map = blank(4, 3);
    map.data()[0] = 0.25f;
    const picture_float3 out = refine_shifts({}, map, {}, sl);
    ASSERT_EQ(out.width(), 4);
    EXPECT_EQ(out.data()[0], 0.25f);
}

TEST(shift_refinement, ties_and_window_reach)
{
    // One row of 5 taking-part pixels, 2 shift frames per axis, 4 code steps.
    structured_light sl;
    sl.sl_pattern_mode = 1;
    sl.code_resolution = 4;
    sl.horizontal_vertical = true;
    sl.code_ = std::make_shared<sl_code>();
    sl.code_->resolution_ = 4;
    sl.code_->max_iteration_ = 1;
    sl.projector_resolution = 4; // 2 x round(1) = 2 shifts
    ASSERT_EQ(sl.shift_count(), 2);
    ASSERT_EQ(sl.frame_count(), 8); // bit, 2 shifts, per axis; white; black
    picture_float3 map = blank(5, 1);
    for (std::int32_t c = 0; c < 5; ++c)
        map.data()[3 * c] = map.data()[3 * c + 1] = 1.5f / 4;
    std::vector<picture_rgb8> frames(8);
    for (auto& p : frames) {
        p.resize(5, 1);
        std::fill(p.data(), p.data() + p.data_size(), std::uint8_t{90});
    }
    const auto light = [&](std::size_t frame, std::int32_t c) {
        std::fill(frames[frame].data() + 3 * c, frames[frame].data() + 3 * c + 3, std::uint8_t{200});
    };
    light(1, 0); // first axis, shift 0: bright at pixel 0
    light(2, 4); // first axis, shift 1: bright at pixel 4
    for (std::int32_t c = 0; c < 5; ++c)
        light(4, c); // second axis, shift 0 everywhere
    shift_refinement_settings settings;
    settings.radius = 0; // a 3 x 3 window
    const picture_float3 out = refine_shifts(settings, map, frames, sl);
    // Pixels 0 and 1 see shift 0 (code - half a step); pixel 2 sees neither,
    // and the later shift wins the tie; pixels 3 and 4 see shift 1.
    const float want[5] = {1.0f / 4, 1.0f / 4, 1.5f / 4, 1.5f / 4, 1.5f / 4};
    for (std::int32_t c = 0; c < 5; ++c) {
        EXPECT_FLOAT_EQ(out.data()[3 * c], want[c]) << c;
        EXPECT_FLOAT_EQ(out.data()[3 * c + 1], 1.0f / 4) << c;
        EXPECT_EQ(out.data()[3 * c + 2], 0.0f) << c;
    }
}
