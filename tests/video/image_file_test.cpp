// The still-image decoder and its TGA reader against FFmpeg: files written
// by FFmpeg from known pixels decode equal to FFmpeg's own decode of them;
// crafted TGA files are refused without large allocations.
#include "kesa/video/image_media_file_decoder.h"
#include "kesa/video/tga_file.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/media/video_format.h"
#include "kesa/timing/time.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

using kesa::video::image_media_file_decoder;
using namespace kesa::test;

namespace {

constexpr int width = 24;
constexpr int height = 16;

/// RGBA pixels, top row first, no alpha of 0 (PNG readers blank those).
std::vector<std::uint8_t> source_pixels()
{
    std::vector<std::uint8_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            p.push_back(static_cast<std::uint8_t>(x * 10 + 5));
            p.push_back(static_cast<std::uint8_t>(y * 15 + 3));
            p.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) & 255));
            p.push_back(static_cast<std::uint8_t>(40 + x * 4 + y));
        }
    return p;
}

/// The known pixels written by FFmpeg into `name` with `args`.
std::string make_image(const std::string& name, const std::string& args)
{
    static const std::string raw = [] {
        const std::string path = picture_path("still_source.rgba");
        write_bytes(path, source_pixels());
        return path;
    }();
    const std::string path = picture_path(name);
    const std::string cmd = "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgba -s " + std::to_string(width) +
                            "x" + std::to_string(height) + " -i '" + raw + "' " + args + " '" + path + "'";
    EXPECT_EQ(run_command(cmd), 0) << cmd;
    return path;
}

struct case_row {
    const char* name;
    const char* args;
    int tolerance;      // per channel
    bool bottom_up;     // picture row 0 is the image's bottom row
    bool alpha;         // get_video_format 12 rather than 9
    int shift;          // compare the top 8 - shift bits (16-bit TGA keeps 5)
};

} // namespace

TEST(still_image_decoder, decodes_like_ffmpeg)
{
    const case_row rows[] = {
        {"still.png", "-pix_fmt rgba", 0, true, true, 0},
        {"still_rgb.png", "-pix_fmt rgb24", 0, true, false, 0},
        {"still.jpg", "-q:v 2 -pix_fmt yuvj444p", 4, true, false, 0},
        {"still.tif", "-pix_fmt rgb24 -compression_algo raw", 0, true, true, 0},
        {"still32.tga", "-pix_fmt bgra -rle 0", 0, false, true, 0},
        {"still24.tga", "-pix_fmt bgr24 -rle 0", 0, false, false, 0},
        {"still16.tga", "-pix_fmt rgb555le -rle 0", 0, false, false, 3},
        {"still32_rle.tga", "-pix_fmt bgra -rle 1", 0, false, true, 0},
        {"still24_rle.tga", "-pix_fmt bgr24 -rle 1", 0, false, false, 0},
        {"still16_rle.tga", "-pix_fmt rgb555le -rle 1", 0, false, false, 3},
    };
    for (const case_row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = make_image(r.name, r.args);
        const std::vector<std::uint8_t> expected = ffmpeg_decode(path, "rgba");
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(width * height * 4));
        image_media_file_decoder d;
        ASSERT_TRUE(d.open(path));
        EXPECT_TRUE(d.is_open());
        EXPECT_EQ(d.get_codec(), 12);
        EXPECT_EQ(d.get_width(), width);
        EXPECT_EQ(d.get_height(), height);
        EXPECT_EQ(d.get_frame_count(), 1);
        EXPECT_EQ(d.get_video_format(), r.alpha ? kesa::media::pixel_format_RGBA : kesa::media::pixel_format_RGB);
        kesa::picture_rgba8 p;
        std::int32_t format = -1;
        ASSERT_TRUE(d.get_picture(p, format));
        EXPECT_EQ(format, d.get_video_format());
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < (r.shift ? 3 : 4); ++c) {
                    const int row = r.bottom_up ? height - 1 - y : y;
                    int want = expected[static_cast<std::size_t>((row * width + x) * 4 + c)] >> r.shift;
                    int got = p.at(x, y, c) >> r.shift;
                    worst = std::max(worst, std::abs(want - got));
                }
        EXPECT_LE(worst, r.tolerance);
    }
}

TEST(still_image_decoder, exr_is_half_float_with_alpha)
{
    const std::string path = make_image("still.exr", "-pix_fmt gbrapf32le -format half -compression none");
    image_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    EXPECT_EQ(d.get_video_format(), kesa::media::pixel_format_RGBA64F);
    EXPECT_EQ(d.get_width(), width);
    kesa::picture_rgba8 p;
    EXPECT_FALSE(d.get_picture(p));
    const double rate = static_cast<double>(kesa::timing::get_default_frame_rate()) / 1000.0;
    EXPECT_DOUBLE_EQ(d.get_duration(), 1.0 / rate);
    d.release_image();
    EXPECT_FALSE(d.is_open());
    EXPECT_EQ(d.get_codec(), -1);
}

