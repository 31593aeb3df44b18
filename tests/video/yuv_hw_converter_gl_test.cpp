// The YUV converter on the GL driver against a CPU reference of the same
// formulas: frames made by FFmpeg (or packed here where FFmpeg has no such
// layout) go through main memory and pixel-buffer rings; every output pixel
// read back must lie within one code of the reference.
#include "kesa/video/yuv_hw_converter.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_limits.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/texture.h"
#include "kesa/math/half.h"
#include "kesa/media/video_format.h"
#include "tests/gl/gl_test_support.h"
#include "tests/picture/picture_fixtures.h"

using namespace kesa::media;
using kesa::video::yuv_hw_converter;
using rgba_f = std::array<double, 4>;
using bytes = std::vector<std::uint8_t>;

namespace {

constexpr int W = 96; // a multiple of 48: V210 rows need no padding
constexpr int H = 32;

/// The source picture, RGB bytes, top row first.
bytes source_rgb()
{
    bytes p;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            p.push_back(static_cast<std::uint8_t>(x * 255 / (W - 1)));
            p.push_back(static_cast<std::uint8_t>(y * 255 / (H - 1)));
            p.push_back(static_cast<std::uint8_t>((x * 37 + y * 91) % 256));
        }
    return p;
}

/// The source converted by FFmpeg to raw `pix_fmt` (or with `codec`).
bytes ffmpeg_raw(const std::string& pix_fmt, const std::string& codec = "", int w = W, int h = H,
                 const bytes& rgb = source_rgb())
{
    const std::string in = kesa::test::picture_path("conv_src_" + std::to_string(w) + ".rgb");
    kesa::test::write_bytes(in, rgb);
    const std::string out = kesa::test::picture_path("conv_" + pix_fmt + codec + std::to_string(w) + ".raw");
    const std::string cmd = "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
                            std::to_string(h) + " -i '" + in + "' " +
                            (codec.empty() ? "-pix_fmt " + pix_fmt : "-c:v " + codec) + " -f rawvideo '" + out + "'";
    EXPECT_EQ(kesa::test::run_command(cmd), 0) << cmd;
    return kesa::test::read_bytes(out);
}

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

/// The coefficient rows of the programs.
rgba_f yuv_to_rgb(double y, double u, double v, bool rec601)
{
    y -= 0.0625;
    u -= 0.5;
    v -= 0.5;
    if (rec601)
        return {clamp01(1.164 * y + 1.5958 * v), clamp01(1.164 * y - 0.39173 * u - 0.81290 * v),
                clamp01(1.164 * y + 2.018 * u), 1.0};
    return {clamp01(1.164 * y + 1.793 * v), clamp01(1.164 * y - 0.213 * u - 0.534 * v), clamp01(1.164 * y + 2.115 * u),
            1.0};
}

std::uint16_t u16(const bytes& b, std::size_t i) { return static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8)); }
std::uint32_t u32(const bytes& b, std::size_t i) { return u16(b, i) | (static_cast<std::uint32_t>(u16(b, i + 2)) << 16); }

/// What one output pixel (x, y), y counted from the bottom as GL reads it, must be.
using reference = std::function<rgba_f(int x, int y)>;

/// The row of a packed frame that output row y reads: the deinterlace
/// mapping, then turned upside down.
int source_row(int y, int h, int mode)
{
    int row = y;
    if (mode == 2)
        row = 2 * y;
    else if (mode == 3)
        row = 2 * y + 1;
    else if (mode >= 4)
        row = y / 2 + ((y & 1) ? h / 2 : 0);
    return std::clamp(h - 1 - row, 0, h - 1);
}

/// Y, U, V of pixel x in memory row r of a packed 4:2:2 frame.
std::array<double, 3> packed_422(const bytes& f, int w, int x, int r, int format)
{
    const std::size_t g = (static_cast<std::size_t>(r) * w / 2 + x / 2) * 4;
    const bool odd = x & 1;
    double y, u, v;
    if (format == 5) {
        y = f[g + (odd ? 2 : 0)], v = f[g + 1], u = f[g + 3];
    } else if (format == 4 || format == 6) {
        y = f[g + (odd ? 2 : 0)], u = f[g + 1], v = f[g + 3];
    } else {
        y = f[g + (odd ? 3 : 1)], u = f[g], v = f[g + 2];
    }
    return {y / 255.0, u / 255.0, v / 255.0};
}

