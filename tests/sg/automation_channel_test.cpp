// The automation axis record and its predictor: initial values, every mode
// with a lead, the timeout that resets a stopped axis, and a timeout of 0.
#include <gtest/gtest.h>

#include "kesa/sg/automation_channel.h"

namespace {

using kesa::sg::automation_channel;

TEST(automation_channel, a_new_record)
{
    const automation_channel c;
    EXPECT_TRUE(c.recent_values_.empty() && c.recent_rates_.empty() && c.filtered_values_.empty());
    EXPECT_TRUE(c.name_.empty());
    EXPECT_EQ(c.value_, 0.0);
    EXPECT_EQ(c.velocity_, 0.0);
    EXPECT_EQ(c.motor_velocity_, 0.0);
    EXPECT_EQ(c.acceleration_, 0.0);
    EXPECT_EQ(c.min_seen_, 2147483647.0);
    EXPECT_EQ(c.max_seen_, -2147483648.0);
}

automation_channel moving_axis(double timeout_s)
{
    automation_channel c;
    c.value_ = 2.0;
    c.velocity_ = 0.5;
    c.acceleration_ = 0.1;
    c.motor_velocity_ = 1.0;
    c.last_sample_ms_ = 10000;
    c.timeout_s_ = timeout_s;
    c.recent_values_ = {2.0, 1.9};
    return c;
}

TEST(automation_channel, predict_by_mode)
{
    // Last sample 100 ms ago, lead 100 ms: t = 0.2 s.
    struct row {
        int mode;
        double expected;
    };
    for (const row r : {row{0, 2.0}, row{1, 2.1}, row{2, 2.104}, row{3, 2.2}, row{7, 2.0}, row{-1, 2.0}}) {
        automation_channel c = moving_axis(1.0);
        EXPECT_NEAR(c.predict(r.mode, 100, 10100), r.expected, 1e-12) << r.mode;
        EXPECT_EQ(c.recent_values_.size(), 2u);
    }
}

TEST(automation_channel, a_stopped_axis_is_reset)
{
    // Timeout 0.5 s, last sample 800 ms ago.
    for (int mode : {0, 1, 2}) {
        automation_channel c = moving_axis(0.5);
        EXPECT_DOUBLE_EQ(c.predict(mode, 0, 10800), 2.0) << mode;
        EXPECT_TRUE(c.recent_values_.empty());
        EXPECT_EQ(c.velocity_, 0.0);
        EXPECT_EQ(c.acceleration_, 0.0);
    }
    automation_channel motor = moving_axis(0.5);
    EXPECT_DOUBLE_EQ(motor.predict(3, 0, 10800), 2.8);
    // A timeout of 0 never resets.
    automation_channel never = moving_axis(0.0);
    EXPECT_DOUBLE_EQ(never.predict(1, 0, 60000), 2.0 + 0.5 * 50.0);
    EXPECT_EQ(never.recent_values_.size(), 2u);
}

} // namespace
