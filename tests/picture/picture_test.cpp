#include "kesa/picture.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using kesa::picture_grey8;
using kesa::picture_rgb8;
using kesa::picture_rgba16f;
using kesa::picture_rgba8;

namespace {

/// A grey picture whose element at (x, y) is 10 * y + x.
picture_grey8 numbered(int width, int height)
{
    picture_grey8 p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y, 0) = static_cast<std::uint8_t>(10 * y + x);
    return p;
}

} // namespace

TEST(picture, resize_keeps_the_buffer_only_for_the_same_size)
{
    picture_rgb8 p(4, 2);
    p.at(1, 1, 2) = 42;
    const std::uint8_t* before = p.data();
    p.resize(4, 2);
    EXPECT_EQ(p.data(), before);
    EXPECT_EQ(p.at(1, 1, 2), 42);

    p.resize(2, 4); // same pixel count, new buffer
    EXPECT_NE(p.data(), before);
    EXPECT_EQ(p.line_size(), 6);
    EXPECT_EQ(p.data_size(), 24);

    p.resize(0, 5);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.line_size(), 0);
    EXPECT_EQ(p.data_size(), 0);
    EXPECT_EQ(p.height(), 5);
}

TEST(picture, bad_sizes_are_refused)
{
    kesa::test::log_capture log;
    picture_rgb8 p(3, 3);
    p.resize(-1, 4);
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.height(), 3);
    EXPECT_FALSE(log.containing("width >= 0 && height >= 0").empty());

    // Past the 32-bit element count: an allocation failure, not an overflow.
    EXPECT_THROW(p.resize(70000, 70000), std::bad_alloc);
    EXPECT_EQ(p.width(), 3);
    EXPECT_FALSE(picture_rgba8::size_fits(32768, 16384));
    EXPECT_TRUE(picture_rgba8::size_fits(32767, 16384));
}

TEST(picture, out_of_range_access_reports_and_uses_the_first_element)
{
    kesa::test::log_capture log;
    picture_grey8 p = numbered(3, 2);
    EXPECT_EQ(p.at(0, 2, 0), 0); // one row past the end
    EXPECT_FALSE(log.containing("0 <= pos && pos < data_size_").empty());
    EXPECT_EQ(p[-1], 0);
    p.set_red(3, 1, 99); // column past the end of the last row
    EXPECT_EQ(p.at(0, 0, 0), 99);
    EXPECT_FALSE(log.containing("pos >= 0 && pos < width_ * height_ * depth_").empty());

    picture_rgb8 rgb(2, 2);
    rgb.set_pixel(1, 1, {1, 2, 3});
    EXPECT_EQ(rgb.get_pixel(1, 1), (picture_rgb8::pixel_type{1, 2, 3}));
    rgb.set_pixel(2, 1, {7, 8, 9});
    EXPECT_EQ(rgb.get_pixel(0, 0), (picture_rgb8::pixel_type{7, 8, 9}));

    // A picture without pixels has no first element: nothing is touched.
    picture_rgba8 none;
    none.at(5, 5, 1) = 3;
    none.set_alpha(0, 0, 9);
    EXPECT_EQ(none.alpha(0, 0), 0);
    EXPECT_EQ(none.get_pixel(0, 0), (picture_rgba8::pixel_type{}));
}

TEST(picture, copy_duplicates_and_move_hands_over)
{
    picture_grey8 a = numbered(3, 2);
    picture_grey8 b = a;
    ASSERT_NE(a.data(), b.data());
    b.at(0, 0, 0) = 200;
    EXPECT_EQ(a.at(0, 0, 0), 0);

    const std::uint8_t* buffer = b.data();
    picture_grey8 c;
    c = std::move(b);
    EXPECT_EQ(c.data(), buffer);
    EXPECT_EQ(c.width(), 3);
    EXPECT_EQ(c.data_size(), 6);
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.depth(), 1);

    picture_grey8 empty;
    picture_grey8 d = numbered(2, 2);
    d = empty;
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.width(), 0);
}

TEST(picture, flip_swaps_rows_around_the_middle)
{
    picture_grey8 p = numbered(2, 5);
    p.flip_vertically();
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(p.at(1, y, 0), 10 * (4 - y) + 1) << "row " << y;
}