/// Y, U, V of pixel x in memory row r of a V210 frame (`words` per row).
std::array<double, 3> v210(const bytes& f, int words, int x, int r)
{
    auto field = [&](int word, int k) {
        const std::uint32_t w = u32(f, (static_cast<std::size_t>(r) * words + (x / 6) * 4 + word) * 4);
        return ((w >> (10 * k)) & 1023) / 1023.0;
    };
    const int k = x % 6;
    static const int yw[6] = {0, 1, 1, 2, 3, 3}, yk[6] = {1, 0, 2, 1, 0, 2};
    static const int uw[6] = {0, 0, 1, 1, 2, 2}, uk[6] = {0, 0, 1, 1, 2, 2};
    static const int vw[6] = {0, 0, 2, 2, 3, 3}, vk[6] = {2, 2, 0, 0, 1, 1};
    return {field(yw[k], yk[k]), field(uw[k], uk[k]), field(vw[k], vk[k])};
}

struct frame_case {
    std::string name;
    int format;
    bytes data;
    int width; ///< as passed to the converter (V210: words per row)
    int out_width;
    int out_height;
    reference expected;
    int deinterlace = 0;
    int primaries = 0;
    bool column = false;
    bool alpha = false; ///< compare alpha too
};

class yuv_converter_gl : public kesa::test::texture_fixture {
protected:
    void TearDown() override
    {
        kesa::config_singleton::set_toggle(kesa::menu_cs_convert_rec_601, false);
        converter_.reset();
        texture_fixture::TearDown();
    }

    /// The target's pixels, bottom row first, as RGBA floats.
    static std::vector<float> read_back(kesa::gl::texture& t)
    {
        std::vector<float> out(static_cast<std::size_t>(t.get_width()) * t.get_height() * 4);
        glBindTexture(t.get_target(), t.gl_id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(t.get_target(), 0, GL_RGBA, GL_FLOAT, out.data());
        glBindTexture(t.get_target(), 0);
        return out;
    }

    static void expect_matches(kesa::gl::texture& target, const frame_case& c)
    {
        ASSERT_TRUE(target.is_valid());
        ASSERT_EQ(target.get_width(), c.out_width);
        ASSERT_EQ(target.get_height(), c.out_height);
        const std::vector<float> got = read_back(target);
        double worst = 0.0;
        int wx = 0, wy = 0;
        for (int y = 0; y < c.out_height; ++y)
            for (int x = 0; x < c.out_width; ++x) {
                const rgba_f want = c.expected(x, y);
                for (int ch = 0; ch < (c.alpha ? 4 : 3); ++ch) {
                    const double d =
                        std::fabs(got[(static_cast<std::size_t>(y) * c.out_width + x) * 4 + ch] - want[ch]) * 255.0;
                    if (d > worst)
                        worst = d, wx = x, wy = y;
                }
            }
        EXPECT_LE(worst, 1.0) << "at " << wx << ", " << wy;
    }

    void convert_from_memory(const frame_case& c)
    {
        SCOPED_TRACE(c.name + " from memory");
        kesa::gl::texture_rectangle target(false);
        converter_->upload_convert(target, c.data.data(), c.width, H, c.format, c.deinterlace, c.primaries, c.column);
        expect_matches(target, c);
    }

    void convert_through_ring(const frame_case& c)
    {
        SCOPED_TRACE(c.name + " through a ring");
        kesa::gl::pbo ring;
        converter_->pbo_init(ring, c.width, H, c.format, c.column);
        ASSERT_TRUE(ring.is_valid());
        void* buffer = ring.get_write_buffer();
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer, c.data.data(), c.data.size());
        ring.release_write_buffer();
        kesa::gl::texture_rectangle target(false);
        converter_->pbo_upload_convert(target, ring, c.width, H, c.format, c.deinterlace, c.primaries, c.column);
        expect_matches(target, c);
    }

