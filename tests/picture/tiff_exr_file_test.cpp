#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include <ImfChromaticitiesAttribute.h>
#include <ImfHeader.h>
#include <ImfStandardAttributes.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
#include <gtest/gtest.h>

#include "kesa/picture/exr_file.h"
#include "kesa/picture/tiff_file.h"
#include "tests/picture/picture_fixtures.h"

using namespace kesa;
using namespace kesa::test;

namespace {

/// A little-endian TIFF of one 8-bit grey strip with the given tags.
struct tiff_tag {
    std::uint16_t id;
    std::uint32_t value;
};

std::vector<std::uint8_t> tiny_tiff(std::vector<tiff_tag> tags)
{
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::uint32_t data_offset = 8 + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
    put16(static_cast<std::uint32_t>(tags.size()));
    for (const auto& t : tags) {
        put16(t.id);
        put16(4); // LONG
        put32(1);
        put32(t.id == 273 ? data_offset : t.value);
    }
    put32(0);
    out.resize(out.size() + 64, 0x80);
    return out;
}

std::string ffmpeg_exr()
{
    static const std::string path = [] {
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(static_cast<std::uint8_t>(c == 0 ? 51 * x : c == 1 ? 102 * y : 255));
        return ffmpeg_convert(write_ppm("gradient.ppm", 4, 3, rgb), "gradient.exr",
                              "-pix_fmt gbrpf32le -format half -compression none");
    }();
    return path;
}

} // namespace

TEST(tiff_file, reads_an_independent_file_bottom_row_first)
{
    std::uint8_t top[3] = {10, 20, 30};
    std::uint8_t bottom[3] = {200, 150, 100};
    const std::string path = ffmpeg_convert(write_ppm("bands.ppm", 5, 4, two_band_rgb(5, 4, top, bottom)), "bands.tif");
    picture_rgba8 p;
    ASSERT_TRUE(load_tiff(path, p));
    ASSERT_EQ(p.width(), 5);
    ASSERT_EQ(p.height(), 4);
    EXPECT_EQ(p.get_pixel(2, 3), (picture_rgba8::pixel_type{10, 20, 30, 255}));
    EXPECT_EQ(p.get_pixel(4, 0), (picture_rgba8::pixel_type{200, 150, 100, 255}));
}

TEST(tiff_file, refuses_missing_and_oversized_sizes_without_allocating)
{
    const std::vector<tiff_tag> common = {{258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}};
    auto with = [&](std::vector<tiff_tag> extra) {
        std::vector<tiff_tag> tags = extra;
        tags.insert(tags.end(), common.begin(), common.end());
        std::sort(tags.begin(), tags.end(), [](auto& a, auto& b) { return a.id < b.id; });
        return tiny_tiff(tags);
    };
    write_bytes(picture_path("ok.tif"), with({{256, 8}, {257, 8}, {278, 8}, {279, 64}}));
    write_bytes(picture_path("no_length.tif"), with({{256, 8}, {278, 8}, {279, 64}}));
    write_bytes(picture_path("huge.tif"), with({{256, 60000}, {257, 60000}, {278, 60000}, {279, 64}}));

    picture_rgba8 p;
    ASSERT_TRUE(load_tiff(picture_path("ok.tif"), p));
    EXPECT_EQ(p.get_pixel(0, 0), (picture_rgba8::pixel_type{0x80, 0x80, 0x80, 255}));

    testing::internal::CaptureStderr();
    for (const char* name : {"no_length.tif", "huge.tif", "missing.tif"}) {
        picture_rgba8 q(2, 2);
        log_capture log;
        EXPECT_FALSE(load_tiff(picture_path(name), q)) << name;
        EXPECT_EQ(q.width(), 2) << name;
        if (std::string(name) == "huge.tif") {
            EXPECT_EQ(log.containing("TIFF ERROR - " + picture_path(name) + " - not enough memory to allocate : 13732MB")
                          .size(),
                      1u);
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(exr_file, reads_half_float_files_top_row_first)
{
    picture_rgba16f p;
    chromaticities chroma;
    ASSERT_TRUE(load_exr(ffmpeg_exr(), p, chroma, 2));
    ASSERT_EQ(p.width(), 4);
    ASSERT_EQ(p.height(), 3);
    // FFmpeg's own 8-bit to float conversion is a few thousandths off.
    // No reversal: the file's first row (y = 0, green 0) is picture row 0.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(static_cast<float>(p.at(x, y, 0)), x * 0.2f, 0.006f) << x << "," << y;
            EXPECT_NEAR(static_cast<float>(p.at(x, y, 1)), y * 0.4f, 0.006f) << x << "," << y;
            EXPECT_EQ(static_cast<float>(p.at(x, y, 3)), 1.0f);
        }
    }
    // No chromaticities attribute: BT.709 with D65.
    EXPECT_EQ(chroma, (chromaticities{{0.64f, 0.33f}, {0.30f, 0.60f}, {0.15f, 0.06f}, {0.3127f, 0.3290f}}));
}

TEST(exr_file, places_an_offset_data_window_and_reads_chromaticities)
{
    const std::string path = picture_path("window.exr");
    {
        Imf::Header header(Imath::Box2i({-10, -10}, {10, 10}), Imath::Box2i({-3, 5}, {-1, 6}));
        Imf::addChromaticities(header, Imf::Chromaticities({0.7f, 0.3f}, {0.2f, 0.7f}, {0.1f, 0.05f}, {0.33f, 0.34f}));
        Imf::RgbaOutputFile out(path.c_str(), header, Imf::WRITE_RGBA);
        std::vector<Imf::Rgba> pixels(6);
        for (int i = 0; i < 6; ++i)
            pixels[static_cast<std::size_t>(i)] = Imf::Rgba(static_cast<float>(i), -2.0f, 1000.0f, 0.5f);
        out.setFrameBuffer(pixels.data() + 3 - 5 * 3, 1, 3); // (-3, 5) is element 0
        out.writePixels(2);
    }
    picture_rgba16f p;
    chromaticities chroma;
    ASSERT_TRUE(load_exr(path, p, chroma, 1));
    ASSERT_EQ(p.width(), 3);
    ASSERT_EQ(p.height(), 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<float>(p[i * 4]), static_cast<float>(i));
        EXPECT_EQ(static_cast<float>(p[i * 4 + 1]), -2.0f);
        EXPECT_EQ(static_cast<float>(p[i * 4 + 2]), 1000.0f);
        EXPECT_EQ(static_cast<float>(p[i * 4 + 3]), 0.5f);
    }
    EXPECT_EQ(chroma, (chromaticities{{0.7f, 0.3f}, {0.2f, 0.7f}, {0.1f, 0.05f}, {0.33f, 0.34f}}));
}

