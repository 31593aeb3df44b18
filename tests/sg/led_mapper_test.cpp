// The LED mapper's control side without GL: wake-ups merging while the
// worker is busy, a worker that cannot be started, identification colours,
// the fixture lookup and the selection text of the LED editor.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/sg/led/led_mapper.h"
#include "kesa/sg/led/led_output.h"
#include "kesa/sg/led_screen.h"
#include "tests/support/test_support.h"

namespace sg = kesa::sg;

namespace {

/// Processor 7 mapping screen 3 (kind 2): one strip of two fixtures, 4 x 2
/// and 2 x 1 pixels.
sg::led_processor_view two_fixture_processor()
{
    sg::led_processor_view p;
    p.id = 7;
    p.current_screen = 3;
    sg::led_screen_view s;
    s.id = 3;
    sg::led_strip_view strip;
    strip.fixtures.push_back({{1, 3}, 0.0, 0.0, 4.0, 2.0, 4, 2, true});
    strip.fixtures.push_back({{2, 3}, 4.0, 0.0, 2.0, 1.0, 2, 1, true});
    s.strips.push_back(strip);
    p.screens.push_back(s);
    return p;
}

template <typename Pred>
bool wait_for(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

TEST(led_mapper, wake_ups_while_the_worker_is_busy_merge_into_one_further_pass)
{
    sg::led_mapper mapper;
    const auto p = two_fixture_processor();
    ASSERT_NE(mapper.find_fixture_record(p, p.screens[0].strips[0], p.screens[0].strips[0].fixtures[0], 1.0),
              nullptr);

    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;
    int calls = 0;
    mapper.set_sender([&](const sg::led_fixture_frame&) {
        std::unique_lock<std::mutex> lock(m);
        if (++calls == 1) {
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        }
    });
    mapper.wake_worker();
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    // The worker is inside its first pass: two more wake-ups leave one pending.
    mapper.wake_worker();
    mapper.wake_worker();
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(wait_for([&] { return mapper.passes() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(mapper.passes(), 2);
    mapper.stop();
    EXPECT_FALSE(mapper.worker_running());
}

TEST(led_mapper, a_worker_that_cannot_be_started_is_logged_once_and_mapping_stays_off)
{
    kesa::test::log_capture log;
    sg::led_mapper mapper;
    int attempts = 0;
    mapper.set_thread_factory([&](std::function<void()>) -> std::thread {
        ++attempts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const auto p = two_fixture_processor();
    EXPECT_NO_THROW(mapper.wake_worker());
    EXPECT_NO_THROW(mapper.identify(p, {1, 1, 1, 1}, {0, 0, 0, 1}, 1.0));
    EXPECT_NO_THROW(mapper.map_dark(p, 1.0));
    EXPECT_TRUE(mapper.worker_failed());
    EXPECT_FALSE(mapper.worker_running());
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(log.containing("LED mapping is off").size(), 1u);
}

TEST(led_mapper, identification_scales_the_colours_by_the_intensity_and_wakes_the_worker)
{
    sg::led_mapper mapper;
    const auto p = two_fixture_processor();
    mapper.identify(p, {1.0, 0.5, 0.0, 1.0}, {0.2, 0.4, 1.0, 0.5}, 0.5);
    EXPECT_EQ(mapper.state(), 1);
    for (const sg::led_source_key& key : {sg::led_source_key{1, 3}, sg::led_source_key{2, 3}}) {
        sg::led_fixture_record* r = mapper.record(7, key);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->active);
        EXPECT_EQ(r->colors[0], (sg::led_color{0.5, 0.25, 0.0, 1.0}));
        EXPECT_EQ(r->colors[1], (sg::led_color{0.1, 0.2, 0.5, 0.5}));
    }
    EXPECT_TRUE(mapper.worker_running());
}

TEST(led_mapper, a_current_screen_that_is_missing_or_not_mappable_changes_nothing)
{
    struct row {
        const char* name;
        std::int32_t current;
        std::int32_t kind;
    };
    for (const row& r : {row{"no such screen", 9, 2}, row{"screen of another kind", 3, 1}}) {
        SCOPED_TRACE(r.name);
        sg::led_mapper mapper;
        auto p = two_fixture_processor();
        p.current_screen = r.current;
        p.screens[0].kind = r.kind;
        mapper.identify(p, {1, 1, 1, 1}, {1, 1, 1, 1}, 1.0);
        mapper.capture_output(p, {}, 1.0);
        EXPECT_EQ(mapper.state(), 0);
        EXPECT_EQ(mapper.record(7, {1, 3}), nullptr);
        EXPECT_FALSE(mapper.worker_running());
    }
}

TEST(led_mapper, the_fixture_lookup_skips_empty_and_disabled_fixtures_and_the_dark_variant_looks_every_one_up)
{
    sg::led_mapper mapper;
    auto p = two_fixture_processor();
    auto& strip = p.screens[0].strips[0];
    // A fixture of no pixels gets no record at all.
    strip.fixtures[1].pixel_height = 0;
    EXPECT_EQ(mapper.find_fixture_record(p, strip, strip.fixtures[1], 1.0), nullptr);
    EXPECT_EQ(mapper.record(7, {2, 3}), nullptr);

    sg::led_fixture_record* r = mapper.find_fixture_record(p, strip, strip.fixtures[0], 1.0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 4);
    EXPECT_EQ(r->height, 2);
    for (int step = 0; step < 3; ++step) {
        auto q = p;
        auto& s = q.screens[0].strips[0];
        double intensity = 1.0;
        if (step == 0)
            intensity = 0.0;
        else if (step == 1)
            s.enabled = false;
        else
            q.enabled = false;
        ASSERT_NE(mapper.find_fixture_record(p, strip, strip.fixtures[0], 1.0), nullptr);
        EXPECT_EQ(mapper.find_fixture_record(q, s, s.fixtures[0], intensity), nullptr) << step;
        EXPECT_FALSE(mapper.record(7, {1, 3})->active) << step;
    }

    mapper.identify(p, {1, 1, 1, 1}, {1, 1, 1, 1}, 1.0);
    ASSERT_EQ(mapper.state(), 1);
    mapper.map_dark(p, 0.0);
    EXPECT_EQ(mapper.state(), 0);
    EXPECT_FALSE(mapper.record(7, {1, 3})->active); // looked up with intensity 0
}

TEST(led_selection_text, each_value_is_three_lines_and_dmx_selections_repeat)
{
    sg::led_selection s;
    s.selection = 4;
    s.screen = 2;
    s.quad = -1;
    s.view_mode = 1;
    s.dmx_edit = true;
    s.dmx_selection = {5, 9};
    s.dmx_view_mode = 0;
    EXPECT_EQ(sg::led_selection_text(s), "<selection>\n4\n</selection>\n"
                                         "<screen>\n2\n</screen>\n"
                                         "<quad>\n-1\n</quad>\n"
                                         "<view_mode>\n1\n</view_mode>\n"
                                         "<dmx_edit>\n1\n</dmx_edit>\n"
                                         "<dmx_selection>\n5\n</dmx_selection>\n"
                                         "<dmx_selection>\n9\n</dmx_selection>\n"
                                         "<dmx_view_mode>\n0\n</dmx_view_mode>\n");
}

TEST(led_quad_vertices, texture_coordinates_relative_to_an_extent_are_0_on_an_axis_without_extent)
{
    sg::led_quad q;
    q.src_pos = {0.5, 0.25};
    q.src_size = {0.25, 0.5};
    // Orientation 0 samples corners 2, 1, 3, 0: (x + w, y), (x + w, y + h), (x, y), (x, y + h).
    struct row {
        const char* name;
        kesa::quad2d extent;
        std::array<sg::vec2, 4> want;
    };
    kesa::quad2d empty;
    empty.vertices().clear();
    const std::vector<row> rows = {
        {"the rectangle itself", kesa::quad2d(0.5, 0.25, 0.25, 0.5), {{{1, 0}, {1, 1}, {0, 0}, {0, 1}}}},
        {"twice its size", kesa::quad2d(0.5, 0.25, 0.5, 1.0), {{{0.5, 0}, {0.5, 0.5}, {0, 0}, {0, 0.5}}}},
        {"no width", kesa::quad2d(0.5, 0.25, 0.0, 0.5), {{{0, 0}, {0, 1}, {0, 0}, {0, 1}}}},
        // Reported by the quad's accessor; drawing goes on with nothing to scale by.
        {"no vertices", empty, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto v = sg::led_quad_vertices(q, 0.0, 0.0, true, &r.extent);
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(v[i].tex[0], r.want[i][0]) << i;
            EXPECT_DOUBLE_EQ(v[i].tex[1], r.want[i][1]) << i;
            EXPECT_EQ(v[i].pos, v[i].tex) << i; // placed where they sample
        }
    }
}
