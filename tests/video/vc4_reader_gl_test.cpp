// The .vc4 block video reader against files written here from the format's
// layout: blocks of the region and level asked for, read back from GL, in
// four pixel formats; the read plan of a region; the clock; crafted headers.
#include "kesa/video/vc4_media_file_decoder.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/texture.h"
#include "kesa/media/player.h"
#include "kesa/video/yuv_hw_converter.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

using kesa::video::vc4_header;
using kesa::video::vc4_media_file_decoder;

namespace {

struct rgba8 {
    int r, g, b, a;
};

/// Test picture values of (x, y) in level l of frame f: Y, U, V, A and R, G, B.
int val(int x, int y, int l, int f, int k) { return (x * (3 + k) + y * (5 + 2 * k) + l * 37 + f * 11 + k * 50) % 256; }
/// Mid-range YUV so that no channel clips.
int yuv(int x, int y, int l, int f, int k) { return 60 + val(x, y, l, f, k) % 120; }

struct level_size {
    int w, h, pw, ph;
};

struct vc4_spec {
    std::int32_t format = 9;
    std::uint32_t block = 128;
    std::vector<level_size> levels;
    std::uint64_t frames = 2;
    std::uint32_t data_offset = 4096;
};

/// The bytes of block (bx, by) of level l of frame f, in the layout of the format.
std::vector<std::uint8_t> block_bytes(const vc4_spec& s, int l, int f, int bx, int by)
{
    const int n = static_cast<int>(s.block);
    const int x0 = bx * n, y0 = by * n;
    std::vector<std::uint8_t> out;
    auto push = [&out](int v) { out.push_back(static_cast<std::uint8_t>(v)); };
    switch (s.format) {
    case 9:
        for (int py = 0; py < n; ++py)
            for (int px = 0; px < n; ++px)
                for (int k = 0; k < 3; ++k)
                    push(val(x0 + px, y0 + py, l, f, k));
        break;
    case 3:
        for (int py = n - 1; py >= 0; --py)
            for (int px = 0; px < n; px += 2) {
                push(yuv(x0 + px, y0 + py, l, f, 1));
                push(yuv(x0 + px, y0 + py, l, f, 0));
                push(yuv(x0 + px, y0 + py, l, f, 2));
                push(yuv(x0 + px + 1, y0 + py, l, f, 0));
            }
        break;
    case 16:
        for (int qy = 0; qy < n; qy += 2)
            for (int qx = 0; qx < n; qx += 2) {
                push(yuv(x0 + qx, y0 + qy, l, f, 0));
                push(yuv(x0 + qx + 1, y0 + qy, l, f, 0));
                push(yuv(x0 + qx, y0 + qy + 1, l, f, 0));
                push(yuv(x0 + qx + 1, y0 + qy + 1, l, f, 0));
                push(yuv(x0 + qx, y0 + qy, l, f, 1));
                push(yuv(x0 + qx, y0 + qy, l, f, 2));
                push(val(x0 + qx, y0 + qy, l, f, 3));
                push(0);
            }
        break;
    default: // BGRA: a whole picture per block
        for (int py = 0; py < n; ++py)
            for (int px = 0; px < n; ++px)
                for (int k = 0; k < 4; ++k)
                    push(val(x0 + px, y0 + py, l, f, k));
        break;
    }
    return out;
}

vc4_header header_of(const vc4_spec& s)
{
    vc4_header h;
    h.first_word = 1;
    h.block_size = s.block;
    h.level_count = static_cast<std::uint32_t>(s.levels.size());
    h.video_format = static_cast<std::uint32_t>(s.format);
    h.bits_per_pixel = kesa::video::video_format_bits_per_pixel(s.format);
    for (std::size_t l = 0; l < s.levels.size() && l < 8; ++l) {
        h.level_width[l] = static_cast<std::uint32_t>(s.levels[l].w);
        h.level_height[l] = static_cast<std::uint32_t>(s.levels[l].h);
        h.padded_width[l] = static_cast<std::uint32_t>(s.levels[l].pw);
        h.padded_height[l] = static_cast<std::uint32_t>(s.levels[l].ph);
        h.frame_size += static_cast<std::uint64_t>(s.levels[l].pw) * s.levels[l].ph * h.bits_per_pixel / 8;
    }
    h.frame_rate_milli = 25000;
    h.frame_count = s.frames;
    return h;
}

/// Writes a file; `edit` may change the header before it is written.
std::string write_vc4(const std::string& name, const vc4_spec& s, const std::function<void(vc4_header&)>& edit = {},
                      bool write_frames = true)
{
    static const std::string dir = kesa::test::make_temp_subdir("vc4");
    const std::string path = dir + "/" + name;
    vc4_header h = header_of(s);
    if (edit)
        edit(h);
    std::vector<std::uint8_t> head(std::max<std::size_t>(s.data_offset, vc4_media_file_decoder::file_header_bytes), 0);
    std::memcpy(head.data(), vc4_media_file_decoder::magic, vc4_media_file_decoder::magic_bytes);
    for (int i = 0; i < 4; ++i)
        head[14 + i] = static_cast<std::uint8_t>(s.data_offset >> (8 * i));
    h.serialize(head.data() + 18);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    for (std::uint64_t f = 0; write_frames && f < s.frames; ++f)
        for (std::size_t l = 0; l < s.levels.size(); ++l)
            for (int by = 0; by < s.levels[l].ph / static_cast<int>(s.block); ++by)
                for (int bx = 0; bx < s.levels[l].pw / static_cast<int>(s.block); ++bx) {
                    const auto b = block_bytes(s, static_cast<int>(l), static_cast<int>(f), bx, by);
                    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
                }
    return path;
}

/// BT.601 limited range as the format states it.
rgba8 from_yuv(int y, int u, int v, int a)
{
    const double Y = y / 255.0 - 16.0 / 256.0, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
    auto c = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return {c(1.164 * Y + 1.596 * V), c(1.164 * Y - 0.391 * U - 0.813 * V), c(1.164 * Y + 2.018 * U), a};
}

/// What pixel (x, y) of level l of frame f should show (formats 9, 3, 16).
rgba8 expected(int format, int x, int y, int l, int f)
{
    if (format == 9)
        return {val(x, y, l, f, 0), val(x, y, l, f, 1), val(x, y, l, f, 2), 255};
    if (format == 3)
        return from_yuv(yuv(x, y, l, f, 0), yuv(x & ~1, y, l, f, 1), yuv(x & ~1, y, l, f, 2), 255);
    const int qx = x & ~1, qy = y & ~1;
    return from_yuv(yuv(x, y, l, f, 0), yuv(qx, qy, l, f, 1), yuv(qx, qy, l, f, 2), val(qx, qy, l, f, 3));
}

class vc4_reader_gl : public kesa::test::texture_fixture {
protected:
    void SetUp() override
    {
        texture_fixture::SetUp();
        mipmap_ = kesa::config_singleton::instance().get_mipmap_level();
        kesa::config_singleton::instance().set_mipmap_level(0.0);
    }
    void TearDown() override
    {
        kesa::config_singleton::instance().set_mipmap_level(mipmap_);
        texture_fixture::TearDown();
    }

