#include "kesa/picture/png_file.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/picture/picture_fixtures.h"

using namespace kesa;
using namespace kesa::test;

namespace {

using rgba = picture_rgba8::pixel_type;
using rgb = picture_rgb8::pixel_type;

} // namespace

TEST(png_file, reads_rgb_rows_in_both_orders)
{
    // 2 x 3, top row first: (10,20,30) (40,50,60) / (70,80,90) ... / ...
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            pixels.push_back(static_cast<std::uint8_t>(30 * i + 10 * (c + 1)));
    const std::string path = python_png("rgb.png", 2, 3, 8, 2, pixels);

    picture_rgba8 bottom_up;
    ASSERT_TRUE(load_png(path, bottom_up, true));
    ASSERT_EQ(bottom_up.width(), 2);
    ASSERT_EQ(bottom_up.height(), 3);
    EXPECT_EQ(bottom_up.get_pixel(0, 2), (rgba{10, 20, 30, 255})); // top image row is the last picture row
    EXPECT_EQ(bottom_up.get_pixel(1, 0), (rgba{160, 170, 180, 255}));

    picture_rgba8 top_down;
    ASSERT_TRUE(load_png(path, top_down, false));
    EXPECT_EQ(top_down.get_pixel(0, 0), (rgba{10, 20, 30, 255}));
    EXPECT_EQ(top_down.get_pixel(1, 1), (rgba{100, 110, 120, 255}));

    picture_rgb8 three;
    ASSERT_TRUE(load_png_rgb(path, three, true));
    EXPECT_EQ(three.get_pixel(1, 2), (rgb{40, 50, 60}));
}

TEST(png_file, converts_every_colour_type)
{
    struct case_t {
        const char* name;
        int bit_depth, color_type;
        std::vector<std::uint8_t> pixels; // one row of two pixels
        std::string extra;
        int info_channels;
        rgba first_rgba, second_rgba;
        rgb first_rgb;
    } cases[] = {
        {"grey16", 16, 0, {0x12, 0x34, 0xAB, 0xCD}, "", 3, {0x12, 0x12, 0x12, 255}, {0xAB, 0xAB, 0xAB, 255}, {0x12, 0x12, 0x12}},
        {"grey_trns", 8, 0, {5, 9}, "--trns 0009", 4, {5, 5, 5, 255}, {0, 0, 0, 0}, {5, 5, 5}},
        // 2-bit palette: entry 1 is opaque green, entry 2 transparent red.
        {"palette2_trns", 2, 3, {0b01100000}, "--plte 00000000ff00ff0000 --trns ffff00", 4,
         {0, 255, 0, 255}, {0, 0, 0, 0}, {0, 255, 0}},
        {"rgba_alpha0", 8, 6, {1, 2, 3, 4, 200, 10, 10, 0}, "", 4, {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3}},
        {"grey_alpha", 8, 4, {7, 128, 9, 0}, "", 4, {7, 7, 7, 128}, {0, 0, 0, 0}, {7, 7, 7}},
        // File gamma 1.0 against display gamma 2.2: 64 -> 255 * (64 / 255)^(1 / 2.2).
        {"gamma", 8, 0, {64, 255}, "--gama 100000", 3, {136, 136, 136, 255}, {255, 255, 255, 255}, {136, 136, 136}},
    };
    for (auto& c : cases) {
        const std::string path = python_png(std::string(c.name) + ".png", 2, 1, c.bit_depth, c.color_type, c.pixels, c.extra);

        image_info info;
        ASSERT_TRUE(read_png_info(path, info)) << c.name;
        EXPECT_EQ(info.width, 2) << c.name;
        EXPECT_EQ(info.height, 1) << c.name;
        EXPECT_EQ(info.channels, c.info_channels) << c.name;

        picture_rgba8 four;
        ASSERT_TRUE(load_png(path, four, true)) << c.name;
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(four.at(0, 0, ch), c.first_rgba[ch], 1) << c.name << " channel " << ch;
            EXPECT_NEAR(four.at(1, 0, ch), c.second_rgba[ch], 1) << c.name << " channel " << ch;
        }
        picture_rgb8 three;
        ASSERT_TRUE(load_png_rgb(path, three, true)) << c.name;
        ASSERT_EQ(three.data_size(), 6) << c.name;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(three.at(0, 0, ch), c.first_rgb[ch], 1) << c.name << " channel " << ch;
    }
}

