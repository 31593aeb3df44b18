#include <GL/glew.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "kesa/calibration/gaussian_dots.h"
#include "kesa/calibration/shift_refinement.h"
#include "kesa/calibration/sl_decode_pass.h"
#include "kesa/gl/texture.h"
#include "tests/calibration/sl_stack_support.h"
#include "tests/gl/shader_test_support.h"

using namespace kesa;
using namespace kesa::calibration;
using test::stack_data;

namespace {

class sl_decode : public ::testing::Test {
protected:
    // One context for the program: the decoding program is compiled once per
    // process, on the decoding thread's context, as in the engine.
    static void SetUpTestSuite() { window_ = test::make_shader_test_window().release(); }
    static void TearDownTestSuite()
    {
        delete window_;
        window_ = nullptr;
    }
    void TearDown() override { stack_.reset(); }

    gl::texture_3d& upload(const stack_data& s)
    {
        stack_ = std::make_unique<gl::texture_3d>(false);
        stack_->put_data(s.width, s.height, s.depth, 0, s.depth, s.rgb.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
        return *stack_;
    }

    static structured_light sequence(std::int32_t mode, std::int32_t bits, std::int32_t steps,
                                     std::int32_t projector_resolution = 0)
    {
        structured_light sl;
        sl.sl_pattern_mode = mode;
        sl.code_resolution = steps;
        sl.projector_resolution = projector_resolution;
        sl.horizontal_vertical = true;
        sl.code_ = std::make_shared<sl_code>();
        sl.code_->resolution_ = steps;
        sl.code_->max_iteration_ = bits;
        return sl;
    }

    static stack_data gray_stack(const structured_light& sl, const test::warp& w, double noise, unsigned seed,
                                 double dot_sigma = 0.12)
    {
        return test::render_stack(
            w, sl.frame_count(),
            [&](std::int32_t i, double u, double v) { return test::gray_code_level(sl, i, u, v, dot_sigma); }, noise,
            seed);
    }

    static const float* at(const picture_float3& p, std::int32_t c, std::int32_t r)
    {
        return p.data() + static_cast<std::size_t>(r) * p.line_size() + 3 * c;
    }

    static gl::gl_window* window_;
    std::unique_ptr<gl::texture_3d> stack_;
};

gl::gl_window* sl_decode::window_ = nullptr;

/// A dot grid of G x G Gaussian dots whose pattern/inverse pairs carry the
/// Gray code of the code value whose table entry is the dot's id.
stack_data dot_stack(const structured_light& sl, std::int32_t grid, const test::warp& w, double sigma, unsigned seed)
{
    std::map<std::int32_t, std::int32_t> code_of_id;
    for (std::size_t c = 0; c < sl.target_ids.size(); ++c)
        code_of_id[sl.target_ids[c]] = static_cast<std::int32_t>(c);
    return test::render_stack(
        w, sl.frame_count(),
        [&](std::int32_t i, double u, double v) {
            const double cell = 1.0 / (grid + 1);
            const std::int32_t row = std::clamp(static_cast<std::int32_t>(v / cell - 0.5 + 0.5), 0, grid - 1);
            const double shift = row % 2 ? 0.5 : 0.0;
            const std::int32_t column =
                std::clamp(static_cast<std::int32_t>(std::floor(u / cell - shift)), 0, grid - 1);
            const double du = (u - (column + 0.5 + shift) * cell) / cell;
            const double dv = (v - (row + 0.5) * cell) / cell;
            const double spot = std::exp(-(du * du + dv * dv) / (2 * sigma * sigma));
            const std::int32_t code = code_of_id[row * grid + column];
            const bool bit = (test::gray(code) >> (i / 2)) & 1;
            return (i % 2 == 0) == bit ? spot : 0.0;
        },
        3.0, seed);
}

} // namespace

TEST_F(sl_decode, code_map_equals_cpu_decoding_in_every_mode)
{
    const test::warp w;
    struct mode_case {
        std::int32_t mode, bits, steps, projector;
    };
    for (const mode_case mc : {mode_case{0, 5, 32, 0}, mode_case{1, 4, 16, 64}, mode_case{2, 5, 32, 0}}) {
        const structured_light sl = sequence(mc.mode, mc.bits, mc.steps, mc.projector);
        const stack_data s = gray_stack(sl, w, 12.0, 7 + mc.mode);
        sl_decode_pass pass;
        const picture_float3 map = pass.decode(upload(s), sl, 0.1);
        ASSERT_EQ(map.width(), s.width);
        ASSERT_EQ(map.height(), s.height);
        std::int32_t valid = 0, right = 0, flags_differ = 0;
        for (std::int32_t r = 0; r < s.height; ++r) {
            for (std::int32_t c = 0; c < s.width; ++c) {
                float want[3];
                test::cpu_decode(s, sl, 0.1f, c, r, want);
                const float* got = at(map, c, r);
                flags_differ += got[2] != want[2] ? 1 : 0;
                if (got[2] != 0.0f)
                    continue;
                ++valid;
                ASSERT_EQ(got[0], want[0]) << "mode " << mc.mode << " pixel " << c << ", " << r;
                ASSERT_EQ(got[1], want[1]) << "mode " << mc.mode << " pixel " << c << ", " << r;
                double u = 0, v = 0;
                w.to_projector(c + 0.5, r + 0.5, u, v);
                right += std::floor(got[0] * mc.steps) == std::floor(u * mc.steps) &&
                                 std::floor(got[1] * mc.steps) == std::floor(v * mc.steps)
                             ? 1
                             : 0;
            }
        }
        EXPECT_EQ(flags_differ, 0) << "mode " << mc.mode;
        EXPECT_GT(valid, s.width * s.height * 6 / 10) << "mode " << mc.mode;
        EXPECT_GT(right, valid * 95 / 100) << "mode " << mc.mode;
    }
}

TEST_F(sl_decode, dot_grid_code_map_equals_cpu_decoding)
{
    const test::warp w;
    const std::int32_t grid = 8;
    structured_light sl = sequence(6, 6, grid * grid);
    for (std::int32_t c = 0; c < grid * grid; ++c)
        sl.target_ids.push_back(c);
    const stack_data s = dot_stack(sl, grid, w, 0.12, 4);
    sl_decode_pass pass;
    for (const float t : {0.1f, 0.0f}) {
        const picture_float3 map = pass.decode(upload(s), sl, t);
        std::int32_t bright = 0;
        for (std::int32_t r = 0; r < s.height; ++r) {
            for (std::int32_t c = 0; c < s.width; ++c) {
                float want[3];
                test::cpu_decode(s, sl, t, c, r, want);
                const float* got = at(map, c, r);
                ASSERT_NEAR(got[2], want[2], 1e-6) << "pixel " << c << ", " << r; // the mean contrast
                // Where pattern and inverse are equal (dark, noise only) the
                // comparison may go either way on the two sides' rounding.
                if (want[2] < 0.1f)
                    continue;
                ASSERT_EQ(got[0], want[0]) << "pixel " << c << ", " << r;
                ASSERT_EQ(got[1], want[1]) << "pixel " << c << ", " << r;
                bright += got[2] > 0.5f ? 1 : 0;
            }
        }
        EXPECT_GT(bright, grid * grid * 3);
    }
}

TEST_F(sl_decode, zero_bit_code_and_light_threshold)
{
    const test::warp w;
    const structured_light sl = sequence(0, 0, 8);
    const stack_data s = gray_stack(sl, w, 0.0, 1);
    sl_decode_pass pass;
    const picture_float3 flagged = pass.decode(upload(s), sl, 0.1);
    const picture_float3 contrast = pass.decode(*stack_, sl, 0.0);
    for (std::int32_t r = 0; r < s.height; ++r) {
        for (std::int32_t c = 0; c < s.width; ++c) {
            const std::uint8_t* white = s.frame(1) + (static_cast<std::size_t>(r) * s.width + c) * 3;
            const std::uint8_t* black = s.frame(2) + (static_cast<std::size_t>(r) * s.width + c) * 3;
            const bool lit = std::abs((white[0] - black[0]) / 255.0f) >= 0.1f;
            ASSERT_EQ(at(flagged, c, r)[2], lit ? 0.0f : 1.0f);
            if (lit) {
                ASSERT_EQ(at(flagged, c, r)[0], 0.5f / 8);
                ASSERT_EQ(at(flagged, c, r)[1], 0.5f / 8);
            }
            ASSERT_EQ(at(contrast, c, r)[2], 1.0f); // t <= 0: the contrast, never lowered in mode 0
            ASSERT_EQ(at(contrast, c, r)[0], 0.5f / 8);
        }
    }
    // An invalid stack gives an empty map.
    gl::texture_3d none(false);
    EXPECT_TRUE(pass.decode(none, sl, 0.1).empty());
    EXPECT_TRUE(analyse_code_cells({}, none, sl).points.empty());
}

TEST_F(sl_decode, code_cells_lie_on_the_true_cell_centres)
{
    // The projection runs over the left and bottom borders of the image.
    test::warp w;
    w.c = 5.0 / 108.0;
    w.f = 4.0 / 106.0;
    const structured_light sl = sequence(0, 4, 16);
    const stack_data s = gray_stack(sl, w, 2.0, 3, 0.3);
    dot_analysis_options options;
    options.neighbour_count = 4;
    const dot_correspondences dots = analyse_code_cells(options, upload(s), sl);
    ASSERT_FALSE(dots.view_map.empty());
    EXPECT_TRUE(dots.code_map.empty());

    // Cells touching the image border are never reported.
    std::set<std::pair<float, float>> border;
    for (std::int32_t r = 0; r < s.height; ++r) {
        for (std::int32_t c = 0; c < s.width; ++c) {
            const float* px = at(dots.view_map, c, r);
            if (px[2] == 0.0f && (c == 0 || r == 0 || c == s.width - 1 || r == s.height - 1))
                border.insert({px[0], px[1]});
        }
    }
    EXPECT_FALSE(border.empty());
    std::int32_t interior_cells = 0;
    for (std::int32_t x = 0; x < 16; ++x) {
        for (std::int32_t y = 0; y < 16; ++y) {
            double cx = 0, cy = 0;
            w.to_camera((x + 0.5) / 16, (y + 0.5) / 16, cx, cy);
            interior_cells += cx > 8 && cy > 8 && cx < s.width - 8 && cy < s.height - 8 ? 1 : 0;
        }
    }
    EXPECT_GE(static_cast<std::int32_t>(dots.points.size()), interior_cells);
    // The half-peak centroid of a sampled dot is biased by which pixels pass
    // the cut: within 0.1 pixel on average, a few tenths at the worst.
    double sum = 0.0, worst = 0.0;
    for (const dot_correspondence& d : dots.points) {
        EXPECT_FALSE(border.count({float(d.projector[0]), float(d.projector[1])}));
        EXPECT_EQ(d.weight, 0.0);
        double cx = 0, cy = 0;
        w.to_camera(d.projector[0], d.projector[1], cx, cy);
        const double e = std::max(std::abs(d.camera[0] * s.width - cx), std::abs(d.camera[1] * s.height - cy));
        sum += e;
        worst = std::max(worst, e);
    }
    // A cell needs more than k other cells: with k one less than the cell
    // count every cell has exactly k and is dropped.
    dot_analysis_options any = options;
    any.neighbour_count = 0;
    const std::size_t cells = analyse_code_cells(any, *stack_, sl).points.size();
    EXPECT_GE(cells, dots.points.size());
    any.min_consistent_ratio = 0.0;
    any.neighbour_count = cells - 1;
    EXPECT_TRUE(analyse_code_cells(any, *stack_, sl).points.empty());
    any.neighbour_count = cells - 2;
    EXPECT_EQ(analyse_code_cells(any, *stack_, sl).points.size(), cells);
    std::cout << "code-cell dots: mean error " << sum / dots.points.size() << " px, worst " << worst << " px\n";
    EXPECT_LT(sum / dots.points.size(), 0.1);
    EXPECT_LT(worst, 0.25);
}

TEST_F(sl_decode, gaussian_dots_get_their_ids_and_positions)
{
    const test::warp w;
    const std::int32_t grid = 8;
    for (std::int32_t mode : {5, 6}) {
        structured_light sl = sequence(mode, 6, grid * grid);
        for (std::int32_t c = 0; c < grid * grid; ++c)
            sl.target_ids.push_back((c * 5) % (grid * grid));
        const stack_data s = dot_stack(sl, grid, w, 0.12, 9);
        dot_analysis_options options;
        options.min_samples = 5;
        options.neighbour_radius = 1;
        testing::internal::CaptureStdout();
        const dot_correspondences dots = analyse_code_cells(options, upload(s), sl);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Min Pixel per samples : 5\n"), std::string::npos);
        EXPECT_NE(out.find("Num targets : 4096\n"), std::string::npos);
        ASSERT_FALSE(dots.code_map.empty());
        EXPECT_EQ(dots.points.size(), dots.points_by_id.size());
        EXPECT_GE(dots.points.size(), 40u) << out;
        for (const auto& [id, d] : dots.points_by_id) {
            const std::int32_t column = id % grid, row = id / grid;
            EXPECT_DOUBLE_EQ(d.projector[0], (column + 0.5 + (row % 2 ? 0.5 : 0.0)) / (grid + 1));
            EXPECT_DOUBLE_EQ(d.projector[1], (row + 0.5) / (grid + 1));
            double cx = 0, cy = 0;
            w.to_camera(d.projector[0], d.projector[1], cx, cy);
            EXPECT_NEAR(d.camera[0] * s.width, cx, 0.2) << "id " << id;
            EXPECT_NEAR(d.camera[1] * s.height, cy, 0.2) << "id " << id;
            EXPECT_GT(d.weight, 0.0);
        }
    }
}

TEST_F(sl_decode, shift_refinement_lands_closer_than_the_code)
{
    const test::warp w;
    const structured_light sl = sequence(1, 3, 8, 32);
    ASSERT_EQ(sl.shift_count(), 8);
    const stack_data s = gray_stack(sl, w, 6.0, 21);
    const gl::texture_3d& stack = upload(s);
    picture_float3 code_map;
    {
        sl_decode_pass pass;
        code_map = pass.decode(stack, sl, 0.1);
    }
    shift_refinement_settings settings;
    const picture_float3 refined = decode_shifted_patterns(settings, stack, sl);
    ASSERT_EQ(refined.width(), s.width);
    double code_error = 0, refined_error = 0;
    std::int32_t count = 0;
    for (std::int32_t r = 0; r < s.height; ++r) {
        for (std::int32_t c = 0; c < s.width; ++c) {
            if (at(code_map, c, r)[2] != 0.0f)
                continue;
            double u = 0, v = 0;
            w.to_projector(c + 0.5, r + 0.5, u, v);
            code_error += std::abs(at(code_map, c, r)[0] - u) + std::abs(at(code_map, c, r)[1] - v);
            refined_error += std::abs(at(refined, c, r)[0] - u) + std::abs(at(refined, c, r)[1] - v);
            EXPECT_EQ(at(refined, c, r)[2], 0.0f);
            ++count;
        }
    }
    ASSERT_GT(count, 1000);
    // The code alone is off by a quarter step on average; the shifts by far less.
    EXPECT_LT(refined_error, code_error * 0.5) << "code " << code_error / count << " refined " << refined_error / count;
}