    /// Asks twice: the first call issues the reads, the second assembles.
    static void deliver(vc4_media_file_decoder& d, kesa::gl::texture& t, int frame)
    {
        d.get_texture(t, frame, false);
        ASSERT_TRUE(d.get_texture(t, frame, false));
    }

    /// Every pixel of `t` against level l of frame f from block (c0, r0) on.
    /// BGRA blocks are compared with the converter's own picture of the block.
    void check(const vc4_spec& s, kesa::gl::texture& t, int l, int f, int c0, int r0, int tolerance)
    {
        const std::vector<std::uint8_t> got = kesa::test::texture_rgba(t);
        const int n = static_cast<int>(s.block);
        std::vector<std::vector<std::uint8_t>> converted;
        int bad = 0;
        for (int y = 0; y < t.get_height() && bad < 5; ++y)
            for (int x = 0; x < t.get_width() && bad < 5; ++x) {
                const int sx = x + c0 * n, sy = y + r0 * n;
                rgba8 e{};
                if (s.format == 8) {
                    kesa::gl::texture_rectangle block(true);
                    static kesa::video::yuv_hw_converter converter;
                    const int bx = sx / n, by = sy / n;
                    if (x % n == 0 && y % n == 0) {
                        converter.upload_convert(block, block_bytes(s, l, f, bx, by).data(), n, n, 8, 0, 0, false);
                        converted.push_back(kesa::test::texture_rgba(block));
                    }
                    const std::size_t index = static_cast<std::size_t>((y / n) * ((t.get_width() + n - 1) / n) + x / n);
                    const std::uint8_t* p = converted[index].data() + ((y % n) * n + x % n) * 4;
                    e = {p[0], p[1], p[2], p[3]};
                } else {
                    e = expected(s.format, sx, sy, l, f);
                }
                const std::uint8_t* g = got.data() + (static_cast<std::size_t>(y) * t.get_width() + x) * 4;
                if (std::abs(g[0] - e.r) > tolerance || std::abs(g[1] - e.g) > tolerance ||
                    std::abs(g[2] - e.b) > tolerance || std::abs(g[3] - e.a) > tolerance) {
                    ADD_FAILURE() << "format " << s.format << " level " << l << " pixel " << x << "," << y << ": got "
                                  << int(g[0]) << " " << int(g[1]) << " " << int(g[2]) << " " << int(g[3])
                                  << " expected " << e.r << " " << e.g << " " << e.b << " " << e.a;
                    ++bad;
                }
            }
    }

