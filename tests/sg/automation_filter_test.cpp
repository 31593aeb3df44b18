// The adaptive filter of the automation input, on a test clock: smoothing,
// the dead band, speed and acceleration, the resets after a pause, the
// adaptive blend while the value slows down, and the inputs that would
// otherwise put infinities into the state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kesa/log_record.h"
#include "kesa/sg/automation_channel.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::automation_filter;
using kesa::test::log_capture;

struct settings {
    double period = 0.01;
    double dead_band = 0.0;
    double smoothing = 0.0;
    bool adaptive = false;
    double speed_threshold = 0.3;
    double sigma = 1.05;
};

// Feeds `samples` 10 ms apart (or at the given times) and returns the state.
automation_filter feed(const std::vector<double>& samples, const settings& s, std::vector<std::int64_t> times = {})
{
    automation_filter f;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int64_t now = times.empty() ? 1000 + 10 * static_cast<std::int64_t>(i) : times[i];
        automation_filter::update(f, samples[i], s.period, 0.5, s.dead_band, s.smoothing, s.adaptive,
                                  s.speed_threshold, s.sigma, true, now);
    }
    return f;
}

bool all_finite(const automation_filter& f)
{
    bool ok = std::isfinite(f.value_) && std::isfinite(f.velocity_) && std::isfinite(f.acceleration_);
    for (double v : f.recent_rates_)
        ok = ok && std::isfinite(v);
    return ok;
}