    std::unique_ptr<yuv_hw_converter> converter_ = std::make_unique<yuv_hw_converter>();
};

/// Interleaved layouts read straight: `channel(data, element)` gives one
/// normalised element; `order` names the element of R, G, B, A in a pixel.
frame_case interleaved(const std::string& name, int format, const bytes& data, int elements, std::array<int, 4> order,
                       std::function<double(const bytes&, std::size_t)> element, bool flip, bool alpha)
{
    frame_case c{name, format, data, W, W, H, nullptr};
    c.alpha = alpha;
    c.expected = [data, elements, order, element, flip, alpha](int x, int y) {
        const int row = flip ? H - 1 - y : y;
        rgba_f out{0, 0, 0, 1};
        for (int ch = 0; ch < (alpha ? 4 : 3); ++ch)
            out[ch] = element(data, (static_cast<std::size_t>(row) * W + x) * elements + order[ch]);
        return out;
    };
    return c;
}

double byte_element(const bytes& b, std::size_t i) { return b[i] / 255.0; }
double short_element(const bytes& b, std::size_t i) { return u16(b, 2 * i) / 65535.0; }
double half_element(const bytes& b, std::size_t i)
{
    kesa::half h;
    std::memcpy(&h, b.data() + 2 * i, 2);
    return static_cast<float>(h);
}

frame_case packed_case(const std::string& name, int format, const bytes& data, int deinterlace, int primaries)
{
    const bool rec601 = (yuv_hw_converter::use_rec601(primaries)) && format != 15;
    const bool halved = deinterlace == 2 || deinterlace == 3;
    frame_case c{name, format, data, W, W, halved ? H / 2 : H, nullptr, deinterlace, primaries};
    c.expected = [data, format, deinterlace, rec601](int x, int y) {
        const int r = source_row(y, H, deinterlace);
        auto yuv = packed_422(data, W, x, r, format);
        if (deinterlace == 1) {
            const auto next = packed_422(data, W, x, std::max(r - 1, 0), format);
            for (int k = 0; k < 3; ++k)
                yuv[k] = 0.5 * (yuv[k] + next[k]);
        }
        return yuv_to_rgb(yuv[0], yuv[1], yuv[2], rec601);
    };
    return c;
}

/// A YV12 frame (Y, then V, then U) from FFmpeg's yuv420p (Y, U, V).
bytes yv12_from_i420(const bytes& i420)
{
    const std::size_t y = W * H, q = y / 4;
    bytes out(i420.begin(), i420.begin() + static_cast<std::ptrdiff_t>(y));
    out.insert(out.end(), i420.begin() + static_cast<std::ptrdiff_t>(y + q), i420.begin() + static_cast<std::ptrdiff_t>(y + 2 * q));
    out.insert(out.end(), i420.begin() + static_cast<std::ptrdiff_t>(y), i420.begin() + static_cast<std::ptrdiff_t>(y + q));
    return out;
}

rgba_f yv12_pixel(const bytes& f, int x, int y, bool rec601)
{
    const int r = H - 1 - y;
    const std::size_t q = W * H / 4;
    const std::size_t c = static_cast<std::size_t>(r / 2) * (W / 2) + x / 2;
    return yuv_to_rgb(f[static_cast<std::size_t>(r) * W + x] / 255.0, f[W * H + q + c] / 255.0, f[W * H + c] / 255.0,
                      rec601);
}