TEST(png_file, rejects_bad_files_and_leaves_the_picture)
{
    const std::string good = python_png("good.png", 2, 2, 8, 2, std::vector<std::uint8_t>(12, 100));
    std::vector<std::uint8_t> bytes = read_bytes(good);

    std::vector<std::uint8_t> bad_signature = bytes;
    bad_signature[0] = 0x88;
    write_bytes(picture_path("bad_signature.png"), bad_signature);
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 30); // into the IDAT chunk
    write_bytes(picture_path("truncated.png"), truncated);

    picture_rgba8 p(1, 1);
    p.set_pixel(0, 0, {1, 2, 3, 4});
    {
        log_capture log;
        EXPECT_FALSE(load_png(picture_path("bad_signature.png"), p, true));
        const auto hits = log.containing("not a valid PNG file : " + picture_path("bad_signature.png"));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].message, "PNG error: \nnot a valid PNG file : " + picture_path("bad_signature.png"));
        EXPECT_EQ(p.width(), 1);
        EXPECT_EQ(p.get_pixel(0, 0), (rgba{1, 2, 3, 4}));
    }
    {
        log_capture log;
        EXPECT_FALSE(load_png(picture_path("truncated.png"), p, true));
        EXPECT_EQ(log.containing("PNG CRC error in file : " + picture_path("truncated.png")).size(), 1u);
    }
    log_capture log;
    image_info info;
    EXPECT_FALSE(read_png_info(picture_path("missing.png"), info));
    EXPECT_FALSE(read_png_info("ab", info));
    EXPECT_TRUE(log.records().empty());
}

TEST(png_file, a_crafted_huge_header_is_refused_before_allocating)
{
    // 1,000,000 x 1,000,000 is inside libpng's own limits.
    const std::string path = python_png("huge.png", 1, 1, 8, 6, std::vector<std::uint8_t>(4, 0));
    std::vector<std::uint8_t> bytes = read_bytes(path);
    // Patch the IHDR width and height (bytes 16-23) and fix its CRC.
    for (int i = 16; i < 24; i += 4) {
        bytes[static_cast<std::size_t>(i)] = 0x00;
        bytes[static_cast<std::size_t>(i + 1)] = 0x0F;
        bytes[static_cast<std::size_t>(i + 2)] = 0x42;
        bytes[static_cast<std::size_t>(i + 3)] = 0x40;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= bytes[static_cast<std::size_t>(i)];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(29 + k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    write_bytes(path, bytes);

    image_info info;
    ASSERT_TRUE(read_png_info(path, info));
    EXPECT_EQ(info.height, 1000000);

    log_capture log;
    picture_rgba8 p;
    EXPECT_FALSE(load_png(path, p, true));
    EXPECT_EQ(log.containing("PNG ERROR - " + path + " - not enough memory to allocate : 3814697MB").size(), 1u);
    EXPECT_TRUE(p.empty());
}

TEST(png_file, writes_files_that_an_independent_decoder_reads)
{
    picture_rgb8 p(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            p.set_pixel(x, y, {static_cast<std::uint8_t>(x * 80), static_cast<std::uint8_t>(y * 200), 33});
    const std::string path = picture_path("saved.png");
    ASSERT_TRUE(save_png(path, p));

    // The file's first row is the picture's last.
    const std::vector<std::uint8_t> raw = ffmpeg_decode(path, "rgb24");
    ASSERT_EQ(raw.size(), 18u);
    EXPECT_EQ(raw[0 * 3 + 1], 200);
    EXPECT_EQ(raw[3 * 3 + 1], 0);
    EXPECT_EQ(raw[2 * 3], 160);

    picture_rgb8 back;
    ASSERT_TRUE(load_png_rgb(path, back, true));
    EXPECT_EQ(std::vector<std::uint8_t>(back.data(), back.data() + 18), std::vector<std::uint8_t>(p.data(), p.data() + 18));
    ASSERT_TRUE(load_png_rgb(path, back, false));
    EXPECT_EQ(back.get_pixel(1, 0), p.get_pixel(1, 1));

    picture_rgba8 q(2, 1);
    q.set_pixel(0, 0, {1, 2, 3, 4});
    q.set_pixel(1, 0, {250, 251, 252, 253});
    ASSERT_TRUE(save_png_rgba(picture_path("saved_rgba.png"), q));
    EXPECT_EQ(ffmpeg_decode(picture_path("saved_rgba.png"), "rgba"),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 250, 251, 252, 253}));

    EXPECT_FALSE(save_png(picture_dir() + "/no/such/folder/x.png", p));
    EXPECT_FALSE(save_png(picture_path("empty.png"), picture_rgb8()));
}
