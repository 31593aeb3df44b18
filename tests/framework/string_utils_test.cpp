#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/string_utils.h"
#include "tests/support/test_support.h"

namespace su = kesa::string_utils;
using kesa::test::log_capture;

TEST(string_utils, format_string_around_the_first_buffer)
{
    EXPECT_EQ(su::format_string("%s-%d-%.2f", "a", 42, 1.5), "a-42-1.50");
    for (const int n : {0, 127, 128, 1000}) {
        log_capture log;
        const std::string s = su::format_string("%s", std::string(n, 'x').c_str());
        EXPECT_EQ(s, std::string(n, 'x')) << n;
        EXPECT_TRUE(log.records().empty());
    }
}

TEST(string_utils, split_drops_empty_pieces)
{
    using v = std::vector<std::string>;
    EXPECT_EQ(su::split(",a,", ','), v{"a"});
    EXPECT_EQ(su::split("", ','), v{});
    EXPECT_EQ(su::split("a,,b", ','), (v{"a", "b"}));
    EXPECT_EQ(su::split("a,,b", ',', true), (v{"a,", ",", "b"}));
    EXPECT_EQ(su::split("one two", ' '), (v{"one", "two"}));
}

TEST(string_utils, join_and_replace_all)
{
    EXPECT_EQ(su::join(std::vector<std::int32_t>{1, -2, 30}, ", "), "1, -2, 30");
    EXPECT_EQ(su::join(std::vector<std::int32_t>{}, ","), "");
    EXPECT_EQ(su::join(std::vector<std::string>{"a", "", "c"}, '/'), "a//c");
    EXPECT_EQ(su::replace_all("a:b:c", ":", "_"), "a_b_c");
    EXPECT_EQ(su::replace_all("aa", "a", "aa"), "aaaa");
    EXPECT_EQ(su::replace_all("abc", "", "x"), "abc");
}

TEST(string_utils, extract_cuts_and_checks_positions)
{
    std::string s = "abcdef";
    EXPECT_EQ(su::extract(s, 2, 4), "cd");
    EXPECT_EQ(s, "abef");

    s = "abcdef";
    EXPECT_EQ(su::extract(s, 2, 10), "cdef");
    EXPECT_EQ(s, "ab");

    s = "abcdef";
    log_capture log;
    EXPECT_EQ(su::extract(s, 4, 2), "");
    EXPECT_EQ(s, "abcdef");
    EXPECT_EQ(log.containing("string_utils::extract : invalid positions").size(), 1u);
    EXPECT_EQ(su::extract(s, 6, 9), "");
    EXPECT_EQ(s, "abcdef");
    EXPECT_EQ(log.containing("string_utils::extract : invalid start position").size(), 1u);
}

TEST(string_utils, word_filters)
{
    EXPECT_EQ(su::to_lower("Main PROJECTOR 2 \xC9"), "main projector 2 \xC9");
    struct row {
        const char* text;
        const char* filter;
        bool all;
        char sep;
        bool expected;
    };
    const row rows[] = {
        {"Main Projector", "PROJ main", true, ' ', true},
        {"Main Projector", "proj side", true, ' ', false},
        {"Main Projector", "proj,side", false, ',', true},
        {"Main Projector", "left,side", false, ',', false},
        {"Main Projector", "", false, ',', true},
        {"Main Projector", ",,", false, ',', true},
        {"Main Projector", "  ", true, ' ', true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(su::contains_all_words(r.text, r.filter, r.all, r.sep), r.expected) << r.filter;
}

TEST(string_utils, ip_addresses)
{
    for (const char* good : {"10.1.2.3", "255.255.255.255", "010.1.1.1", "127.0.0.1"})
        EXPECT_TRUE(su::is_ip_address(good)) << good;
    for (const char* bad : {"", "0.0.0.0", "256.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3.4", ".1.2.3.4",
                            "1.2.3.4.", "1.2.3.-4", "1.2.3. 4", "1.2.3.99999999999999999999"})
        EXPECT_FALSE(su::is_ip_address(bad)) << bad;
}

TEST(string_utils, number_texts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(su::to_string(0.5), "0.5");
    EXPECT_EQ(su::to_string(1.0), "1");
    EXPECT_EQ(su::to_string(0.333333333), "0.333333");
    EXPECT_EQ(su::to_string(1234567.0), "1.23457e+06");
    EXPECT_EQ(su::to_string(0.00001), "1e-05");
    EXPECT_EQ(su::to_string(-inf), "-inf");
    EXPECT_EQ(su::to_string(std::uint16_t{65535}), "65535");
    EXPECT_EQ(su::to_string(kesa::math::vector<2, float>{nanf, 2.5f}), "0 2.5");
    EXPECT_EQ(su::to_string(kesa::math::vector<3, float>{1.f, static_cast<float>(inf), -0.25f}), "1 0 -0.25");
    // The same text as a default-formatted stream gives.
    for (const double d : {3.14159265, -2e-300, 1e21, 100000.0, 123456.5}) {
        std::ostringstream os;
        os << d;
        EXPECT_EQ(su::to_string(d), os.str());
    }
}

TEST(string_utils, read_until_close_tag)
{
    std::istringstream in("\nfirst line\r\n  second\r\n</lines>\r\n<next>");
    EXPECT_EQ(su::read_until_close_tag(in, "</lines>"), "first line\n  second");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "<next>");

    std::istringstream empty("</lines>\n");
    EXPECT_EQ(su::read_until_close_tag(empty, "</lines>"), "");

    log_capture log;
    std::istringstream truncated("a\nb");
    EXPECT_EQ(su::read_until_close_tag(truncated, "</lines>"), "a\nb");
    EXPECT_EQ(log.containing("token == close_tag").size(), 1u);
}
