#include "kesa/timing/clock.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/timing/measurement.h"

namespace timing = kesa::timing;
using namespace std::chrono_literals;

TEST(clocks, agree_with_each_other)
{
    const double ms = timing::get_performance_time_ms();
    const double s = timing::get_performance_time_s();
    const double us = timing::get_performance_time_us();
    EXPECT_NEAR(ms / 1000.0, s, 1.0);
    EXPECT_NEAR(us / 1000.0, ms, 1000.0);
    EXPECT_NEAR(static_cast<double>(timing::get_monotonic_ms()), ms, 1000.0);
    EXPECT_LE(timing::get_time_ms(), 0xFFFFFFFFull);
    const auto up = timing::get_uptime_ms();
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(timing::get_uptime_ms() - up, 19);
}

TEST(clocks, interval_gate)
{
    timing::interval_gate gate(0);
    EXPECT_TRUE(gate.has_elapsed()); // a new gate compares against 0
    gate.restart();
    EXPECT_EQ(gate.interval(), 1);

    timing::interval_gate slow(60000);
    slow.restart();
    EXPECT_FALSE(slow.has_elapsed());

    timing::interval_gate quick(10);
    quick.restart();
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(quick.has_elapsed());
}

TEST(measurement, stopwatch)
{
    timing::high_precision_timer t;
    t.start();
    std::this_thread::sleep_for(20ms);
    t.stop();
    EXPECT_GE(t.elapsed_ms(), 19.0);
    EXPECT_GE(t.elapsed_ms_until(timing::high_precision_timer::counter_now()), t.elapsed_ms());
}

TEST(measurement, rate_counter_reports_per_period)
{
    timing::rate_counter r("frames", 0.05);
    r.add(10);
    EXPECT_EQ(r.get_rate(), 0.0);
    EXPECT_EQ(r.get_rate(), 0.0);
    std::this_thread::sleep_for(60ms);
    r.add(5);
    const double rate = r.get_rate();
    EXPECT_GT(rate, 0.0);
    EXPECT_LE(rate, 15.0 / 0.05);
    EXPECT_EQ(r.get_rate(), rate); // counting restarted, same value within the period

    timing::rate_counter zero("zero", 0.0);
    zero.add(1);
    const double z = zero.get_rate();
    EXPECT_TRUE(std::isfinite(z));
}

TEST(measurement, sample_history_statistics)
{
    timing::sample_history h("latency", 0, 3);
    EXPECT_EQ(h.get_sample_rate(), 0.0);
    EXPECT_EQ(h.get_mean(), 0u);
    for (int v : {10, 2, 4, 6})
        h.add(v);
    EXPECT_EQ(h.size(), 3u); // the three newest
    EXPECT_EQ(h.get_min(), 2);
    EXPECT_EQ(h.get_max(), 6);
    EXPECT_EQ(h.get_mean(), 4u);
    EXPECT_DOUBLE_EQ(h.get_mean_value(), 4.0);
    EXPECT_NEAR(h.get_standard_deviation(), 1.63299, 1e-4);
    EXPECT_GT(h.get_sample_rate(), 0.0);

    timing::sample_history one("one", 1000, 10);
    one.add(5);
    EXPECT_EQ(one.get_sample_rate(), 0.0);
    EXPECT_EQ(one.get_max(), 5); // dirty statistics are refreshed on read

    timing::sample_history cleared("cleared", 0, 10);
    cleared.add(7, true);
    EXPECT_EQ(cleared.size(), 0u);
    EXPECT_EQ(cleared.get_max(), 7); // statistics taken before the samples were dropped
}

TEST(measurement, scoped_duration_prints_above_threshold)
{
    testing::internal::CaptureStdout();
    { timing::scoped_duration d("load", 0); }
    { timing::scoped_duration d("quick", 500); }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("load duration : "), std::string::npos);
    EXPECT_NE(out.find(" ms"), std::string::npos);
    EXPECT_EQ(out.find("quick"), std::string::npos);
}