std::vector<frame_case> main_cases()
{
    const bytes rgb = source_rgb();
    std::vector<frame_case> cases;
    cases.push_back(interleaved("BGR", 1, ffmpeg_raw("bgr24"), 3, {2, 1, 0, 0}, byte_element, false, false));
    cases.push_back(interleaved("BGRA", 8, ffmpeg_raw("bgra"), 4, {2, 1, 0, 3}, byte_element, false, true));
    cases.push_back(interleaved("RGB", 9, ffmpeg_raw("rgb24"), 3, {0, 1, 2, 0}, byte_element, false, false));
    cases.push_back(interleaved("RGBA", 12, ffmpeg_raw("rgba"), 4, {0, 1, 2, 3}, byte_element, false, true));
    cases.push_back(interleaved("ARGB", 13, ffmpeg_raw("argb"), 4, {1, 2, 3, 0}, byte_element, false, true));
    cases.push_back(interleaved("BGR32", 34, ffmpeg_raw("bgr0"), 4, {2, 1, 0, 0}, byte_element, false, false));
    cases.push_back(
        interleaved("BGRA64", 30, ffmpeg_raw("rgba64le"), 4, {0, 1, 2, 3}, short_element, false, true));
    cases.push_back(interleaved("BGR48", 32, ffmpeg_raw("rgb48le"), 3, {0, 1, 2, 0}, short_element, false, false));
    {
        // ARGB64: FFmpeg has no such layout; rotate its RGBA64.
        bytes f = ffmpeg_raw("rgba64le");
        for (std::size_t i = 0; i < f.size(); i += 8)
            std::rotate(f.begin() + static_cast<std::ptrdiff_t>(i), f.begin() + static_cast<std::ptrdiff_t>(i + 6),
                        f.begin() + static_cast<std::ptrdiff_t>(i + 8));
        cases.push_back(interleaved("ARGB64", 31, f, 4, {1, 2, 3, 0}, short_element, true, true));
    }
    {
        // Half floats and the 30-bit stream, packed here from the source.
        bytes rgba16f, rgb16f;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            for (int ch = 0; ch < 4; ++ch) {
                const kesa::half h(ch < 3 ? rgb[i + static_cast<std::size_t>(ch)] / 255.0f : 0.75f);
                std::uint8_t two[2];
                std::memcpy(two, &h, 2);
                rgba16f.insert(rgba16f.end(), two, two + 2);
                if (ch < 3)
                    rgb16f.insert(rgb16f.end(), two, two + 2);
            }
        cases.push_back(interleaved("RGBA64F", 37, rgba16f, 4, {0, 1, 2, 3}, half_element, false, true));
        cases.push_back(interleaved("RGB48F", 38, rgb16f, 3, {0, 1, 2, 0}, half_element, false, false));
        const int words = (30 * W + 31) / 32;
        bytes rgb30(static_cast<std::size_t>(words) * 4 * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = (static_cast<std::size_t>(y) * W + x) * 3;
                const std::uint64_t v = (rgb[p] * 4ull) | (rgb[p + 1] * 4ull << 10) | (rgb[p + 2] * 4ull << 20);
                for (int b = 0; b < 30; ++b)
                    if ((v >> b) & 1) {
                        const std::size_t bit = static_cast<std::size_t>(30 * x + b);
                        rgb30[static_cast<std::size_t>(y) * words * 4 + bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8));
                    }
            }
        frame_case c{"RGB30", 40, rgb30, W, W, H, [rgb](int x, int y) {
                         const std::size_t p = (static_cast<std::size_t>(y) * W + x) * 3;
                         return rgba_f{rgb[p] * 4 / 1023.0, rgb[p + 1] * 4 / 1023.0, rgb[p + 2] * 4 / 1023.0, 1};
                     }};
        cases.push_back(c);
    }
    const bytes uyvy = ffmpeg_raw("uyvy422");
    cases.push_back(packed_case("UYVY", 3, uyvy, 0, 0));
    cases.push_back(packed_case("YUYV", 4, ffmpeg_raw("yuyv422"), 0, 0));
    cases.push_back(packed_case("YVYU", 5, ffmpeg_raw("yvyu422"), 0, 0));
    cases.push_back(packed_case("YUY2", 6, ffmpeg_raw("yuyv422"), 0, 0));
    cases.push_back(packed_case("UYVY BT.601 by primaries", 3, uyvy, 0, 1));
    cases.push_back(packed_case("UYVY BT.601 by primaries 2", 3, uyvy, 0, 2));
    cases.push_back(packed_case("format 15 stays BT.709", 15, uyvy, 0, 1));
    for (int mode = 1; mode <= 4; ++mode)
        cases.push_back(packed_case("UYVY deinterlace " + std::to_string(mode), 3, uyvy, mode, 0));
    {
        const int words = W / 6 * 4;
        const bytes f = ffmpeg_raw("", "v210");
        EXPECT_EQ(f.size(), static_cast<std::size_t>(words) * 4 * H);
        frame_case c{"V210", 36, f, words, W, H, [f, words](int x, int y) {
                         const auto yuv = v210(f, words, x, H - 1 - y);
                         return yuv_to_rgb(yuv[0], yuv[1], yuv[2], false);
                     }};
        cases.push_back(c);
    }
    {
        const bytes f = ffmpeg_raw("p016le");
        frame_case c{"P016", 33, f, W, W, H, [f](int x, int y) {
                         const int r = H - 1 - y;
                         const std::size_t chroma = static_cast<std::size_t>(W) * H * 2 +
                                                    (static_cast<std::size_t>(r / 2) * W + (x / 2) * 2) * 2;
                         return yuv_to_rgb(u16(f, (static_cast<std::size_t>(r) * W + x) * 2) / 65535.0,
                                           u16(f, chroma) / 65535.0, u16(f, chroma + 2) / 65535.0, false);
                     }};
        cases.push_back(c);
    }
    const bytes yv12 = yv12_from_i420(ffmpeg_raw("yuv420p"));
    cases.push_back({"YV12", 2, yv12, W, W, H, [yv12](int x, int y) { return yv12_pixel(yv12, x, y, false); }});
    cases.push_back({"YV12 BT.601", 2, yv12, W, W, H, [yv12](int x, int y) { return yv12_pixel(yv12, x, y, true); },
                     0, 1});
    {
        // YA14: YV12 planes and a quarter-size alpha plane after them.
        bytes f = yv12;
        for (int i = 0; i < W * H / 4; ++i)
            f.push_back(static_cast<std::uint8_t>(i * 7));
        frame_case c{"YA14", 10, f, W, W, H, [f](int x, int y) {
                         const int r = H - 1 - y;
                         const std::size_t q = W * H / 4;
                         const int cr = std::clamp(r / 2, 1, std::max(H / 2 - 1, 1));
                         const std::size_t c = static_cast<std::size_t>(cr) * (W / 2) + x / 2;
                         rgba_f p = yuv_to_rgb(f[static_cast<std::size_t>(r) * W + x] / 255.0, f[W * H + q + c] / 255.0,
                                               f[W * H + c] / 255.0, false);
                         p[3] = f[W * H + 2 * q + c] / 255.0;
                         return p;
                     }};
        c.alpha = true;
        cases.push_back(c);
    }
    {
        // UYVA: packed UYVY, then an alpha plane of full size.
        bytes f = uyvy;
        for (int i = 0; i < W * H; ++i)
            f.push_back(static_cast<std::uint8_t>(255 - (i % 256)));
        frame_case c{"UYVA", 17, f, W, W, H, [f](int x, int y) {
                         const int r = H - 1 - y;
                         const auto yuv = packed_422(f, W, x, r, 3);
                         rgba_f p = yuv_to_rgb(yuv[0], yuv[1], yuv[2], false);
                         p[3] = f[static_cast<std::size_t>(W) * H * 2 + static_cast<std::size_t>(r) * W + x] / 255.0;
                         return p;
                     }};
        c.alpha = true;
        cases.push_back(c);
    }
    return cases;
}