    double mipmap_ = 0.0;
};

} // namespace

TEST_F(vc4_reader_gl, blocks_of_the_region_and_level_asked_for_in_four_formats)
{
    for (const int format : {9, 3, 16, 8}) {
        SCOPED_TRACE(format);
        vc4_spec s;
        s.format = format;
        s.levels = {{512, 250, 512, 256}, {256, 128, 256, 128}};
        const std::string path = write_vc4("fmt" + std::to_string(format) + ".vc4", s);
        vc4_media_file_decoder d;
        ASSERT_TRUE(d.open(path));
        kesa::gl::texture_rectangle t(true);
        const int tol = format == 9 || format == 8 ? 0 : 2;

        deliver(d, t, 1);
        EXPECT_EQ(t.get_width(), 512);
        EXPECT_EQ(t.get_height(), 250);
        check(s, t, 0, 1, 0, 0, tol);

        d.set_region(0.75, 0.75, 0.25, 0.25); // corners in any order
        deliver(d, t, 0);
        EXPECT_EQ(t.get_width(), 384 - 128);
        EXPECT_EQ(t.get_height(), 187);
        EXPECT_EQ(d.get_region(), (kesa::media::media_region{512, 250, 256, 187, 128, 0}));
        check(s, t, 0, 0, 1, 0, tol);

        // "Mipmap Level" 3 on a file of two levels reads level 1.
        kesa::config_singleton::instance().set_mipmap_level(3.0);
        d.set_region(0.0, 0.0, 1.0, 1.0);
        deliver(d, t, 1);
        kesa::config_singleton::instance().set_mipmap_level(0.0);
        EXPECT_EQ(d.get_assembled_request().level, 1u);
        EXPECT_EQ(t.get_width(), 256);
        EXPECT_EQ(t.get_height(), 128);
        check(s, t, 1, 1, 0, 0, tol);
    }
}

