// GPU timing over a stand-in GL layer: query creation and priming, the
// two-frame delay of the reads, frame time and latency, unavailable results,
// the main-context rule, the wait report and context destruction.
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/monitoring/gpu_timing.h"
#include "kesa/monitoring/section_record.h"
#include "tests/monitoring/fake_gpu_backend.h"
#include "tests/support/test_support.h"

using kesa::monitoring::gpu_query_manager;
using kesa::monitoring::profiler;

namespace {

constexpr std::uint64_t ms = 1'000'000;

class gpu_timing : public ::testing::Test {
protected:
    void SetUp() override { gpu_query_manager::instance().set_backend(gpu_); }
    void TearDown() override
    {
        gpu_query_manager::instance().set_backend(nullptr);
        EXPECT_EQ(gpu_->hook_count(), 0u);
    }

    // One frame: the section takes `section_ms` of GPU time, the frame
    // `frame_ms`, then the main context swaps.
    void draw_frame(profiler& record, std::uint64_t section_ms = 2, std::uint64_t frame_ms = 16)
    {
        record.start();
        gpu_->gpu_time_ns += section_ms * ms;
        record.stop();
        gpu_->gpu_time_ns += (frame_ms - section_ms) * ms;
        gpu_->swap();
    }

    std::shared_ptr<kesa::test::fake_gpu_backend> gpu_ = std::make_shared<kesa::test::fake_gpu_backend>();
};

TEST_F(gpu_timing, first_start_on_main_context_makes_six_queries_and_issues_five_timestamps)
{
    profiler record("draw", true, true);
    record.start();
    EXPECT_EQ(gpu_->queries_made, 6);
    EXPECT_EQ(gpu_->timestamps_issued, 5);
    EXPECT_TRUE(record.is_gpu_pending());
    record.stop();
    EXPECT_EQ(gpu_->timestamps_issued, 6);
    EXPECT_FALSE(record.is_gpu_pending());

    record.start();
    EXPECT_EQ(gpu_->queries_made, 6) << "queries are made once";
}

TEST_F(gpu_timing, durations_arrive_two_frames_later_and_usage_stays_finite)
{
    profiler record("draw", true, true);

    // Frames 1 and 2 read the priming timestamps (zero samples) while no
    // frame time exists yet: the usage must be 0, never inf or NaN.
    for (int frame = 1; frame <= 2; ++frame) {
        draw_frame(record);
        EXPECT_EQ(record.get_gpu_count(), frame);
        EXPECT_EQ(record.get_gpu_last(), 0.0);
        EXPECT_EQ(record.get_gpu_usage(), 0.0);
        EXPECT_EQ(gpu_query_manager::instance().get_gpu_frame_ms(), 0.0);
    }

    // Frame 3 reads frame 1: its section time, but still no frame time.
    draw_frame(record);
    EXPECT_DOUBLE_EQ(record.get_gpu_last(), 2.0);
    EXPECT_EQ(record.get_gpu_usage(), 0.0);
    EXPECT_DOUBLE_EQ(gpu_query_manager::instance().get_latency_ms(), 0.3);

    draw_frame(record, 4);
    draw_frame(record, 4);
    EXPECT_DOUBLE_EQ(gpu_query_manager::instance().get_gpu_frame_ms(), 16.0);
    EXPECT_DOUBLE_EQ(record.get_gpu_last(), 2.0) << "frame 5 reads frame 3";
    EXPECT_DOUBLE_EQ(record.get_gpu_usage(), 12.5);
    draw_frame(record);
    EXPECT_DOUBLE_EQ(record.get_gpu_last(), 4.0);
    EXPECT_DOUBLE_EQ(record.get_gpu_usage(), 25.0);

    EXPECT_EQ(record.get_gpu_count(), 6);
    EXPECT_EQ(record.get_gpu_min(), 0.0);
    EXPECT_DOUBLE_EQ(record.get_gpu_max(), 4.0);
    EXPECT_DOUBLE_EQ(record.get_gpu_total(), 2.0 + 2.0 + 2.0 + 4.0);
    EXPECT_EQ(record.get_num_iter(), 6) << "the CPU side is measured as well";
}

TEST_F(gpu_timing, frame_results_that_do_not_advance_give_zero_frame_time_and_zero_usage)
{
    struct step {
        const char* what;
        std::int64_t clock_step_ns;
    };
    const step steps[] = {
        {"the GPU clock stands still: two equal frame results", 0},
        {"a frame result older than the previous one (no unsigned wrap)", -1'000'000'000LL},
    };
    for (const step& s : steps) {
        profiler record("draw", true, true);
        for (int frame = 0; frame < 4; ++frame)
            draw_frame(record);
        gpu_->gpu_time_ns += static_cast<std::uint64_t>(s.clock_step_ns);
        for (int frame = 0; frame < 3; ++frame)
            draw_frame(record, 0, 0);
        EXPECT_EQ(gpu_query_manager::instance().get_gpu_frame_ms(), 0.0) << s.what;
        EXPECT_EQ(record.get_gpu_usage(), 0.0) << s.what;
        EXPECT_LT(gpu_query_manager::instance().get_latency_ms(), 1.0) << s.what;
    }
}

TEST_F(gpu_timing, an_end_result_not_yet_available_gives_no_sample)
{
    profiler record("draw", true, true);
    for (int frame = 0; frame < 3; ++frame)
        draw_frame(record);
    const int count = record.get_gpu_count();

    record.start();
    gpu_->results_available = false;
    record.stop();
    gpu_->results_available = true;
    gpu_->swap();
    gpu_->swap();
    EXPECT_EQ(record.get_gpu_count(), count + 2) << "the two frames before still count";
    gpu_->swap();
    EXPECT_EQ(record.get_gpu_count(), count + 2) << "end pending (0) < begin: skipped";
}

TEST_F(gpu_timing, nothing_happens_away_from_the_main_context)
{
    profiler record("draw", true, true);
    std::thread([&] {
        record.start();
        EXPECT_FALSE(record.is_gpu_pending());
        record.stop();
        gpu_->swap();
        gpu_->destroy_context();
    }).join();
    EXPECT_EQ(gpu_->queries_made, 0);
    EXPECT_EQ(gpu_->timestamps_issued, 0);
    EXPECT_EQ(record.get_gpu_count(), 0);
    EXPECT_EQ(record.get_num_iter(), 1) << "CPU side only";
}

TEST(gpu_timing_without_gl, gpu_sections_are_timed_on_the_cpu_only)
{
    profiler record("draw", true, true);
    record.start();
    EXPECT_FALSE(record.is_gpu_pending());
    record.stop();
    EXPECT_EQ(record.get_num_iter(), 1);
    EXPECT_EQ(record.get_gpu_count(), 0);
}

TEST_F(gpu_timing, long_waits_are_reported_at_most_once_in_three_seconds)
{
    profiler record("draw", true, true);
    kesa::test::log_capture log;
    for (int frame = 0; frame < 4; ++frame)
        draw_frame(record);
    EXPECT_LT(gpu_query_manager::instance().get_wait_ms(), 0.1);
    EXPECT_TRUE(log.containing("Long time waiting for queries").empty());
    EXPECT_EQ(gpu_->debug_groups, 2) << "frames 3 and 4 waited for a frame query";

    gpu_->wait_ms = 0.3;
    draw_frame(record);
    draw_frame(record);
    EXPECT_GE(gpu_query_manager::instance().get_wait_ms(), 0.3);
    auto reports = log.containing("Long time waiting for queries: ");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find(" ms\n\n(Note: This issue may have been triggered several times.)"),
              std::string::npos);
    EXPECT_EQ(reports[0].level, kesa::log_level_info);
}

TEST_F(gpu_timing, a_destroyed_context_drops_the_queries_and_the_next_start_makes_new_ones)
{
    profiler record("draw", true, true);
    draw_frame(record);
    EXPECT_EQ(gpu_->queries_made, 6 + 3);
    gpu_->destroy_context();
    const int count = record.get_gpu_count();
    gpu_->swap();
    EXPECT_EQ(record.get_gpu_count(), count) << "no queries, no sample";
    record.start();
    record.stop();
    EXPECT_EQ(gpu_->queries_made, 6 + 3 + 6);
}

TEST_F(gpu_timing, shutdown_forgets_the_records)
{
    profiler record("draw", true, true);
    draw_frame(record);
    gpu_query_manager::instance().shutdown();
    const int count = record.get_gpu_count();
    draw_frame(record);
    draw_frame(record);
    draw_frame(record);
    EXPECT_EQ(record.get_gpu_count(), count);
}

} // namespace