TEST(picture, set_aligned_takes_plain_and_padded_layouts)
{
    // 3 x 2 grey picture; padded to 4 x 4 with alignment 4.
    std::vector<std::uint8_t> padded(16, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            padded[static_cast<std::size_t>(y * 4 + x)] = static_cast<std::uint8_t>(10 * y + x);
    std::vector<std::uint8_t> plain = {0, 1, 2, 10, 11, 12};
    // Padded height only: rows are not padded, extra rows are ignored.
    std::vector<std::uint8_t> tall = {0, 1, 2, 3, 10, 11, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0};

    struct case_t {
        const char* name;
        const std::uint8_t* data;
        std::int64_t length;
        int width, alignment;
        bool taken;
    } cases[] = {
        {"plain", plain.data(), 6, 3, 4, true},
        {"padded rows and height", padded.data(), 16, 3, 4, true},
        {"padded height only", tall.data(), 16, 4, 4, true},
        {"length of neither", padded.data(), 12, 3, 4, false},
        {"shorter than plain", plain.data(), 5, 3, 4, false},
    };
    for (const auto& c : cases) {
        picture_grey8 p(1, 1);
        p.at(0, 0, 0) = 77;
        p.set_aligned(c.data, c.length, c.width, 2, c.alignment);
        if (!c.taken) {
            EXPECT_EQ(p.width(), 1) << c.name;
            EXPECT_EQ(p.at(0, 0, 0), 77) << c.name;
            continue;
        }
        ASSERT_EQ(p.width(), c.width) << c.name;
        ASSERT_EQ(p.height(), 2) << c.name;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(p.at(x, y, 0), 10 * y + x) << c.name;
    }
}

TEST(picture, scale_takes_window_means_clamped_at_the_border)
{
    picture_grey8 p = numbered(4, 4);
    p.scale(2, 2);
    ASSERT_EQ(p.width(), 2);
    // Target (0, 0) samples source (0, 0): mean of rows 0-1, columns 0-1.
    EXPECT_EQ(p.at(0, 0, 0), (0 + 1 + 10 + 11) / 4);
    // Target (1, 1) samples source (2, 2): mean of rows 1-3, columns 1-3 = 22.
    EXPECT_EQ(p.at(1, 1, 0), 22);

    picture_grey8 zero = numbered(3, 3);
    zero.scale(0, 4);
    EXPECT_TRUE(zero.empty());
    EXPECT_EQ(zero.height(), 4);
}

TEST(picture, resample_modes)
{
    const picture_grey8 src = numbered(4, 4);
    picture_grey8 out;

    src.resample_to(out, 2, 2, 0);
    EXPECT_EQ(out.at(1, 1, 0), 22); // nearest: source (2, 2)

    src.resample_to(out, 2, 2, 1); // window radius truncate(2) / 2 = 1
    EXPECT_EQ(out.at(1, 0, 0), (1 + 2 + 3 + 11 + 12 + 13) / 6);

    src.resample_to(out, 2, 2, 2); // 2 x 2 blocks
    EXPECT_EQ(out.at(0, 0, 0), (0 + 1 + 10 + 11) / 4);
    EXPECT_EQ(out.at(1, 1, 0), (22 + 23 + 32 + 33) / 4);

    src.resample_to(out, 4, 4, 2); // same size: a copy
    EXPECT_EQ(out.at(3, 2, 0), 23);

    src.resample_to(out, 8, 8, 2); // enlarging: empty blocks
    for (int i = 0; i < out.data_size(); ++i)
        ASSERT_EQ(out[i], 0);
}

TEST(picture, half_float_means_round_to_nearest)
{
    picture_rgba16f p(2, 1);
    for (int c = 0; c < 4; ++c) {
        p.at(0, 0, c) = 1.0f + 1.0f / 1024.0f;
        p.at(1, 0, c) = 1.0f + 2.0f / 1024.0f;
    }
    // The mean lies halfway between two halves: truncation would give the
    // lower one, rounding to nearest even gives the upper one.
    picture_rgba16f out;
    p.resample_to(out, 1, 1, 2);
    EXPECT_EQ(static_cast<float>(out.at(0, 0, 0)), 1.0f + 2.0f / 1024.0f);
}

TEST(half, converts_every_value_and_rounds_ties_to_even)
{
    for (std::uint32_t bits = 0; bits < 0x10000u; ++bits) {
        const auto h = kesa::half::from_bits(static_cast<std::uint16_t>(bits));
        const float f = h;
        if (std::isnan(f))
            continue;
        ASSERT_EQ(kesa::half(f).bits(), bits) << std::hex << bits;
    }
    struct case_t {
        float value;
        std::uint16_t bits;
    } cases[] = {
        {1.0f + 1.0f / 2048.0f, 0x3C00},        // tie, rounds to even (down)
        {1.0f + 3.0f / 2048.0f, 0x3C02},        // tie, rounds to even (up)
        {65519.0f, 0x7BFF},                     // largest finite
        {65520.0f, 0x7C00},                     // overflows to infinity
        {std::ldexp(1.0f, -25), 0x0000},        // half the smallest subnormal: tie to zero
        {std::ldexp(1.5f, -25), 0x0001},        // above the tie
        {-std::ldexp(1.0f, -14), 0x8400},       // smallest normal, negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(kesa::half(c.value).bits(), c.bits) << c.value;
    EXPECT_TRUE(std::isnan(static_cast<float>(kesa::half(std::nanf("")))));
}
