#include "kesa/timing/time.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using ktime = kesa::timing::time;
namespace timing = kesa::timing;

namespace {

/// Restores the process default frame rate after a test changes it.
class default_rate_guard {
public:
    default_rate_guard() : saved_(timing::get_default_frame_rate()) {}
    ~default_rate_guard() { timing::set_default_frame_rate(saved_); }

private:
    std::int64_t saved_;
};

ktime at(double usec, std::int64_t rate)
{
    ktime t(usec);
    t.frame_rate = rate;
    return t;
}

} // namespace

TEST(time_frames, frame_and_time_code_round_trip_at_standard_rates)
{
    // Each rate counts as its whole-hertz neighbour; a frame number converts
    // to a time and back, and the time-code text of that time shows the
    // frame within its second.
    struct row {
        std::int64_t rate;
        std::int64_t whole_hz;
    };
    const row rows[] = {{24000, 24}, {25000, 25}, {29970, 30}, {30000, 30},
                        {50000, 50}, {59940, 60}, {60000, 60}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rate);
        for (std::int64_t frame : {std::int64_t{0}, std::int64_t{1}, r.whole_hz - 1, r.whole_hz, 3600 * r.whole_hz + 7}) {
            ktime t = at(0, r.rate);
            t.from_frame(frame);
            EXPECT_EQ(t.to_frame(), frame);
            EXPECT_EQ(t.get_frames(), frame % r.whole_hz);
            EXPECT_EQ(t.get_subframes(), 0);
        }
        ktime t = at(0, r.rate);
        t.set_time_code(1, 2, 3, r.whole_hz - 1);
        std::ostringstream expect;
        expect << "01:02:03:" << (r.whole_hz - 1);
        EXPECT_EQ(t.to_string(), expect.str());
        EXPECT_EQ(t.to_packed_time_code(), 1020300 + r.whole_hz - 1);
    }
}

TEST(time_frames, ntsc_rates_count_as_whole_hertz)
{
    EXPECT_EQ(at(33366.666, 29970).to_frame(), 1);
    EXPECT_EQ(at(33366.666, 23976).to_frame(), 0);
    EXPECT_EQ(at(-1, 30000).to_frame(), 0);
    EXPECT_EQ(at(1999999, 1000).to_frame(), 1);
}