/// YA16: 2 x 2 blocks as 8 bytes (four Y, U, V, A, unused); `column` stores
/// the frame transposed.
frame_case ya16_case(bool column)
{
    const int w = column ? H : W; // the stored layout's size
    const int h = column ? W : H;
    bytes f(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>((i * 29 + 17) % 256);
    frame_case c{column ? "YA16 in columns" : "YA16", 16, f, W, W, H, nullptr};
    c.column = column;
    c.alpha = true;
    // A frame stored in columns comes out in rows: output pixel (x, y) reads
    // layout pixel (y, x).
    c.expected = [f, column, w](int x, int y) {
        const int px = column ? y : x;
        const int py = column ? x : y;
        const std::size_t block = (static_cast<std::size_t>(py / 2) * w + (px / 2) * 2) * 4;
        const int i = (px & 1) + ((py & 1) ? 2 : 0);
        rgba_f p = yuv_to_rgb(f[block + static_cast<std::size_t>(i)] / 255.0, f[block + 4] / 255.0,
                              f[block + 5] / 255.0, false);
        p[3] = f[block + 6] / 255.0;
        return p;
    };
    return c;
}

} // namespace

TEST_F(yuv_converter_gl, every_layout_from_main_memory_matches_the_reference)
{
    for (const frame_case& c : main_cases())
        convert_from_memory(c);
    convert_from_memory(ya16_case(false));
}

