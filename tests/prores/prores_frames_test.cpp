// Hand-made frames: result codes, header forms, field placement, damaged
// slices and the row-size rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "kesa/prores/prores_decoder.h"
#include "prores_frame_builder.h"

namespace {

using namespace kesa::prores;
using prores_test::build_frame;
using prores_test::frame_params;

constexpr std::uint8_t untouched = 0xEE;

struct destination {
    destination(int width, int height, int row_bytes, std::uint32_t fourcc = prores_format_2vuy)
        : bytes(std::size_t(row_bytes > 0 ? row_bytes : 0) * std::size_t(height > 0 ? height : 0) + 16, untouched),
          buffer{bytes.data(), row_bytes, fourcc, width, height}
    {
    }
    std::uint8_t at(int x_byte, int y) const { return bytes[std::size_t(y) * buffer.row_bytes + x_byte]; }
    std::vector<std::uint8_t> bytes;
    prores_pixel_buffer buffer;
};

class prores_frames : public ::testing::Test {
protected:
    void TearDown() override { prores_decoder_destroy(handle_); }
    static constexpr int whole = std::numeric_limits<int>::min();
    std::int32_t decode(const std::vector<std::uint8_t>& frame, destination& d, int scale = 0, int size = whole)
    {
        return prores_decoder_decode_frame(handle_, frame.data(), size == whole ? std::int32_t(frame.size()) : size,
                                           &d.buffer, scale, false);
    }
    // Every pixel pair of rows [first, first + rows) with step `step`, over
    // `width` pixels, is (128, luma, 128, luma).
    static void expect_flat(const destination& d, int width, int first, int rows, int step, int luma)
    {
        for (int y = first, n = 0; n < rows; y += step, ++n)
            for (int x = 0; x < width / 2; ++x) {
                ASSERT_EQ(d.at(4 * x, y), 128) << x << "," << y;
                ASSERT_EQ(d.at(4 * x + 1, y), luma) << x << "," << y;
                ASSERT_EQ(d.at(4 * x + 3, y), luma) << x << "," << y;
            }
    }
    prores_decoder_handle* handle_ = prores_decoder_create(2, nullptr);
};

TEST_F(prores_frames, null_arguments_give_minus_50)
{
    const auto frame = build_frame({});
    destination d(64, 32, 128);
    EXPECT_EQ(prores_decoder_decode_frame(nullptr, frame.data(), 100, &d.buffer, 0, false), -50);
    EXPECT_EQ(prores_decoder_decode_frame(handle_, nullptr, 100, &d.buffer, 0, false), -50);
    EXPECT_EQ(prores_decoder_decode_frame(handle_, frame.data(), 100, nullptr, 0, false), -50);
    EXPECT_EQ(d.bytes[0], untouched);
}

struct code_case {
    const char* name;
    frame_params params;
    std::function<void(std::vector<std::uint8_t>&)> edit; ///< applied to the built frame
    int size_change;                                       ///< added to the size passed
    std::function<void(prores_pixel_buffer&)> edit_destination;
    std::int32_t expected; ///< 0: the frame's size
};

frame_params with(std::function<void(frame_params&)> f)
{
    frame_params p;
    f(p);
    return p;
}

TEST_F(prores_frames, result_codes)
{
    const code_case cases[] = {
        {"valid", {}, {}, 0, {}, 0},
        {"version_1", with([](auto& p) { p.version = 1; }), {}, 0, {}, 0},
        {"compact_header", with([](auto& p) { p.compact = true; }), {}, 0, {}, 0},
        {"declared_21_given_20", {}, [](auto& f) { f.resize(20); f[0] = f[1] = f[2] = 0, f[3] = 21; }, 0, {}, -2},
        {"declared_20", {}, [](auto& f) { f[0] = f[1] = f[2] = 0, f[3] = 20; }, 0, {}, -2},
        {"declared_more_than_given", {}, {}, -1, {}, -2},
        {"negative_size", {}, {}, -100000, {}, -2},
        {"version_2", with([](auto& p) { p.version = 2; }), {}, 0, {}, -2},
        {"header_below_20", {}, [](auto& f) { f[9] = 19; }, 0, {}, -2},
        {"zero_slices", with([](auto& p) { p.width = 0; }), {}, 0, {}, -2},
        {"picture_header_below_8", {}, [](auto& f) { f[28] = 7 << 3; }, 0, {}, -2},
        {"interlace_mode_3", with([](auto& p) { p.interlace = 1; }), [](auto& f) { f[20] |= 3 << 2; }, 0, {}, -3},
        {"one_row_short", {}, {}, 0, [](auto& d) { d.height -= 1; }, -4},
        {"one_pixel_narrow", {}, {}, 0, [](auto& d) { d.width -= 1; }, -4},
        {"row_bytes_short", {}, {}, 0, [](auto& d) { d.row_bytes = 127; }, -4},
        {"width_1918_row_for_1918", with([](auto& p) { p.width = 1918; p.height = 16; }), {}, 0,
         [](auto& d) { d.width = 1918; d.row_bytes = 1918 * 2; }, -4},
        {"width_1918_row_for_1920", with([](auto& p) { p.width = 1918; p.height = 16; }), {}, 0,
         [](auto& d) { d.width = 1918; d.row_bytes = 1920 * 2; }, 0},
        {"yuvs", {}, {}, 0, [](auto& d) { d.pixel_format = prores_format_yuvs; }, -1},
        {"l302", {}, {}, 0, [](auto& d) { d.pixel_format = prores_format_l302; d.row_bytes = 256; }, -1},
        {"l302_from_444", with([](auto& p) { p.chroma_format = 3; }), {}, 0,
         [](auto& d) { d.pixel_format = prores_format_l302; d.row_bytes = 256; }, -1},
        {"unknown_fourcc", {}, {}, 0, [](auto& d) { d.pixel_format = make_fourcc('a', 'b', 'c', 'd'); }, -1},
        {"chroma_format_1", with([](auto& p) { p.chroma_format = 1; }), {}, 0, {}, -1},
    };
    for (const auto& c : cases) {
        auto frame = build_frame(c.params);
        if (c.edit)
            c.edit(frame);
        destination d(c.params.width, c.params.height, 2 * ((c.params.width + 15) / 16 * 16));
        if (c.edit_destination)
            c.edit_destination(d.buffer);
        const std::int32_t expected = c.expected ? c.expected : std::int32_t(frame.size());
        EXPECT_EQ(decode(frame, d, 0, std::int32_t(frame.size()) + c.size_change), expected) << c.name;
        if (c.expected == 0)
            expect_flat(d, c.params.width, 0, c.params.height, 1, 178);
        else
            EXPECT_EQ(std::count(d.bytes.begin(), d.bytes.end(), untouched), std::ptrdiff_t(d.bytes.size())) << c.name;
    }
}

TEST_F(prores_frames, fields_go_to_their_rows)
{
    // Interlace mode 2: the first picture in the stream is the bottom field.
    frame_params p;
    p.interlace = 2;
    p.luma_dc = 1600;       // code 178
    p.second_luma_dc = 640; // 640 * 4 / 2 / 64 = 20: code 148
    const auto frame = build_frame(p);
    destination full(64, 32, 128);
    ASSERT_EQ(decode(frame, full), std::int32_t(frame.size()));
    expect_flat(full, 64, 1, 16, 2, 178);
    expect_flat(full, 64, 0, 16, 2, 148);

    // Half height and half size decode the first field into consecutive rows.
    destination half(64, 16, 128);
    ASSERT_EQ(decode(frame, half, 1), std::int32_t(frame.size()));
    expect_flat(half, 64, 0, 16, 1, 178);
    destination quarter(32, 16, 64);
    ASSERT_EQ(decode(frame, quarter, 2), std::int32_t(frame.size()));
    expect_flat(quarter, 32, 0, 16, 1, 178);
}

TEST_F(prores_frames, extra_rows_and_unknown_scales)
{
    const auto frame = build_frame({});
    destination tall(64, 40, 160);
    ASSERT_EQ(decode(frame, tall, 5), std::int32_t(frame.size()));
    expect_flat(tall, 64, 0, 32, 1, 178);
    for (int y = 32; y < 40; ++y)
        EXPECT_EQ(tall.at(0, y), untouched);
    EXPECT_EQ(tall.at(128, 0), untouched); // past the macroblocks of a row
    destination again(64, 32, 128);
    ASSERT_EQ(decode(frame, again, -1), std::int32_t(frame.size()));
    expect_flat(again, 64, 0, 32, 1, 178);
}

TEST_F(prores_frames, damaged_slice_leaves_its_area)
{
    struct damage_case {
        const char* name;
        int alpha_type;
        std::function<void(std::vector<std::uint8_t>&)> edit;
    };
    const damage_case cases[] = {
        {"header_not_below_slice_size", 0, [](auto& s) { s[0] = 31 << 3; }},
        {"header_below_6", 0, [](auto& s) { s[0] = 5 << 3; }},
        {"header_below_8_with_alpha", 1, [](auto& s) { s[0] = 6 << 3; }},
        {"luma_size_too_large", 0, [](auto& s) { s[2] = 0x7F; }},
        {"cr_size_too_large_with_alpha", 1, [](auto& s) { s[6] = 0x7F; }},
    };
    for (const auto& c : cases) {
        frame_params p;
        p.alpha_type = c.alpha_type;
        // Slice 1 is macroblock 1 of the top row: pixels 16 to 31, rows 0 to 15.
        const auto frame = build_frame(p, [&](int slice, auto& s) {
            if (slice == 1)
                c.edit(s);
        });
        destination d(64, 32, 128);
        ASSERT_EQ(decode(frame, d), std::int32_t(frame.size())) << c.name;
        for (int y = 0; y < 32; ++y)
            for (int xb = 0; xb < 128; ++xb) {
                const bool damaged = y < 16 && xb >= 32 && xb < 64;
                if (damaged)
                    ASSERT_EQ(d.at(xb, y), untouched) << c.name << " " << xb << "," << y;
                else
                    ASSERT_NE(d.at(xb, y), untouched) << c.name << " " << xb << "," << y;
            }
    }
}

TEST_F(prores_frames, slice_past_the_end_of_the_data)
{
    // The last slice's index entry points past the bytes given: its size
    // becomes what is left and its header check rejects it.
    auto frame = build_frame({});
    frame.resize(frame.size() - 12);
    frame[0] = std::uint8_t(frame.size() >> 24), frame[1] = std::uint8_t(frame.size() >> 16);
    frame[2] = std::uint8_t(frame.size() >> 8), frame[3] = std::uint8_t(frame.size());
    destination d(64, 32, 128);
    ASSERT_EQ(decode(frame, d), std::int32_t(frame.size()));
    EXPECT_EQ(d.at(0, 0), 128);
    EXPECT_EQ(d.at(127, 31), untouched);
}

TEST(prores_min_row_bytes, rule)
{
    struct row_case {
        std::int32_t width;
        std::uint32_t fourcc;
        std::int32_t scale;
        std::int32_t expected;
    };
    const row_case cases[] = {
        {1920, prores_format_2vuy, 0, 3840},  {1921, prores_format_2vuy, 0, 3872},
        {1920, prores_format_v210, 0, 5120},  {1920, prores_format_v210, 2, 5120},
        {1921, prores_format_v210, 0, 5248},  {1920, prores_format_b64a, 2, 7680},
        {1920, prores_format_2vuy, 5, 3840},  {1920, prores_format_2vuy, -1, 3840},
        {1920, prores_format_2vuy, 1, 3840},  {1920, prores_format_yuvs, 0, 3840},
        {1920, prores_format_r4fl, 0, 30720}, {0, prores_format_2vuy, 0, 0},
        {1920, make_fourcc('a', 'b', 'c', 'd'), 0, 0},
        {-16, prores_format_2vuy, 0, 0},      {0x7FFFFFF0, prores_format_r4fl, 0, 0},
        {134217727, prores_format_r4fl, 0, 0}, {134217712, prores_format_r4fl, 2, 1073741696},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prores_min_row_bytes(c.width, c.fourcc, c.scale), c.expected) << c.width << " " << c.scale;
}

} // namespace
