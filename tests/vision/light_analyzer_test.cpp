#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/structured_light/marker_code_settings.h"
#include "kesa/vision/light_analyzer.h"
#include "kesa/vision/lt_id_manager_impl.h"
#include "tests/support/test_support.h"

using kesa::vision::light_analyzer;
using point = light_analyzer::point;

namespace {

/// A light that blinks `code` (or stays on with code 0) at `position`.
struct light {
    point position;
    std::int32_t code = 0;
    std::int32_t phase = 0;

    bool lit(std::int32_t frame, std::int32_t length) const
    {
        if (code == 0)
            return true;
        // The newest frame lands in bit 0 of a blob's history: emitting the
        // bits from high to low makes every window a rotation of the code.
        const std::int32_t bit = ((phase - frame) % length + length) % length;
        return ((code >> bit) & 1) != 0;
    }
};

/// Feeds frames one analysis step at a time and keeps the last answer.
class driver {
public:
    explicit driver(light_analyzer& a) : analyzer_(a) {}

    light_analyzer::settings settings;
    std::vector<kesa::tracked_object> markers;

    /// Shows frame `frame` (keys are 10 ms apart) and waits for its step.
    void show(const std::vector<point>& spots, std::int32_t frame)
    {
        const std::uint64_t before = analyzer_.completed_steps();
        markers = analyzer_.process_frame(settings, spots, key(frame));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (analyzer_.completed_steps() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_GT(analyzer_.completed_steps(), before);
    }

    static std::int64_t key(std::int32_t frame) { return 1000 + 10 * std::int64_t{frame}; }

private:
    light_analyzer& analyzer_;
};

std::vector<point> spots_of(const std::vector<light>& lights, std::int32_t frame, std::mt19937& rng)
{
    std::uniform_real_distribution<double> jitter(-0.001, 0.001);
    std::vector<point> spots;
    for (const light& l : lights) {
        if (l.lit(frame, 14))
            spots.push_back({l.position[0] + jitter(rng), l.position[1] + jitter(rng), 0.0});
    }
    return spots;
}

double distance(const point& a, const point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

} // namespace

TEST(light_analyzer, identifies_blinking_markers_and_reports_a_steady_light)
{
    const auto book = kesa::vision::lt_code_book::build(14);
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::int32_t> phase(0, 13);
    const std::vector<light> lights = {{{0.2, 0.3, 0.0}, book.codes[0], phase(rng)},
                                       {{0.6, 0.3, 0.0}, book.codes[10], phase(rng)},
                                       {{0.5, 0.8, 0.0}, book.codes[100], phase(rng)},
                                       {{0.8, 0.7, 0.0}, 0, 0}};
    light_analyzer analyzer;
    driver d(analyzer);
    d.settings.marker_lifetime = 0;

    std::int32_t first_lit[3] = {-1, -1, -1};
    for (std::int32_t frame = 0; frame < 160; ++frame) {
        if (frame % 53 == 52)
            continue; // a dropped camera frame: the markers blink on
        for (int m = 0; m < 3; ++m) {
            if (first_lit[m] < 0 && lights[m].lit(frame, 14))
                first_lit[m] = frame;
        }
        ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, frame, rng), frame));
        if (frame == 0) {
            EXPECT_TRUE(d.markers.empty()); // the first call answers earlier steps
        }
    }
    ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, 160, rng), 160));

    ASSERT_EQ(d.markers.size(), 3u);
    const std::int32_t ids[3] = {1, 11, 101};
    for (int m = 0; m < 3; ++m) {
        const kesa::tracked_object* found = nullptr;
        for (const auto& marker : d.markers)
            found = marker.id == ids[m] ? &marker : found;
        ASSERT_NE(found, nullptr) << "marker id " << ids[m];
        EXPECT_LT(distance(found->position, lights[m].position), 0.005);
        EXPECT_EQ(found->creation_time, driver::key(first_lit[m]));
        EXPECT_GT(found->validity, 0.5f);
        EXPECT_GE(found->time_stamp, driver::key(150));
        EXPECT_EQ(found->aux_value, -1.0f);
        EXPECT_EQ(found->scale, (point{1.0, 1.0, 1.0}));
    }
    const auto steady = analyzer.unidentified();
    ASSERT_EQ(steady.size(), 1u);
    EXPECT_LT(distance(steady[0], lights[3].position), 0.005);

    // A step over its time budget loses every blob; markers kept by their
    // lifetime stay published, and go once the lifetime is 0.
    d.settings.time_budget = -1;
    d.settings.marker_lifetime = 1000000;
    for (std::int32_t frame = 161; frame < 170; ++frame)
        ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, frame, rng), frame));
    EXPECT_EQ(d.markers.size(), 3u);
    EXPECT_TRUE(analyzer.unidentified().empty());
    d.settings.marker_lifetime = 0;
    for (std::int32_t frame = 170; frame < 172; ++frame)
        ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, frame, rng), frame));
    EXPECT_TRUE(d.markers.empty());
}