TEST_F(yuv_converter_gl, ring_layouts_match_the_reference)
{
    const auto cases = main_cases();
    for (const frame_case& c : cases) {
        static const int ring_formats[] = {1, 8, 30, 31, 32, 37, 38, 40, 3, 4, 5, 6, 15, 2};
        if (std::find(std::begin(ring_formats), std::end(ring_formats), c.format) != std::end(ring_formats) &&
            c.deinterlace == 0)
            convert_through_ring(c);
    }
    convert_through_ring(ya16_case(false));
}

TEST_F(yuv_converter_gl, toggle_47_forces_bt601_except_for_format_15)
{
    kesa::config_singleton::set_toggle(kesa::menu_cs_convert_rec_601, true);
    const bytes uyvy = ffmpeg_raw("uyvy422");
    frame_case forced = packed_case("UYVY with toggle 47", 3, uyvy, 0, 0);
    convert_from_memory(forced);
    convert_from_memory(packed_case("format 15 with toggle 47", 15, uyvy, 0, 0));
}

TEST_F(yuv_converter_gl, column_flag_and_transposed_uyvy)
{
    convert_from_memory(ya16_case(true));
    convert_through_ring(ya16_case(true));
    // UYVYT: the stored W x H frame comes out H wide and W high.
    const bytes uyvy = ffmpeg_raw("uyvy422");
    frame_case c{"UYVYT", 11, uyvy, W, H, W, [uyvy](int x, int y) {
                     const auto yuv = packed_422(uyvy, W, y, H - 1 - x, 11);
                     return yuv_to_rgb(yuv[0], yuv[1], yuv[2], false);
                 }};
    convert_from_memory(c);
}

TEST_F(yuv_converter_gl, frames_wider_than_the_framebuffer_are_cut)
{
    const int limit = kesa::gl::max_framebuffer_width();
    ASSERT_GT(limit, 0);
    const int wide = limit + 16;
    // Two rows of UYVY and of BGRA, wider than the limit.
    bytes uyvy(static_cast<std::size_t>(wide) * 2 * 2), bgra(static_cast<std::size_t>(wide) * 2 * 4);
    for (std::size_t i = 0; i < uyvy.size(); ++i)
        uyvy[i] = static_cast<std::uint8_t>(i * 13);
    for (std::size_t i = 0; i < bgra.size(); ++i)
        bgra[i] = static_cast<std::uint8_t>(i * 7);
    kesa::gl::texture_rectangle target(false);
    converter_->upload_convert(target, uyvy.data(), wide, 2, 3, 0, 0, false);
    ASSERT_EQ(target.get_width(), limit);
    std::vector<float> got = read_back(target);
    for (int x : {0, 1, limit / 2, limit - 1}) {
        const auto yuv = packed_422(uyvy, wide, x, 1, 3);
        const rgba_f want = yuv_to_rgb(yuv[0], yuv[1], yuv[2], false);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[static_cast<std::size_t>(x) * 4 + ch] * 255.0, want[ch] * 255.0, 1.0) << x;
    }
    kesa::gl::texture_rectangle direct(false);
    converter_->upload_convert(direct, bgra.data(), wide, 2, 8, 0, 0, false);
    ASSERT_EQ(direct.get_width(), limit);
    got = read_back(direct);
    // Row 1 of the target starts with row 1 of the frame, not with the cut-off tail of row 0.
    const std::size_t row1 = static_cast<std::size_t>(limit) * 4;
    EXPECT_NEAR(got[row1 + 2] * 255.0, bgra[static_cast<std::size_t>(wide) * 4], 0.5);
}

