// The section timing record: CPU statistics, the enabled switch and resets.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/monitoring/section_record.h"

using kesa::monitoring::profiler;

namespace {

void timed_run(profiler& record, int sleep_ms)
{
    record.start();
    EXPECT_TRUE(record.is_running());
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    record.stop();
    EXPECT_FALSE(record.is_running());
}

TEST(section_record, runs_accumulate_cpu_statistics_and_a_reset_clears_only_them)
{
    profiler record("update", true, false);
    record.set_id(42);
    timed_run(record, 4);
    timed_run(record, 12);

    EXPECT_EQ(record.get_num_iter(), 2);
    EXPECT_GE(record.get_cpu_min(), 4.0);
    EXPECT_GE(record.get_cpu_max(), 12.0);
    EXPECT_LT(record.get_cpu_min(), record.get_cpu_max());
    EXPECT_EQ(record.get_cpu_last(), record.get_cpu_max());
    EXPECT_DOUBLE_EQ(record.get_cpu_total(), record.get_cpu_min() + record.get_cpu_max());
    EXPECT_DOUBLE_EQ(record.get_cpu_usage(), record.get_cpu_total() * 0.1) << "share of one second, in percent";

    record.start();
    record.reset_statistics();
    EXPECT_EQ(record.get_num_iter(), 0);
    EXPECT_EQ(record.get_cpu_total(), 0.0);
    EXPECT_EQ(record.get_cpu_last(), 0.0);
    EXPECT_EQ(record.get_cpu_max(), 0.0);
    EXPECT_EQ(record.get_cpu_usage(), 0.0);
    EXPECT_EQ(record.get_cpu_min(), 1.7976931348623157e308);
    EXPECT_EQ(record.get_gpu_min(), 1.7976931348623157e308);
    EXPECT_EQ(record.get_name(), "update");
    EXPECT_EQ(record.get_id(), 42u);
    EXPECT_TRUE(record.is_running()) << "a reset leaves an open section open";
    record.stop();
    EXPECT_EQ(record.get_num_iter(), 1);
}

TEST(section_record, a_disabled_record_ignores_start_and_stop)
{
    profiler record("update", true, false);
    timed_run(record, 1);
    const double total = record.get_cpu_total();

    record.set_enabled(false);
    record.start();
    EXPECT_FALSE(record.is_running());
    record.stop();
    EXPECT_EQ(record.get_num_iter(), 1);
    EXPECT_EQ(record.get_cpu_total(), total);
}

TEST(section_record, a_default_record_is_unnamed_and_cpu_only)
{
    profiler record;
    EXPECT_EQ(record.get_name(), "");
    EXPECT_TRUE(record.is_cpu());
    EXPECT_FALSE(record.is_gpu());
}

} // namespace