TEST(light_analyzer, uses_only_the_first_max_points_spots)
{
    const auto book = kesa::vision::lt_code_book::build(14);
    std::vector<light> lights;
    for (int i = 0; i < 599; ++i)
        lights.push_back({{0.02 + 0.04 * (i % 24), 0.02 + 0.04 * (i / 24), 0.0}, 0, 0});
    // While this marker is dark the 513th spot moves up into the first 512
    // and blinks its complement, which is no valid code for codes[5].
    lights[5].code = book.codes[5];
    lights.push_back({{0.5, 0.99, 0.0}, book.codes[4], 0}); // the 600th spot
    light_analyzer analyzer;
    driver d(analyzer);
    d.settings.time_budget = 10000; // the budget path is tested above
    std::mt19937 rng(3);
    for (std::int32_t frame = 0; frame < 90; ++frame)
        ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, frame, rng), frame));
    ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, 90, rng), 90));
    ASSERT_EQ(d.markers.size(), 1u);
    EXPECT_EQ(d.markers[0].id, 6);
    const auto steady = analyzer.unidentified();
    EXPECT_GE(steady.size(), 500u);
    EXPECT_LE(steady.size(), 512u);
    for (const point& p : steady)
        EXPECT_GT(distance(p, lights.back().position), 0.01);
}

TEST(light_analyzer, window_shorter_than_the_code_decodes_nothing_and_bad_windows_are_clamped)
{
    auto& settings = kesa::marker_code_settings::instance();
    const auto book = kesa::vision::lt_code_book::build(14);
    const std::vector<light> lights = {{{0.3, 0.3, 0.0}, book.codes[0], 0}};
    std::mt19937 rng(5);
    for (std::int32_t window : {10, 0, 100}) {
        settings.set_decoding_window(window);
        light_analyzer analyzer;
        driver d(analyzer);
        for (std::int32_t frame = 0; frame < 60; ++frame)
            ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, frame, rng), frame));
        ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, 60, rng), 60));
        // Windows of 10 and of 0 (taken as 1) never hold a whole code; 100 is
        // taken as 64 and decodes.
        EXPECT_EQ(d.markers.size(), window == 100 ? 1u : 0u) << "window " << window;
        EXPECT_EQ(light_analyzer::frame_cap(), std::clamp(window, 1, 64));
    }
    settings.set_decoding_window(32);
}

TEST(light_analyzer, a_code_length_out_of_range_is_reported_once_per_change)
{
    auto& settings = kesa::marker_code_settings::instance();
    kesa::test::log_capture log;
    settings.set_code_length(25);
    {
        light_analyzer analyzer;
        driver d(analyzer);
        const std::vector<light> lights = {{{0.3, 0.3, 0.0}, 0, 0}};
        std::mt19937 rng(8);
        for (std::int32_t frame = 0; frame < 5; ++frame)
            ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, frame, rng), frame));
        EXPECT_EQ(log.containing("code_length > 0 && code_length <= 20").size(), 1u);
        // A change back to a valid length loads it at the next step.
        settings.set_code_length(14);
        ASSERT_NO_FATAL_FAILURE(d.show(spots_of(lights, 5, rng), 5));
    }
    settings.set_code_length(14);
    EXPECT_EQ(log.containing("code_length > 0 && code_length <= 20").size(), 1u);
}