TEST_F(yuv_converter_gl, unknown_formats_and_empty_sizes_change_nothing)
{
    kesa::test::log_capture log;
    kesa::gl::texture_rectangle target(false);
    const bytes data(64, 1);
    converter_->upload_convert(target, data.data(), 4, 4, 7, 0, 0, false);
    EXPECT_FALSE(target.is_valid());
    converter_->upload_convert(target, data.data(), 0, 4, 8, 0, 0, false);
    EXPECT_FALSE(target.is_valid());
    EXPECT_FALSE(log.containing("Assertion").empty());
}

// A converter destroyed in the middle of a pass puts back what the pass
// switched off and nothing else; one that never converted touches nothing.
TEST_F(yuv_converter_gl, destruction_restores_only_the_capabilities_it_changed)
{
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    { yuv_hw_converter idle; }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    {
        yuv_hw_converter cut_short;
        kesa::gl::texture_rectangle target(false);
        cut_short.render_begin(target, 4, 4, GL_RGBA);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        glDisable(GL_CULL_FACE); // someone else's change: not the converter's to undo
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    glDisable(GL_DEPTH_TEST);
}

// The conversion programs belong to the context, not to each converter:
// a second converter loads nothing more, the release unloads them (and
// conversions load them again, still right), and a new context starts
// without programs even when it takes the old one's place.
TEST_F(yuv_converter_gl, converters_share_the_context_programs_until_released)
{
    yuv_hw_converter::release_shared_programs();
    ASSERT_EQ(yuv_hw_converter::shared_program_count(), 0u);
    // The first layout that needs a pass (the GPU samples some as they are).
    const std::vector<frame_case> cases = main_cases();
    std::size_t first = 0;
    for (; first < cases.size() && yuv_hw_converter::shared_program_count() == 0; ++first)
        convert_from_memory(cases[first]);
    ASSERT_GT(first, 0u);
    const frame_case& c = cases[first - 1];
    const std::size_t loaded = yuv_hw_converter::shared_program_count();
    ASSERT_GE(loaded, 1u);
    {
        yuv_hw_converter second;
        kesa::gl::texture_rectangle target(false);
        second.upload_convert(target, c.data.data(), c.width, H, c.format, c.deinterlace, c.primaries, c.column);
        expect_matches(target, c);
    }
    EXPECT_EQ(yuv_hw_converter::shared_program_count(), loaded);

    yuv_hw_converter::release_shared_programs();
    EXPECT_EQ(yuv_hw_converter::shared_program_count(), 0u);
    convert_from_memory(c);
    EXPECT_EQ(yuv_hw_converter::shared_program_count(), loaded);

    // A worker context has a set of its own, dropped with the context.
    for (int round = 0; round < 2; ++round) {
        kesa::test::worker_context worker;
        worker.run([&](kesa::gl::gl_context&) {
            EXPECT_EQ(yuv_hw_converter::shared_program_count(), 0u) << "round " << round;
            yuv_hw_converter local;
            kesa::gl::texture_rectangle target(false);
            local.upload_convert(target, c.data.data(), c.width, H, c.format, c.deinterlace, c.primaries, c.column);
            expect_matches(target, c);
            EXPECT_EQ(yuv_hw_converter::shared_program_count(), loaded);
        });
    }
    EXPECT_EQ(yuv_hw_converter::shared_program_count(), loaded);
}
