#include "kesa/picture/jpeg_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "tests/picture/picture_fixtures.h"

using namespace kesa;
using namespace kesa::test;

namespace {

std::uint8_t red[3] = {220, 30, 30};
std::uint8_t blue[3] = {30, 30, 220};

void expect_colour(const picture_rgb8& p, int x, int y, const std::uint8_t (&colour)[3], const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p.at(x, y, c), colour[c], 12) << what << " channel " << c;
}

/// Writes a JPEG with libjpeg itself: 1 component (grey) or 4 (CMYK, as
/// Photoshop writes them: Adobe marker, inks stored inverted). Row 0 of
/// `samples` is the top row.
std::string write_jpeg(const std::string& name, int width, int height, int components,
                       const std::vector<std::uint8_t>& samples)
{
    const std::string path = picture_path(name);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* r = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return path;
}

std::string write_cmyk_jpeg(const std::string& name, int width, int height, const std::uint8_t (&inks)[4])
{
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c)
            samples.push_back(static_cast<std::uint8_t>(255 - inks[c]));
    return write_jpeg(name, width, height, 4, samples);
}

std::string two_band_jpeg()
{
    static const std::string path =
        ffmpeg_convert(write_ppm("bands.ppm", 16, 16, two_band_rgb(16, 16, red, blue)), "bands.jpg", "-q:v 2");
    return path;
}

/// The stream bytes of an encoded container as a one-row grey picture.
picture_grey8 as_bytes(const picture_rgb8& container, std::int32_t length)
{
    picture_grey8 bytes;
    bytes.set(length, 1, container.data());
    return bytes;
}

} // namespace

TEST(jpeg_file, reads_colour_and_grey_files_bottom_row_first)
{
    const std::string colour = two_band_jpeg();
    picture_rgb8 p;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_jpeg(colour, p));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading jpeg: " + colour + " 16x16x3\n");
    ASSERT_EQ(p.width(), 16);
    ASSERT_EQ(p.height(), 16);
    expect_colour(p, 3, 15, red, "top image row");
    expect_colour(p, 3, 0, blue, "bottom image row");

    std::vector<std::uint8_t> grey_samples(256, 200);
    std::fill(grey_samples.begin() + 128, grey_samples.end(), 40);
    const std::string grey = write_jpeg("bands_grey.jpg", 16, 16, 1, grey_samples);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_jpeg(grey, p));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading jpeg: " + grey + " 16x16x1\nGRAY JPG\n");
    for (int y : {0, 15})
        EXPECT_TRUE(p.red(5, y) == p.green(5, y) && p.green(5, y) == p.blue(5, y)) << "row " << y;
    EXPECT_NEAR(p.red(5, 15), 200, 3);
    EXPECT_NEAR(p.red(5, 0), 40, 3);
}

TEST(jpeg_file, converts_cmyk_instead_of_keeping_the_old_picture)
{
    const std::uint8_t red_inks[4] = {0, 255, 255, 0};
    const std::uint8_t grey_inks[4] = {0, 0, 0, 128};
    picture_rgb8 p(1, 1);
    p.set_pixel(0, 0, {1, 2, 3});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_jpeg(write_cmyk_jpeg("red_cmyk.jpg", 8, 8, red_inks), p));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(p.width(), 8);
    const std::uint8_t pure_red[3] = {255, 0, 0};
    expect_colour(p, 4, 4, pure_red, "red inks");

    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_jpeg(write_cmyk_jpeg("grey_cmyk.jpg", 8, 8, grey_inks), p));
    testing::internal::GetCapturedStdout();
    const std::uint8_t half_grey[3] = {127, 127, 127};
    expect_colour(p, 0, 0, half_grey, "black ink at half");
}