TEST_F(vc4_reader_gl, read_plan_of_a_region_and_of_the_whole_level)
{
    vc4_spec s;
    s.levels = {{1024, 1024, 1024, 1024}};
    s.frames = 1;
    const std::string path = write_vc4("plan.vc4", s);
    vc4_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    const std::uint64_t bb = 128 * 128 * 3;
    kesa::gl::texture_rectangle t(true);

    d.set_region(0.25, 0.25, 0.75, 0.75);
    d.get_texture(t, 0, false);
    const auto& r = d.get_pending_request();
    EXPECT_EQ(r.first_column, 2);
    EXPECT_EQ(r.first_row, 2);
    EXPECT_EQ(r.columns, 5);
    EXPECT_EQ(r.rows, 5);
    ASSERT_EQ(d.get_pending_reads().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(d.get_pending_reads()[i].first, 4096 + bb * (2 + 8 * (2 + i)));
        EXPECT_EQ(d.get_pending_reads()[i].second, 5 * bb);
    }
    ASSERT_TRUE(d.get_texture(t, 0, false));
    EXPECT_EQ(t.get_width(), 512);
    EXPECT_EQ(t.get_height(), 512);
    EXPECT_EQ(d.get_region(), (kesa::media::media_region{1024, 1024, 512, 512, 256, 256}));
    check(s, t, 0, 0, 2, 2, 0);
    // The same frame again: no new reads, the assembled picture stays.
    EXPECT_TRUE(d.get_texture(t, 0, false));
    EXPECT_EQ(d.get_pending_reads().size(), 5u);
    EXPECT_EQ(t.get_width(), 512);

    // A full-frame region is one read of all rows; -1 is the last frame, not a wild position.
    vc4_spec two = s;
    two.frames = 2;
    const std::string path2 = write_vc4("plan2.vc4", two);
    ASSERT_TRUE(d.open(path2));
    d.set_region(0.0, 0.0, 1.0, 1.0); // the region outlives the file
    d.get_texture(t, -1, false);
    ASSERT_EQ(d.get_pending_reads().size(), 1u);
    EXPECT_EQ(d.get_pending_request().frame, 1);
    EXPECT_EQ(d.get_pending_reads()[0].first, 4096 + 1024ull * 1024 * 3);
    EXPECT_EQ(d.get_pending_reads()[0].second, 1024ull * 1024 * 3);
    ASSERT_TRUE(d.get_texture(t, -1, false));
    check(two, t, 0, 1, 0, 0, 0);
}

TEST_F(vc4_reader_gl, clock_looping_and_positions)
{
    vc4_spec s;
    s.levels = {{128, 128, 128, 128}};
    s.frames = 101;
    const std::string path = write_vc4("clock.vc4", s);
    vc4_media_file_decoder d;
    EXPECT_TRUE(d.is_looping());
    EXPECT_EQ(d.get_speed(), 0.0);
    ASSERT_TRUE(d.open(path));
    EXPECT_EQ(d.get_media_kind(), 8);
    EXPECT_EQ(d.get_codec(), 8);
    EXPECT_EQ(d.get_frame_count(), 101);
    EXPECT_DOUBLE_EQ(d.get_frame_rate(), 25.0);
    EXPECT_DOUBLE_EQ(d.get_duration(), 101 / 25.0);
    d.set_position(0.5);
    EXPECT_EQ(d.get_frame(false), 50);
    const struct {
        bool looping;
        std::int64_t frame, shown;
    } rows[] = {{true, 101, 0}, {true, 205, 3}, {true, -1, 100}, {true, -102, 100}, {false, 150, 100}, {false, -3, 0}};
    for (const auto& r : rows) {
        d.set_looping(r.looping);
        d.set_frame(r.frame, false);
        EXPECT_EQ(d.get_frame(false), r.shown) << r.frame << (r.looping ? " looping" : "");
    }
    // Reverse stepping from the start shows the last frames.
    d.set_looping(true);
    d.set_frame(0, false);
    d.step_backward(2);
    EXPECT_EQ(d.get_frame(false), 99);
    d.stop();
    EXPECT_EQ(d.get_frame(false), 0);
    EXPECT_FALSE(d.is_playing());
    d.set_frame_rate(-5.0);
    EXPECT_EQ(d.get_duration(), 0.0);
    d.close();
    EXPECT_FALSE(d.is_open());
    EXPECT_EQ(d.get_frame_count(), 0);
    EXPECT_EQ(d.get_position(), 0.0);

    // The player opens .vc4 files with this reader.
    kesa::media::player p(false);
    ASSERT_TRUE(p.open(path, false, false, false));
    EXPECT_EQ(p.get_media_kind(), 8);
}

