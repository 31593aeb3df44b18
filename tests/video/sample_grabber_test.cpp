// The capture sample grabber with a real producer thread: copying and
// cutting samples, holding the producer until the frame is taken or for at
// most a second, Release, and the pixel-format table.
#include "kesa/video/sample_grabber_callback.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using kesa::make_fourcc;
using kesa::media_sample_view;
using kesa::sample_grabber_callback;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n, int seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

/// Runs SampleCB on its own thread, as the capture stream does.
std::future<std::int32_t> produce(sample_grabber_callback& g, const std::vector<std::uint8_t>& bytes)
{
    return std::async(std::launch::async, [&g, &bytes] {
        media_sample_view sample(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return g.SampleCB(0.0, &sample);
    });
}

/// Waits (bounded) until the grabber has a new frame.
bool wait_new_frame(sample_grabber_callback& g)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(g.mutex());
            if (g.new_frame_)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(sample_grabber, samples_are_copied_whole_or_cut_and_the_producer_waits_for_the_consumer)
{
    sample_grabber_callback g;
    g.set_frame_size(1920, 1080);
    ASSERT_EQ(g.frame_bytes(), 6220800u);
    g.enabled_ = true;

    const struct {
        std::size_t size;
        std::size_t copied;
    } rows[] = {{1920u * 1080 * 2, 4147200u}, {1920u * 1080 * 3, 6220800u}, {1920u * 1080 * 3 + 999, 6220800u}};
    int seed = 0;
    for (const auto& r : rows) {
        const std::vector<std::uint8_t> bytes = pattern(r.size, ++seed);
        auto done = produce(g, bytes);
        ASSERT_TRUE(wait_new_frame(g)) << r.size;
        // The producer is held while the frame is not taken.
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        {
            std::lock_guard lock(g.mutex());
            EXPECT_EQ(g.sample_data(), bytes.data());
            EXPECT_EQ(g.sample_size(), static_cast<std::int64_t>(r.size));
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r.copied), g.frame_data()))
                << r.size;
            g.frame_taken();
        }
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(done.get(), kesa::grabber_ok);
    }

    // Two-field consumers take the frame twice before the producer goes on.
    const std::vector<std::uint8_t> bytes = pattern(100, 9);
    auto done = produce(g, bytes);
    ASSERT_TRUE(wait_new_frame(g));
    {
        std::lock_guard lock(g.mutex());
        g.pending_deliveries_ = 2;
        g.frame_taken();
    }
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    g.frame_taken();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(sample_grabber, a_stopped_consumer_holds_each_sample_about_a_second)
{
    sample_grabber_callback g;
    g.set_frame_size(64, 32);
    g.enabled_ = true;
    const std::vector<std::uint8_t> bytes = pattern(64 * 32 * 2, 3);
    const auto start = std::chrono::steady_clock::now();
    auto done = produce(g, bytes);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(held.count(), sample_grabber_callback::hold_limit_ms);
    // The frame stays untaken; the next sample overwrites it.
    const std::vector<std::uint8_t> next = pattern(64 * 32 * 2, 4);
    {
        std::lock_guard lock(g.mutex());
        g.enabled_ = false; // a disabled grabber copies but never holds
    }
    auto again = produce(g, next);
    ASSERT_EQ(again.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(g.frame_data()[5], next[5]);
}

TEST(sample_grabber, release_frees_a_held_producer_and_forgets_the_frame)
{
    sample_grabber_callback g;
    // A sample before the size is known is neither copied nor held.
    const std::vector<std::uint8_t> bytes = pattern(64 * 32 * 3, 5);
    g.enabled_ = true;
    auto early = produce(g, bytes);
    ASSERT_EQ(early.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(g.new_frame_);
    EXPECT_EQ(g.frame_data(), nullptr);

    g.set_frame_size(64, 32);
    auto done = produce(g, bytes);
    ASSERT_TRUE(wait_new_frame(g));
    EXPECT_EQ(g.Release(), 1u);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard lock(g.mutex());
    EXPECT_EQ(g.frame_width(), 0);
    EXPECT_EQ(g.frame_height(), 0);
    EXPECT_EQ(g.sample_data(), nullptr);
    EXPECT_EQ(g.pending_deliveries_, 0);
    EXPECT_TRUE(g.enabled_) << "Release restores the enabled flag";
    EXPECT_EQ(g.AddRef(), 2u);
    EXPECT_EQ(g.BufferCB(0.0, nullptr, 0), 0);
}

TEST(sample_grabber, interfaces_and_the_pixel_format_table)
{
    sample_grabber_callback g;
    void* out = &g + 1;
    void* const before = out;
    EXPECT_EQ(g.QueryInterface(kesa::grabber_interface::other, &out), kesa::grabber_no_interface);
    EXPECT_EQ(out, before);
    EXPECT_EQ(g.QueryInterface(kesa::grabber_interface::sample_grabber_cb, &out), kesa::grabber_ok);
    EXPECT_EQ(out, &g);
    out = nullptr;
    EXPECT_EQ(g.QueryInterface(kesa::grabber_interface::unknown, &out), kesa::grabber_ok);
    EXPECT_EQ(out, &g);

    const struct {
        std::uint32_t fourcc;
        std::int32_t format;
    } rows[] = {{make_fourcc('U', 'Y', 'V', 'Y'), 3}, {make_fourcc('H', 'D', 'Y', 'C'), 15},
                {make_fourcc('Y', 'U', 'Y', 'V'), 4}, {make_fourcc('Y', 'V', 'Y', 'U'), 5},
                {make_fourcc('Y', 'U', 'Y', '2'), 6}, {make_fourcc('Y', 'V', '1', '2'), 2},
                {make_fourcc('Y', 'V', 'U', '9'), 7}, {make_fourcc('B', 'G', 'R', '3'), 1}};
    for (const auto& r : rows)
        EXPECT_EQ(kesa::video_format_from_media_subtype(r.fourcc), r.format) << r.format;
    kesa::test::log_capture log;
    EXPECT_EQ(kesa::video_format_from_media_subtype(make_fourcc('M', 'J', 'P', 'G')), -1);
    EXPECT_EQ(log.containing("Mediasubtype not supported").size(), 1u);
}