TEST(jpeg_file, rejects_damaged_and_oversized_files)
{
    const std::vector<std::uint8_t> good = read_bytes(two_band_jpeg());

    std::vector<std::uint8_t> oversized = good;
    for (std::size_t i = 0; i + 8 < oversized.size(); ++i) {
        if (oversized[i] == 0xFF && oversized[i + 1] == 0xC0) { // SOF0: height and width follow the precision
            oversized[i + 5] = 0xFD;
            oversized[i + 6] = 0xE8;
            oversized[i + 7] = 0xFD;
            oversized[i + 8] = 0xE8;
            break;
        }
    }
    write_bytes(picture_path("oversized.jpg"), oversized);
    write_bytes(picture_path("cut.jpg"), std::vector<std::uint8_t>(good.begin(), good.begin() + 20));
    write_bytes(picture_path("not.jpg"), std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3, 4});

    for (const char* name : {"oversized.jpg", "cut.jpg", "not.jpg", "missing.jpg"}) {
        picture_rgb8 p(1, 1);
        p.set_pixel(0, 0, {1, 2, 3});
        log_capture log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load_jpeg(picture_path(name), p)) << name;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(p.width(), 1) << name;
        EXPECT_EQ(p.get_pixel(0, 0), (picture_rgb8::pixel_type{1, 2, 3})) << name;
        if (std::string(name) == "oversized.jpg") {
            EXPECT_EQ(log.containing("JPG ERROR - " + picture_path(name) + " - not enough memory to allocate : 12087MB")
                          .size(),
                      1u);
        }
    }
}

TEST(jpeg_file, encodes_into_the_stream_container)
{
    picture_rgb8 p(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            p.set_pixel(x, y, y < 240 ? picture_rgb8::pixel_type{250, 250, 250} : picture_rgb8::pixel_type{5, 5, 5});
    picture_rgb8 container;
    const std::int32_t n = encode_jpeg(container, p, 80);
    ASSERT_GT(n, 0);
    EXPECT_EQ(container.width(), 1024);
    EXPECT_EQ(container.height(), n / 3072 + 1);
    EXPECT_EQ(container.data()[0], 0xFF);
    EXPECT_EQ(container.data()[1], 0xD8);

    // An independent decoder sees picture row 0 as the first scanline.
    const std::string path = picture_path("encoded.jpg");
    write_bytes(path, std::vector<std::uint8_t>(container.data(), container.data() + n));
    const std::vector<std::uint8_t> raw = ffmpeg_decode(path, "gray");
    ASSERT_EQ(raw.size(), 640u * 480u);
    EXPECT_GT(raw[10], 240);
    EXPECT_LT(raw[479 * 640 + 10], 15);

    EXPECT_EQ(encode_jpeg(container, picture_rgb8(), 80), -1);
}

TEST(jpeg_file, a_stream_larger_than_the_picture_is_kept_whole)
{
    // The headers and tables alone outgrow a 4 x 4 picture's 48 bytes.
    picture_rgb8 p(4, 4);
    std::mt19937 noise(7);
    for (int i = 0; i < p.data_size(); ++i)
        p[i] = static_cast<std::uint8_t>(noise());
    picture_rgb8 container;
    const std::int32_t n = encode_jpeg(container, p, 100);
    ASSERT_GT(n, 48);
    EXPECT_EQ(container.data()[n - 2], 0xFF); // ends with the end-of-image marker
    EXPECT_EQ(container.data()[n - 1], 0xD9);
    picture_grey8 decoded;
    EXPECT_TRUE(decode_jpeg(as_bytes(container, n), decoded));
    EXPECT_EQ(decoded.width(), 4);
}

TEST(jpeg_file, decodes_memory_streams_to_grey_silently)
{
    picture_rgb8 p(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            p.set_pixel(x, y, y < 8 ? picture_rgb8::pixel_type{255, 255, 255} : picture_rgb8::pixel_type{0, 0, 255});
    picture_rgb8 container;
    const std::int32_t n = encode_jpeg(container, p, 90);
    ASSERT_GT(n, 0);

    picture_grey8 grey;
    ASSERT_TRUE(decode_jpeg(as_bytes(container, n), grey));
    ASSERT_EQ(grey.width(), 32);
    ASSERT_EQ(grey.height(), 16);
    EXPECT_GT(grey.at(3, 2, 0), 245); // row 0 of the picture is row 0 of the result
    EXPECT_NEAR(grey.at(3, 13, 0), 29, 8); // luminance of pure blue

    testing::internal::CaptureStderr();
    picture_grey8 bad;
    EXPECT_FALSE(decode_jpeg(as_bytes(container, n / 2), bad));
    EXPECT_FALSE(decode_jpeg(as_bytes(container, 3), bad));
    EXPECT_FALSE(decode_jpeg(picture_grey8(), bad));
    picture_grey8 garbage(100, 1);
    for (int i = 0; i < 100; ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 37);
    EXPECT_FALSE(decode_jpeg(garbage, bad));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