TEST_F(vc4_reader_gl, crafted_headers_are_refused)
{
    vc4_spec s;
    s.levels = {{256, 256, 256, 256}, {128, 128, 128, 128}};
    using edit = std::function<void(vc4_header&)>;
    const struct {
        const char* name;
        edit change;
    } rows[] = {
        {"block 127", [](vc4_header& h) { h.block_size = 127; }},
        {"block odd", [](vc4_header& h) { h.block_size = 129; }},
        {"levels 0", [](vc4_header& h) { h.level_count = 0; }},
        {"levels 9", [](vc4_header& h) { h.level_count = 9; }},
        {"first word", [](vc4_header& h) { h.first_word = 0; }},
        {"narrow level", [](vc4_header& h) { h.level_width[1] = 126; }},
        {"odd height", [](vc4_header& h) { h.level_height[0] = 255; }},
        {"padding", [](vc4_header& h) { h.padded_width[0] = 300; }},
        {"format", [](vc4_header& h) { h.video_format = 0; }},
        {"bits", [](vc4_header& h) { h.bits_per_pixel = 32; }},
        {"frame size", [](vc4_header& h) { h.frame_size += 1; }},
        {"rate", [](vc4_header& h) { h.frame_rate_milli = 0; }},
        {"count 0", [](vc4_header& h) { h.frame_count = 0; }},
        {"count past the end", [](vc4_header& h) { h.frame_count = 3; }},
        {"count overflows", [](vc4_header& h) { h.frame_count = ~0ull / 4; }},
        {"huge level", [](vc4_header& h) {
             h.padded_width[0] = h.padded_height[0] = 0x7fffff80;
             h.level_width[0] = h.level_height[0] = 0x7fffff80;
             h.frame_size = 0x7fffff80ull * 0x7fffff80ull * 3 + 128 * 128 * 3;
         }},
    };
    vc4_media_file_decoder d;
    for (const auto& r : rows) {
        const std::string path = write_vc4(std::string("bad_") + r.name + ".vc4", s, r.change);
        EXPECT_FALSE(d.open(path)) << r.name;
        EXPECT_FALSE(d.is_open()) << r.name;
    }
    vc4_spec offset = s;
    offset.data_offset = 100; // inside the header
    EXPECT_FALSE(d.open(write_vc4("bad_offset.vc4", offset)));
    EXPECT_FALSE(d.open(write_vc4("truncated.vc4", s, {}, false)));
    {
        std::ofstream out(kesa::test::temp_dir() + "/magic.vc4", std::ios::binary);
        out << "VC4 MEDIA FILX" << std::string(4000, '\0');
    }
    EXPECT_FALSE(d.open(kesa::test::temp_dir() + "/magic.vc4"));
    EXPECT_FALSE(d.open(kesa::test::temp_dir() + "/missing.vc4"));
    kesa::gl::texture_rectangle t(true);
    EXPECT_FALSE(d.get_texture(t, 0, false));

    // A later level larger than level 0 is read whole (the buffer holds the largest level).
    vc4_spec grow;
    grow.levels = {{128, 128, 128, 128}, {384, 256, 384, 256}};
    ASSERT_TRUE(d.open(write_vc4("growing.vc4", grow)));
    kesa::config_singleton::instance().set_mipmap_level(1.0);
    deliver(d, t, 1);
    kesa::config_singleton::instance().set_mipmap_level(0.0);
    check(grow, t, 1, 1, 0, 0, 0);
}