TEST(tga_reader, pixel_conversion)
{
    std::uint8_t out[4];
    const std::uint8_t bgra[] = {1, 2, 3, 4};
    kesa::video::convert_tga_pixel(out, bgra, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{3, 2, 1, 4}));
    kesa::video::convert_tga_pixel(out, bgra, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{3, 2, 1, 255}));
    // 1 11111 00001 00010: attribute bit, red 31, green 1, blue 2.
    const std::uint8_t packed[] = {0x22, 0xFC};
    kesa::video::convert_tga_pixel(out, packed, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{248, 8, 16, 128}));
}

namespace {

std::vector<std::uint8_t> tga_header(int type, int w, int h, int bits, int colormap_type = 0, int id_length = 0,
                                     int colormap_length = 0, int entry_bits = 0)
{
    return {static_cast<std::uint8_t>(id_length), static_cast<std::uint8_t>(colormap_type),
            static_cast<std::uint8_t>(type), 0, 0,
            static_cast<std::uint8_t>(colormap_length & 255), static_cast<std::uint8_t>(colormap_length >> 8),
            static_cast<std::uint8_t>(entry_bits), 0, 0, 0, 0,
            static_cast<std::uint8_t>(w & 255), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h & 255), static_cast<std::uint8_t>(h >> 8),
            static_cast<std::uint8_t>(bits), 0};
}

std::string write_tga(const std::string& name, std::vector<std::uint8_t> bytes)
{
    const std::string path = picture_path(name);
    write_bytes(path, bytes);
    return path;
}

} // namespace

TEST(tga_reader, crafted_files)
{
    struct row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loads;
        const char* message;
    };
    auto with = [](std::vector<std::uint8_t> h, std::vector<std::uint8_t> data) {
        h.insert(h.end(), data.begin(), data.end());
        return h;
    };
    // Two 24-bit pixels per row, 2 rows: one run of 4 fits exactly.
    const std::vector<std::uint8_t> exact_run = {0x83, 10, 20, 30};
    // A run of 128 for a 4-pixel picture: cut at the last pixel.
    const std::vector<std::uint8_t> overlong_run = {0xFF, 10, 20, 30};
    const std::vector<std::uint8_t> overlong_raw = {0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const row rows[] = {
        {"huge.tga", tga_header(2, 65535, 65535, 32), false, "Unexpected end of file at pixel : 0"},
        {"huge_rle.tga", tga_header(10, 65535, 65535, 32), false, "Unexpected end of file at pixel : 0"},
        {"type1.tga", tga_header(1, 2, 2, 24), false, "supports only uncompressed and RLE (type 2 and 10) : 1"},
        {"bits8.tga", tga_header(2, 2, 2, 8), false, "supports only 16, 24 and 32 bit : 8"},
        {"cmap2.tga", tga_header(2, 2, 2, 24, 2), false, "supports only colormaps 0 and 1 : 2"},
        {"short.tga", with(tga_header(2, 2, 2, 24), {1, 2, 3, 4, 5, 6, 7}), false,
         "TGA Error (uncompressed) : Unexpected end of file at pixel : 2"},
        {"colormap_past_end.tga", with(tga_header(2, 1, 1, 24, 1, 0, 60000, 24), {1, 2, 3}), false,
         "Unexpected end of file"},
        {"short_rle.tga", with(tga_header(10, 2, 2, 24), {0x00, 1, 2, 3, 0x00, 1, 2, 3}), false,
         "TGA Error (compressed) : Unexpected end of file at pixel : 2"},
        {"exact_run.tga", with(tga_header(10, 2, 2, 24), exact_run), true, nullptr},
        {"overlong_run.tga", with(tga_header(10, 2, 2, 24), overlong_run), true, nullptr},
        {"overlong_raw.tga", with(tga_header(10, 2, 2, 24), overlong_raw), true, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        log_capture log;
        kesa::picture_rgba8 p;
        EXPECT_EQ(kesa::video::load_tga(write_tga(r.name, r.bytes), p), r.loads);
        if (r.message) {
            EXPECT_FALSE(log.containing(r.message).empty());
        }
        if (r.loads) {
            ASSERT_EQ(p.width(), 2);
            ASSERT_EQ(p.height(), 2);
        } else {
            EXPECT_LT(p.data_size(), 1 << 20);
        }
    }
}

TEST(tga_reader, run_packets_fill_in_file_order)
{
    // 3 x 1, 16-bit: a raw packet of one pixel, then a run of two.
    auto bytes = tga_header(10, 3, 1, 16);
    const std::vector<std::uint8_t> data = {0x00, 0x1F, 0x80, 0x81, 0xE0, 0x03};
    bytes.insert(bytes.end(), data.begin(), data.end());
    kesa::picture_rgba8 p;
    ASSERT_TRUE(kesa::video::load_tga(write_tga("runs16.tga", bytes), p));
    EXPECT_EQ(p.get_pixel(0, 0), (kesa::picture_rgba8::pixel_type{0, 0, 248, 128}));
    EXPECT_EQ(p.get_pixel(1, 0), (kesa::picture_rgba8::pixel_type{0, 248, 0, 0}));
    EXPECT_EQ(p.get_pixel(2, 0), (kesa::picture_rgba8::pixel_type{0, 248, 0, 0}));
}