std::vector<double> ramp_then(std::vector<double> tail)
{
    std::vector<double> v;
    for (int i = 0; i < 12; ++i)
        v.push_back(i);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

TEST(automation_filter, cases_on_a_test_clock)
{
    struct row {
        const char* what;
        std::vector<double> samples;
        settings s;
        std::vector<std::int64_t> times;
        double output;
        double speed;
        double acceleration;
    };
    settings dead;
    dead.dead_band = 0.005;
    settings smooth;
    smooth.smoothing = 0.5;
    settings no_period;
    no_period.period = 0.0;
    settings adaptive;
    adaptive.adaptive = true;
    settings no_threshold = adaptive;
    no_threshold.speed_threshold = 0.0;
    settings zero_sigma = adaptive;
    zero_sigma.sigma = 0.0;
    settings tiny_sigma = adaptive;
    tiny_sigma.sigma = 1e-40;
    const std::vector<row> rows = {
        {"two values: the newest, no speed", {1.0, 2.0}, {}, {}, 2.0, 0.0, 0.0},
        {"three values", {0.0, 1.0, 3.0}, {}, {}, 3.0, 200.0, 10000.0},
        {"inside the dead band the output stays", {1.000, 1.002, 1.004}, dead, {}, 1.002, 0.0, 0.0},
        {"smoothing halves toward the last sample", {0.0, 10.0}, smooth, {}, 5.0, 0.0, 0.0},
        {"a period of 0 counts as 0.1 s", {0.0, 1.0, 3.0}, no_period, {}, 3.0, 20.0, 100.0},
        {"slowing down gives the second-newest output", ramp_then({11.125, 11.25}), adaptive, {}, 11.0, 12.5, 0.0},
        {"threshold 0 never blends", ramp_then({11.125, 11.25}), no_threshold, {}, 11.25, 12.5, 0.0},
        {"sigma 0 skips the adaptive stage", ramp_then({11.125, 11.25}), zero_sigma, {}, 11.25, 12.5, 0.0},
        {"a sigma whose weights overflow skips it too", ramp_then({11.125, 11.25}), tiny_sigma, {}, 11.25, 12.5, 0.0},
        {"two samples in one millisecond", {0.0, 1.0, 2.0, 3.0}, adaptive, {1000, 1010, 1010, 1010}, 3.0, 100.0, 0.0},
    };
    for (const auto& r : rows) {
        const automation_filter f = feed(r.samples, r.s, r.times);
        EXPECT_NEAR(f.value_, r.output, 1e-9) << r.what;
        EXPECT_NEAR(f.velocity_, r.speed, 1e-9) << r.what;
        EXPECT_NEAR(f.acceleration_, r.acceleration, 1e-6) << r.what;
        EXPECT_TRUE(all_finite(f)) << r.what;
        EXPECT_EQ(f.timeout_s_, 0.5) << r.what;
    }
    // The same-millisecond speeds count as 1 ms apart.
    const automation_filter same = feed({0.0, 1.0, 2.0, 3.0}, adaptive, {1000, 1010, 1010, 1010});
    EXPECT_EQ(same.recent_rates_.front(), 1.0);
    // Smoothing stores the smoothed samples.
    const automation_filter smoothed = feed({0.0, 10.0}, smooth);
    EXPECT_EQ(smoothed.recent_values_, (std::list<double>{5.0, 0.0}));
}

TEST(automation_filter, the_blend_is_logged_and_levels_follow_signed_speeds)
{
    settings adaptive;
    adaptive.adaptive = true;
    log_capture log;
    feed(ramp_then({11.125, 11.25}), adaptive);
    EXPECT_EQ(log.containing("Adaptive filtering : 0 -- [ 11.125 , 11 ] --> 11").size(), 1u);
    EXPECT_EQ(log.containing("Reset Adaptive filtering").size(), 1u) << "only the first update resets";

    // Moving down gives negative speeds, which lower the minimum level.
    std::vector<double> down;
    for (int i = 0; i < 13; ++i)
        down.push_back(-i);
    const automation_filter f = feed(down, adaptive);
    EXPECT_NEAR(f.min_seen_, -0.1, 1e-12);
    EXPECT_NEAR(f.max_seen_, -0.1, 1e-12) << "an even speed never spreads the levels";
    EXPECT_EQ(f.filtered_values_.size(), 5u);
    EXPECT_EQ(f.recent_rates_.size(), 10u);

    // Adaptive off empties the histories on every update.
    const automation_filter off = feed(down, settings{});
    EXPECT_TRUE(off.recent_rates_.empty());
    EXPECT_TRUE(off.filtered_values_.empty());
    EXPECT_EQ(off.min_seen_, 2147483647.0);
}

TEST(automation_filter, a_pause_resets_the_histories_but_keeps_the_samples)
{
    settings adaptive;
    adaptive.adaptive = true;
    automation_filter f = feed(ramp_then({}), adaptive);
    ASSERT_EQ(f.recent_rates_.size(), 10u);
    log_capture log;
    automation_filter::update(f, 12.0, 0.01, 0.0, 0.0, 0.0, true, 0.3, 1.05, false, 1000 + 110 + 101 + 10 * 11);
    EXPECT_TRUE(log.containing("Reset").empty()) << "logging is off";
    EXPECT_EQ(f.recent_values_.size(), 10u);
    EXPECT_EQ(f.recent_rates_.size(), 1u);
    EXPECT_EQ(f.filtered_values_.size(), 1u);
    EXPECT_EQ(f.value_, 12.0);

    // A first update always starts with the reset, whatever the clock says.
    automation_filter fresh;
    fresh.recent_rates_ = {1, 2, 3};
    fresh.filtered_values_ = {4};
    fresh.min_seen_ = 0.0;
    automation_filter::update(fresh, 1.0, 0.01, 0.0, 0.0, 0.0, true, 0.3, 1.05, false, 0);
    EXPECT_TRUE(fresh.recent_rates_.empty());
    EXPECT_TRUE(fresh.filtered_values_.empty());
    EXPECT_EQ(fresh.min_seen_, 2147483647.0);

    // A sample that is not a number changes nothing.
    const automation_filter before = f;
    automation_filter::update(f, std::nan(""), 0.01, 0.0, 0.0, 0.0, true, 0.3, 1.05, false, 5000);
    EXPECT_EQ(f.recent_values_, before.recent_values_);
    EXPECT_EQ(f.value_, before.value_);
}

} // namespace