TEST(time_frames, invalid_rates_never_divide_by_zero)
{
    // Rates below 500 mHz round to 0 Hz: frame arithmetic falls back to the
    // default rate instead of producing inf or NaN.
    default_rate_guard guard;
    for (std::int64_t rate : {1, 499, -5, 0}) {
        SCOPED_TRACE(rate);
        ktime t = at(0, rate);
        t.from_frame(30);
        EXPECT_TRUE(std::isfinite(t.usec));
        EXPECT_DOUBLE_EQ(t.usec, 1000000.0);
        EXPECT_EQ(t.to_frame(), 30);
        EXPECT_EQ(t.to_time_code_string(rate), "00:00:01:00");
    }
    // NaN and infinite times convert to bounded integers, not undefined ones.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(at(nan, 30000).to_frame(), 0);
    EXPECT_EQ(at(inf, 30000).to_milliseconds(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(at(-inf, 30000).get_hours(), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(at(nan, 0) == at(0.2, 0));
    // A default rate that itself rounds to 0 Hz falls back to 30 Hz.
    timing::set_default_frame_rate(100);
    EXPECT_EQ(at(1000000, 0).to_frame(), 30);
}

TEST(time_frames, default_rate_follows_setter)
{
    default_rate_guard guard;
    timing::set_default_frame_rate(30000);
    const ktime t(1000000);
    EXPECT_EQ(t.to_frame(), 30);
    EXPECT_EQ(timing::set_default_frame_rate(25000), 30000);
    EXPECT_EQ(t.to_frame(), 25);
    timing::set_default_frame_rate(-5);
    EXPECT_EQ(timing::get_default_frame_rate(), 30000);
}

TEST(time_values, compare_whole_microseconds_and_add_keep_left_rate)
{
    EXPECT_TRUE(ktime(0.9) == ktime(0.1));
    EXPECT_TRUE(ktime(-0.5) == ktime(0.4));
    EXPECT_FALSE(ktime(1.0) < ktime(1.9));
    EXPECT_TRUE(ktime(1.0) < ktime(2.0));
    EXPECT_TRUE(ktime(2.0) >= ktime(2.5));
    const ktime sum = at(1.5, 25000) + at(2.25, 50000);
    EXPECT_DOUBLE_EQ(sum.usec, 3.75);
    EXPECT_EQ(sum.frame_rate, 25000);
    EXPECT_FALSE(ktime(std::numeric_limits<double>::quiet_NaN()).is_zero());
    EXPECT_TRUE(ktime(0.0).is_zero());
}

TEST(time_code_text, printing)
{
    EXPECT_EQ(at(-3723040000.0, 25000).to_time_code_string(25000), "-01:02:03:01");
    EXPECT_EQ(at(0, 30000).to_string(), "00:00:00:00");
    EXPECT_EQ(at(360000000000.0, 30000).to_string(), "100:00:00:00");

    ktime packed = at(0, 25000);
    packed.packed_to_seconds(1023412);
    EXPECT_DOUBLE_EQ(packed.usec, 3754480000.0);
    EXPECT_EQ(packed.to_packed_time_code(), 1023412);
}

TEST(time_code_text, parsing)
{
    default_rate_guard guard;
    timing::set_default_frame_rate(25000);
    struct row {
        const char* text;
        std::int64_t h, m, s, f;
    };
    const row rows[] = {
        {"01:02:03:04", 1, 2, 3, 4}, {"9:1:2:3:4", 1, 2, 3, 4}, {"3:4", 0, 0, 3, 4},
        {"1::2", 0, 1, 0, 2},        {"10203", 0, 1, 2, 3},     {"1020304", 1, 2, 3, 4},
        {"5", 0, 0, 0, 5},           {"x:y", 0, 0, 0, 0},       {"1:-2:3", 0, 1, 0, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        ktime target = at(123, 50000);
        ASSERT_TRUE(timing::time_code::parse(r.text, target));
        EXPECT_EQ(target.frame_rate, 0);
        EXPECT_DOUBLE_EQ(target.usec, ktime::from_time_code(r.h, r.m, r.s, r.f).usec);
    }

    ktime target = at(1000000, 50000);
    ASSERT_TRUE(timing::time_code::parse("+10", target));
    EXPECT_DOUBLE_EQ(target.usec, 1400000.0); // 10 frames at the 25 fps default
    EXPECT_EQ(target.frame_rate, 50000);
    ASSERT_TRUE(timing::time_code::parse("-1:00", target));
    EXPECT_DOUBLE_EQ(target.usec, 400000.0);
    ASSERT_TRUE(timing::time_code::parse("-", target));
    EXPECT_DOUBLE_EQ(target.usec, 400000.0);
    EXPECT_FALSE(timing::time_code::parse("", target));

    // Printed text of a positive ktime at the default rate parses back to the
    // start of the same frame.
    const ktime printed = at(3754495000.0, 0);
    ktime back;
    ASSERT_TRUE(timing::time_code::parse(printed.to_string(), back));
    EXPECT_EQ(back.to_frame(), printed.to_frame());
}

TEST(time_code_text, frame_rate_classification)
{
    struct row {
        float fps;
        std::int64_t rate;
    };
    const row rows[] = {{23.976f, 23976}, {24.0f, 24000}, {25.0f, 25000}, {29.97f, 29970},
                        {30.0f, 30000},   {59.94f, 59940}, {120.0f, 120000}, {23.9f, -1},
                        {121.0f, -1},     {40.0f, -1},     {std::nanf(""), -1}};
    for (const auto& r : rows)
        EXPECT_EQ(timing::frame_rate_from_fps(r.fps), r.rate) << r.fps;
}

TEST(time_xml, element_round_trip)
{
    const double values[] = {0.0, 1000000.0, 0.1, -3723040000.0, 1234567.890123};
    for (double v : values) {
        SCOPED_TRACE(v);
        std::ostringstream os;
        os.precision(6);
        ktime(v).write_xml(os);
        EXPECT_EQ(os.precision(), 6);
        std::istringstream is(os.str());
        ktime back;
        ktime::read_xml(is, back);
        EXPECT_EQ(back.usec, v);
    }
    std::ostringstream os;
    ktime(1000000.0).write_xml(os);
    EXPECT_EQ(os.str(), "<time>\n<usec> 1000000 </usec>\n</time>\n");
}

TEST(time_xml, reading_old_form_and_foreign_tags)
{
    kesa::test::log_capture log;
    std::istringstream old("<time> <time_frame> 50 </time_frame> </time>");
    ktime t = at(0, 25000);
    ktime::read_xml(old, t);
    EXPECT_DOUBLE_EQ(t.usec, 2000000.0);
    EXPECT_TRUE(log.records().empty());

    std::istringstream other("<other> 5 </other>");
    ktime::read_xml(other, t);
    std::string token;
    other >> token;
    EXPECT_EQ(token, "<other>");

    std::istringstream truncated("<time> <usec> 40000 </usec>");
    ktime u;
    ktime::read_xml(truncated, u);
    EXPECT_DOUBLE_EQ(u.usec, 40000.0);
    EXPECT_EQ(log.containing("Assertion: token == \"</time>\"").size(), 1u);
}
