#include "kesa/timing/date_time.h"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

using kesa::timing::date_time;

TEST(date_time_order, strict_order_ignores_day_of_week)
{
    const date_time a(2025, 7, 10);
    const date_time b(2025, 7, 10, 4, 0, 0, 0, 0);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    // A strict order: equal day numbers are neither greater nor less.
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(b > a);

    const date_time later(2025, 7, 10, 0, 0, 0, 0, 1);
    EXPECT_TRUE(a < later);
    EXPECT_TRUE(later > a);
    EXPECT_FALSE(a > later);
}

TEST(date_time_days, day_numbers_and_day_steps)
{
    EXPECT_DOUBLE_EQ(date_time(2000, 1, 1).to_day_number(), 2451545.0);
    EXPECT_DOUBLE_EQ(date_time(2000, 1, 1, 0, 12, 0, 0, 0).to_day_number(), 2451545.5);
    EXPECT_EQ(date_time(2451545.49999999), date_time(2000, 1, 1, 0, 11, 59, 59, 999));
    EXPECT_EQ(date_time(2451545.5), date_time(2000, 1, 1, 0, 12, 0, 0, 0));

    EXPECT_EQ(date_time(2000, 2, 29, 0, 23, 59, 59, 999).next_day(), date_time(2000, 3, 1, 0, 23, 59, 59, 999));
    EXPECT_EQ(date_time(2000, 3, 1).previous_day(), date_time(2000, 2, 29));
    EXPECT_EQ(date_time(1900, 3, 1).previous_day(), date_time(1900, 2, 28));
    EXPECT_EQ(date_time(2024, 12, 31).next_day(), date_time(2025, 1, 1));
}

TEST(date_time_text, formats)
{
    struct row {
        date_time value;
        const char* year;
        const char* hour;
        const char* text;
    };
    const row rows[] = {
        {date_time(5, 3, 9), "5/03/09", "00:00:00", "5/03/09 12:00 AM"},
        {date_time(2025, 7, 10, 4, 0, 5, 0, 0), "2025/07/10", "00:05:00", "2025/07/10 12:05 AM"},
        {date_time(2025, 7, 10, 4, 0, 30, 0, 0), "2025/07/10", "00:30:00", "2025/07/10 12:30 AM"},
        {date_time(2025, 7, 10, 4, 9, 5, 7, 0), "2025/07/10", "09:05:07", "2025/07/10 09:05 AM"},
        {date_time(2025, 7, 10, 4, 12, 30, 0, 0), "2025/07/10", "12:30:00", "2025/07/10 12:30 PM"},
        {date_time(2025, 7, 10, 4, 13, 5, 0, 0), "2025/07/10", "13:05:00", "2025/07/10 01:05 PM"},
        {date_time(2025, 7, 10, 4, 23, 59, 0, 0), "2025/07/10", "23:59:00", "2025/07/10 11:59 PM"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.value.format_year(), r.year);
        EXPECT_EQ(r.value.format_hour(), r.hour);
        EXPECT_EQ(r.value.to_string(), r.text);
    }

    date_time compact(2025, 7, 10, 4, 14, 3, 22, 0);
    compact.date_separator.clear();
    compact.time_separator.clear();
    EXPECT_EQ(compact.format_year(), "20250710");
    EXPECT_EQ(compact.format_hour(), "140322");

    EXPECT_EQ(date_time(2025, 7, 10).to_long_date_string(), "10 Jul 2025");
    EXPECT_EQ(date_time::month_abbreviation(1), "Jan");
    EXPECT_EQ(date_time::month_abbreviation(12), "Dec");
    EXPECT_EQ(date_time::month_abbreviation(13), "The Ides of March");
    EXPECT_EQ(date_time::month_abbreviation(0), "The Ides of March");
}

TEST(date_time_forms, stream_round_trip)
{
    const date_time d(2025, 7, 10, 4, 14, 3, 22, 120);
    std::ostringstream os;
    os << d;
    EXPECT_EQ(os.str(), "2025 7 4 10 14 3 22 120");
    std::istringstream is(os.str());
    date_time back(1, 1, 1);
    is >> back;
    EXPECT_EQ(back, d);

    std::istringstream bad("2025 7 4 10 99999 3 22 120");
    is.clear();
    bad >> back;
    EXPECT_TRUE(bad.fail());
}

TEST(date_time_forms, json_keys_and_missing_or_bad_values)
{
    const date_time d(2025, 7, 10, 4, 14, 3, 22, 120);
    nlohmann::json j = {{"other", 1}};
    d.to_json(j);
    EXPECT_EQ(j["other"], 1);
    for (const char* key : {"year", "month", "day_of_week", "day", "hour", "minute", "second", "milliseconds"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["day_of_week"], 4);

    date_time back(1, 1, 1);
    back.from_json(j);
    EXPECT_EQ(back, d);

    kesa::test::log_capture log;
    j.erase("day_of_week");
    back.from_json(j);
    EXPECT_EQ(back.day_of_week, 0);
    EXPECT_EQ(back.hour, 14);
    EXPECT_TRUE(log.records().empty());

    const nlohmann::json holder = {{"built", j}, {"broken", {{"year", "x"}}}};
    EXPECT_EQ(date_time::read_json_key(holder, "missing"), date_time::unset_date());
    EXPECT_EQ(date_time::read_json_key(holder, "built").hour, 14);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(date_time::read_json_key(holder, "broken").year, 0);
    EXPECT_EQ(log.containing("Exception caught while getting value for key 'year'").size(), 1u);
}

TEST(date_time_forms, current_time_is_plausible)
{
    const date_time now;
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.milliseconds, 999);
    EXPECT_LE(now.day_of_week, 6);
}
