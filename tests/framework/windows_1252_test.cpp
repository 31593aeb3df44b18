#include "kesa/windows_1252.h"

#include <gtest/gtest.h>

TEST(windows_1252, converts_both_ways_through_the_c1_table)
{
    struct row {
        const char* utf8;
        const char* cp1252;
    };
    const row rows[] = {
        {"plain ASCII", "plain ASCII"},
        {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},                 // Latin-1 range
        {"\xE2\x82\xAC 5", "\x80 5"},                             // euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2", "\x93q\x94 \x99"}, // quotes, trade mark
        {"\xC5\xB8\xC5\x92", "\x9F\x8C"},                         // Y with diaeresis, OE
        {"\xC2\x81", "\x81"},                                     // undefined byte keeps its value
    };
    for (const auto& r : rows) {
        EXPECT_EQ(kesa::utf8_to_windows_1252(r.utf8), r.cp1252) << r.utf8;
        EXPECT_EQ(kesa::windows_1252_to_utf8(r.cp1252), r.utf8) << r.utf8;
    }
}

TEST(windows_1252, unmappable_and_malformed_text_becomes_the_default_char)
{
    EXPECT_EQ(kesa::utf8_to_windows_1252("\xE4\xB8\xAD-\xF0\x9F\x98\x80"), "?-?"); // CJK, emoji
    EXPECT_EQ(kesa::utf8_to_windows_1252("a\xC3"), "a?");                          // cut sequence
    EXPECT_EQ(kesa::utf8_to_windows_1252("\xC0\xAF" "b"), "??b");                   // overlong '/'
    EXPECT_EQ(kesa::utf8_to_windows_1252("\xED\xA0\x80"), "???");                   // surrogate
    EXPECT_EQ(kesa::utf8_to_windows_1252(""), "");
    EXPECT_EQ(kesa::to_windows_1252(0x20AC), 0x80);
    EXPECT_EQ(kesa::to_windows_1252(0x0100), -1);
}