TEST(exr_file, reports_damaged_files_and_is_silent_on_missing_ones)
{
    const std::vector<std::uint8_t> good = read_bytes(ffmpeg_exr());
    write_bytes(picture_path("cut.exr"), std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));

    // A valid 1 x 20000 file whose header is then made to claim 30000 x
    // 20000 pixels: the library opens it, and the reader must refuse the size.
    {
        Imf::Header header(1, 20000);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile out(picture_path("tall.exr").c_str(), header, Imf::WRITE_RGBA);
        std::vector<Imf::Rgba> pixels(20000, Imf::Rgba(0.5f, 0.5f, 0.5f, 1.0f));
        out.setFrameBuffer(pixels.data(), 1, 1);
        out.writePixels(20000);
    }
    std::vector<std::uint8_t> huge = read_bytes(picture_path("tall.exr"));
    const std::string key = "dataWindow";
    auto at = std::search(huge.begin(), huge.end(), key.begin(), key.end());
    ASSERT_NE(at, huge.end());
    const std::size_t x_max = static_cast<std::size_t>(at - huge.begin()) + key.size() + 1 + 6 + 4 + 8;
    huge[x_max] = 0x2F; // 29999
    huge[x_max + 1] = 0x75;
    write_bytes(picture_path("huge.exr"), huge);

    for (const char* name : {"cut.exr", "huge.exr"}) {
        log_capture log;
        picture_rgba16f p;
        chromaticities chroma;
        EXPECT_FALSE(load_exr(picture_path(name), p, chroma, 2)) << name;
        const auto reports = log.containing("Opening the file " + picture_path(name) + " triggered an exception.\n");
        ASSERT_EQ(reports.size(), 1u) << name;
        EXPECT_EQ(reports[0].level, log_level_warning);
        const std::string& text = reports[0].message;
        EXPECT_NE(text.find("\nThe exception string was : "), std::string::npos);
        EXPECT_TRUE(text.ends_with("\nThe file has likely been damaged in some way. Try removing it.")) << text;
        EXPECT_LT(p.data_size(), 1000000) << name;
        if (std::string(name) == "huge.exr") {
            EXPECT_NE(text.find("data window of 30000 x 20000 pixels is too large"), std::string::npos) << text;
        }
    }

    log_capture log;
    picture_rgba16f p;
    chromaticities chroma;
    EXPECT_FALSE(load_exr(picture_path("missing.exr"), p, chroma, 2));
    EXPECT_TRUE(log.records().empty());
}

TEST(exr_file, concurrent_reads_leave_the_library_thread_pool_alone)
{
    picture_rgba16f first;
    chromaticities chroma;
    ASSERT_TRUE(load_exr(ffmpeg_exr(), first, chroma, 4));
    const int pool = Imf::globalThreadCount();

    std::vector<std::thread> readers;
    std::vector<int> ok(6, 0);
    for (int i = 0; i < 6; ++i) {
        readers.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                picture_rgba16f p;
                chromaticities c;
                ok[static_cast<std::size_t>(i)] += load_exr(ffmpeg_exr(), p, c, i) ? 1 : 0;
            }
        });
    }
    for (auto& t : readers)
        t.join();
    for (int n : ok)
        EXPECT_EQ(n, 5);
    EXPECT_EQ(Imf::globalThreadCount(), pool);
}
