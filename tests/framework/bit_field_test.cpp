#include <cstdint>

#include <gtest/gtest.h>

#include "kesa/bit_field.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;

namespace {
enum flag : std::uint8_t { first = 0, second = 1, device_23 = 23, top = 31, outside = 32 };
using flags = kesa::bit_field<std::uint32_t, flag>;
} // namespace

TEST(bit_field, checked_bit_access)
{
    log_capture log;
    flags f(0x80000000u);
    EXPECT_TRUE(f.get_bit_value(top));
    EXPECT_FALSE(f.get_bit_value(first));

    f.set_bit_value(device_23);
    f.set_bit_value(top, false);
    EXPECT_EQ(f.value(), 1u << 23);
    f.set_bit_values(first, second);
    EXPECT_EQ(f.value(), (1u << 23) | 3u);

    EXPECT_TRUE(f.take_bit_value(second));
    EXPECT_FALSE(f.get_bit_value(second));
    EXPECT_FALSE(f.take_bit_value(second));
    EXPECT_TRUE(log.records().empty());

    // Bad indices are reported and change nothing.
    const auto before = f.value();
    EXPECT_FALSE(f.get_bit_value(outside));
    f.set_bit_value(outside);
    f.set_bit_values(outside, top); // the good index is still set
    EXPECT_EQ(f.value(), before | (1u << 31));
    EXPECT_FALSE(f.take_bit_value(outside));
    EXPECT_EQ(log.containing("bit_field::get_bit_value : invalid bit index").size(), 2u);
    EXPECT_EQ(log.containing("bit_field::set_bit_value : invalid bit index").size(), 3u);
    EXPECT_EQ(log.containing("bit < (int)sizeof( type ) * 8").size(), 5u);

    // A signed index type: negative numbers are as bad as large ones.
    kesa::bit_field<std::uint32_t, int> g;
    g.set_bit_value(-1);
    EXPECT_EQ(g.value(), 0u);
}
