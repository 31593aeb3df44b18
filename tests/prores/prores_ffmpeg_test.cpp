// Our decoder against FFmpeg's prores decoder on frames that FFmpeg's
// prores_ks encoder makes at test time in the test's own folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "kesa/prores/prores_decoder.h"
#include "prores_oracle.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::prores;

struct fixture_case {
    const char* name;
    prores_oracle::fixture_params params;
};

const fixture_case fixtures[] = {
    {"proxy", {320, 180, 0, 0, false}},
    {"lt", {320, 180, 1, 0, false}},
    {"standard", {320, 180, 2, 0, false}},
    {"hq", {320, 180, 3, 0, false}},
    {"hq_width_not_16", {200, 120, 3, 0, false}},
    {"hq_top_field_first", {200, 120, 3, 1, false}},
    {"lt_bottom_field_first", {320, 180, 1, 2, false}},
    {"4444_alpha", {200, 120, 4, 0, true}},
    {"4444_top_field_first", {320, 180, 4, 1, false}},
    {"4444xq_bottom_field_first", {200, 120, 5, 2, true}},
    {"4444_alpha8", {200, 120, 4, 0, true, 8}},
    {"hq_1920_wide", {1920, 32, 3, 0, false}},
};

struct picture_2vuy {
    int width = 0;
    int height = 0;
    int row_bytes = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t at(int x, int y, int byte) const { return bytes[std::size_t(y) * row_bytes + 4 * (x / 2) + byte]; }
    std::uint8_t luma(int x, int y) const { return at(x, y, x % 2 ? 3 : 1); }
};

class prores_ffmpeg : public ::testing::TestWithParam<fixture_case> {
protected:
    void SetUp() override
    {
        const fixture_case& c = GetParam();
        const std::string path = kesa::test::make_temp_subdir(std::string("prores_") + c.name) + "/frame.prores";
        ASSERT_TRUE(prores_oracle::write_file(path, prores_oracle::encode_frame(c.params)));
        frame_ = prores_oracle::read_file(path);
        ASSERT_GT(frame_.size(), 100u);
        ASSERT_TRUE(prores_oracle::decode_frame(frame_, ref_));
        ASSERT_EQ(ref_.width, c.params.width);
        handle_ = prores_decoder_create(3, nullptr);
    }
    void TearDown() override { prores_decoder_destroy(handle_); }

    // A full-size decode into any format; the destination starts as 0xEE.
    std::vector<std::uint8_t> decode_as(std::uint32_t fourcc, int& row_bytes, bool skip_alpha = false)
    {
        row_bytes = prores_min_row_bytes(ref_.width, fourcc, 0);
        std::vector<std::uint8_t> out(std::size_t(row_bytes) * ref_.height, 0xEE);
        prores_pixel_buffer dst{out.data(), row_bytes, fourcc, ref_.width, ref_.height};
        EXPECT_EQ(prores_decoder_decode_frame(handle_, frame_.data(), std::int32_t(frame_.size()), &dst, 0, skip_alpha),
                  std::int32_t(frame_.size()));
        return out;
    }

    picture_2vuy decode(int scale)
    {
        picture_2vuy p;
        const int h_shift = scale == 2 ? 1 : 0;
        const int v_shift = scale == 0 ? 0 : 1;
        p.width = ref_.width >> h_shift;
        p.height = ref_.height >> v_shift;
        p.row_bytes = prores_min_row_bytes(ref_.width, prores_format_2vuy, scale);
        p.bytes.assign(std::size_t(p.row_bytes) * p.height, 0);
        prores_pixel_buffer dst{p.bytes.data(), p.row_bytes, prores_format_2vuy, p.width, p.height};
        EXPECT_EQ(prores_decoder_decode_frame(handle_, frame_.data(), std::int32_t(frame_.size()), &dst, scale, false),
                  std::int32_t(frame_.size()));
        return p;
    }

    double ref_cb(int cx, int y) const { return ref_.cb[std::size_t(y) * ref_.chroma_width() + cx]; }
    double ref_cr(int cx, int y) const { return ref_.cr[std::size_t(y) * ref_.chroma_width() + cx]; }

    std::vector<std::uint8_t> frame_;
    prores_oracle::planes ref_;
    prores_decoder_handle* handle_ = nullptr;
};

int to_8bit(int v10) { return std::min(255, (v10 + 2) >> 2); }

TEST_P(prores_ffmpeg, full_size_2vuy_within_one_code)
{
    const picture_2vuy p = decode(0);
    int worst = 0;
    for (int y = 0; y < ref_.height; ++y)
        for (int x = 0; x < ref_.width; ++x) {
            worst = std::max(worst, std::abs(p.luma(x, y) - to_8bit(ref_.y[std::size_t(y) * ref_.width + x])));
            if (x % 2)
                continue;
            const int cx = ref_.chroma_444 ? x : x / 2; // 4:4:4 keeps the left pixel's chroma
            worst = std::max(worst, std::abs(p.at(x, y, 0) - to_8bit(int(ref_cb(cx, y)))));
            worst = std::max(worst, std::abs(p.at(x, y, 2) - to_8bit(int(ref_cr(cx, y)))));
        }
    EXPECT_LE(worst, 1);
}

// Reduced decodes against FFmpeg's full-size picture averaged over each
// output sample's footprint: half height is a pair of rows of a progressive
// frame, or one row of the first field of an interlaced one.
TEST_P(prores_ffmpeg, reduced_2vuy_reaches_30_db)
{
    const bool interlaced = GetParam().params.interlace != 0;
    const int first_field = GetParam().params.interlace == 2 ? 1 : 0;
    for (int scale : {1, 2}) {
        const picture_2vuy p = decode(scale);
        const int fx = scale == 2 ? 2 : 1;
        const auto source_rows = [&](int y, auto&& visit) {
            if (interlaced) {
                visit(std::min(ref_.height - 1, 2 * y + first_field));
                return 1;
            }
            visit(2 * y);
            visit(std::min(ref_.height - 1, 2 * y + 1));
            return 2;
        };
        double squared = 0;
        std::size_t count = 0;
        const int rows = interlaced ? ref_.height / 2 : p.height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < p.width; ++x) {
                double sum = 0;
                const int n = source_rows(y, [&](int sy) {
                    for (int i = 0; i < fx; ++i)
                        sum += ref_.y[std::size_t(sy) * ref_.width + std::min(ref_.width - 1, fx * x + i)];
                });
                const double d = p.luma(x, y) - sum / (n * fx) / 4.0;
                squared += d * d;
                ++count;
                if (x % 2)
                    continue;
                // The chroma of output pair x / 2: 4:2:2 averages the pair's
                // footprint, 4:4:4 the left pixel's (the writer decimates).
                double cb = 0, cr = 0;
                const int first = ref_.chroma_444 ? fx * x : (fx * x) / 2;
                const int span = ref_.chroma_444 ? fx : fx;
                const int m = source_rows(y, [&](int sy) {
                    for (int i = 0; i < span; ++i) {
                        const int cx = std::min(ref_.chroma_width() - 1, first + i);
                        cb += ref_cb(cx, sy);
                        cr += ref_cr(cx, sy);
                    }
                });
                const double db = p.at(x, y, 0) - cb / (m * span) / 4.0;
                const double dr = p.at(x, y, 2) - cr / (m * span) / 4.0;
                squared += db * db + dr * dr;
                count += 2;
            }
        const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, squared / double(count)));
        EXPECT_GE(psnr, 30.0) << "scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, prores_ffmpeg, ::testing::ValuesIn(fixtures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

// Peak and mean absolute difference of one plane.
struct plane_error {
    int peak = 0;
    double sum = 0;
    std::size_t count = 0;
    void add(double ours, double theirs)
    {
        const double d = std::abs(ours - theirs);
        peak = std::max(peak, int(std::lround(d)));
        sum += d;
        ++count;
    }
    double mean() const { return count ? sum / double(count) : 0.0; }
};

TEST_P(prores_ffmpeg, v216_w216_and_v210_within_two_codes)
{
    const double ref_scale = double(1 << (ref_.bit_depth - 10));
    int rb216 = 0, rbw = 0, rb210 = 0;
    const auto v216 = decode_as(prores_format_v216, rb216);
    const auto w216 = decode_as(prores_format_w216, rbw);
    const auto v210 = decode_as(prores_format_v210, rb210);
    ASSERT_EQ(rb210, (ref_.width + 47) / 48 * 128);
    for (const auto* rows : {&v216, &w216}) {
        plane_error y, cb, cr;
        const int rb = rows == &v216 ? rb216 : rbw;
        // 13-bit codes round to 10 bits; FFmpeg's 10-bit output keeps to
        // codes 4 to 1019, as 'w216' does.
        const auto reduce = [&](std::uint16_t w) { return rows == &v216 ? std::clamp((w + 32) >> 6, 4, 1019) : w >> 6; };
        for (int row = 0; row < ref_.height; ++row)
            for (int x = 0; x < ref_.width; ++x) {
                const std::uint8_t* g = rows->data() + std::size_t(row) * rb + 8 * (x / 2);
                y.add(reduce(le16(g + 2 + 4 * (x % 2))), ref_.y[std::size_t(row) * ref_.width + x] / ref_scale);
                if (x % 2)
                    continue;
                const int cx = ref_.chroma_444 ? x : x / 2;
                cb.add(reduce(le16(g)), ref_cb(cx, row) / ref_scale);
                cr.add(reduce(le16(g + 4)), ref_cr(cx, row) / ref_scale);
            }
        for (const auto* e : {&y, &cb, &cr}) {
            EXPECT_LE(e->peak, 2);
            EXPECT_LE(e->mean(), 0.5);
        }
    }
    // 'v210' carries the 'w216' codes, six pixels in four little-endian words,
    // the last group completed with chroma code 2 and luma code 0.
    for (int row = 0; row < ref_.height; ++row)
        for (int group = 0; group < (ref_.width + 5) / 6; ++group) {
            const std::uint8_t* p = v210.data() + std::size_t(row) * rb210 + 16 * group;
            int codes[12];
            for (int w = 0; w < 4; ++w) {
                const std::uint32_t word = std::uint32_t(p[4 * w]) | (std::uint32_t(p[4 * w + 1]) << 8) |
                                           (std::uint32_t(p[4 * w + 2]) << 16) | (std::uint32_t(p[4 * w + 3]) << 24);
                ASSERT_EQ(word >> 30, 0u);
                for (int i = 0; i < 3; ++i)
                    codes[3 * w + i] = int((word >> (10 * i)) & 1023);
            }
            for (int i = 0; i < 6; ++i) {
                const int x = 6 * group + i;
                const std::uint8_t* g = w216.data() + std::size_t(row) * rbw + 8 * (x / 2);
                const int chroma = x < ref_.width ? (i % 2 ? le16(g + 4) : le16(g)) >> 6 : 2;
                const int luma = x < ref_.width ? le16(g + 2 + 4 * (x % 2)) >> 6 : 0;
                ASSERT_EQ(codes[2 * i], chroma) << row << "," << x;
                ASSERT_EQ(codes[2 * i + 1], luma) << row << "," << x;
            }
        }
}

// RGB against the conversion formula, evaluated in double precision on
// FFmpeg's planes: 4:4:4 per pixel; 4:2:2 with the odd pixels taking the
// mean of the neighbouring chroma samples.
struct rgb_case {
    std::uint32_t fourcc;
    int depth;
};

// Samples at 8-bit scale (code / 2^(bits - 8)) of a picture to convert.
struct ycbcr_source {
    std::function<double(int x, int y)> luma, cb, cr; ///< cb/cr by chroma column
    int chroma_width;
    bool chroma_444;
};

// The largest difference between a decode into an RGB format and the formula.
int rgb_error(const std::vector<std::uint8_t>& out, int rb, const rgb_case& c, const ycbcr_source& src, int width,
              int height)
{
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb; // the fixtures are BT.709
    const double m = double((1 << c.depth) - 1);
    int worst = 0;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const double yv = src.luma(x, row) - 16;
            double u, v;
            if (src.chroma_444) {
                u = src.cb(x, row) - 128, v = src.cr(x, row) - 128;
            } else {
                const int k = x / 2, k2 = std::min(k + 1, src.chroma_width - 1);
                const bool odd = x % 2 && k2 != k;
                u = (odd ? (src.cb(k, row) + src.cb(k2, row)) / 2 : src.cb(k, row)) - 128;
                v = (odd ? (src.cr(k, row) + src.cr(k2, row)) / 2 : src.cr(k, row)) - 128;
            }
            const double expected[3] = {
                m / 219 * yv + m / 224 * 2 * (1 - kr) * v,
                m / 219 * yv - m / 224 * (2 * kb * (1 - kb) / kg * u + 2 * kr * (1 - kr) / kg * v),
                m / 219 * yv + m / 224 * 2 * (1 - kb) * u,
            };
            const std::uint8_t* p = out.data() + std::size_t(row) * rb + std::size_t(c.depth == 16 ? 8 : 4) * x;
            int got[3];
            std::uint32_t word = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
            switch (c.fourcc) {
            case prores_format_b64a: got[0] = be16(p + 2), got[1] = be16(p + 4), got[2] = be16(p + 6); break;
            case prores_format_n302:
                word = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
                [[fallthrough]];
            case prores_format_r10k:
                got[0] = int(word >> 22) & 1023, got[1] = int(word >> 12) & 1023, got[2] = int(word >> 2) & 1023;
                break;
            case prores_format_r210:
                got[0] = int(word >> 20) & 1023, got[1] = int(word >> 10) & 1023, got[2] = int(word) & 1023;
                break;
            case prores_format_argb32: got[0] = p[1], got[1] = p[2], got[2] = p[3]; break;
            default: got[0] = p[2], got[1] = p[1], got[2] = p[0]; break;
            }
            for (int i = 0; i < 3; ++i)
                worst = std::max(worst, std::abs(got[i] - int(std::lround(std::clamp(expected[i], 0.0, m)))));
        }
    return worst;
}

// RGB against the conversion formula in double precision: on FFmpeg's 10-bit
// planes (whose own rounding allows a few codes at 10 bits and above), and,
// for 4:2:2 sources, on our 'v216' decode of the same frame, which is what the
// converters start from.
TEST_P(prores_ffmpeg, rgb_formats_match_the_formula)
{
    const rgb_case cases[] = {
        {prores_format_b64a, 16}, {prores_format_r10k, 10},   {prores_format_n302, 10},
        {prores_format_r210, 10}, {prores_format_argb32, 8}, {prores_format_bgra, 8},
    };
    const double s = double(1 << (ref_.bit_depth - 8));
    const ycbcr_source ffmpeg{[&](int x, int y) { return ref_.y[std::size_t(y) * ref_.width + x] / s; },
                              [&](int x, int y) { return ref_cb(x, y) / s; },
                              [&](int x, int y) { return ref_cr(x, y) / s; }, ref_.chroma_width(), ref_.chroma_444};
    int rb216 = 0;
    const auto v216 = decode_as(prores_format_v216, rb216);
    const auto word = [&](int x_byte, int y) { return le16(v216.data() + std::size_t(y) * rb216 + x_byte) / 256.0; };
    const ycbcr_source ours{[&](int x, int y) { return word(8 * (x / 2) + 2 + 4 * (x % 2), y); },
                            [&](int k, int y) { return word(8 * k, y); }, [&](int k, int y) { return word(8 * k + 4, y); },
                            (ref_.width + 1) / 2, false};
    for (const auto& c : cases) {
        int rb = 0;
        const auto out = decode_as(c.fourcc, rb);
        const int one_code = c.depth == 16 ? 64 : 1;
        EXPECT_LE(rgb_error(out, rb, c, ffmpeg, ref_.width, ref_.height), c.depth == 8 ? 1 : 4 * one_code)
            << std::hex << c.fourcc;
        if (!ref_.chroma_444) {
            EXPECT_LE(rgb_error(out, rb, c, ours, ref_.width, ref_.height), one_code) << std::hex << c.fourcc;
        }
    }
}

TEST_P(prores_ffmpeg, alpha_equals_ffmpeg_after_reduction)
{
    if (!ref_.chroma_444)
        GTEST_SKIP() << "4:2:2 frames carry no alpha";
    int rb = 0;
    const auto out = decode_as(prores_format_b64a, rb);
    const auto opaque = decode_as(prores_format_b64a, rb, true);
    const int shift = 16 - ref_.bit_depth;
    for (int row = 0; row < ref_.height; ++row)
        for (int x = 0; x < ref_.width; ++x) {
            const std::size_t at = std::size_t(row) * rb + 8 * std::size_t(x);
            ASSERT_EQ(be16(opaque.data() + at), 65535);
            const int expected = ref_.a.empty() ? 65535 >> shift : ref_.a[std::size_t(row) * ref_.width + x];
            ASSERT_EQ(be16(out.data() + at) >> shift, expected) << row << "," << x;
        }
}

// 'y416' and 'r4fl' reduced to 10 bits against FFmpeg's planes: 4:2:2 odd
// pixels against the mean of the neighbouring samples, alpha exactly.
TEST_P(prores_ffmpeg, y416_and_r4fl_within_two_codes)
{
    const double ref_scale = double(1 << (ref_.bit_depth - 10));
    const int shift = 16 - ref_.bit_depth;
    for (bool r4fl : {false, true}) {
        int rb = 0;
        const auto out = decode_as(r4fl ? prores_format_r4fl : prores_format_y416, rb);
        const int bpp = r4fl ? 16 : 8;
        // Components as 13-bit codes: 'y416' words / 8; 'r4fl' luma
        // (code - 512) / 8160, chroma code / 8160.
        const auto code13 = [&](const std::uint8_t* p, int comp) -> double {
            if (!r4fl)
                return le16(p + 2 * comp) / 8.0;
            float f;
            std::memcpy(&f, p + 4 * comp, 4);
            return double(f) * 8160.0 + (comp == 1 ? 512.0 : 0.0);
        };
        const auto reduce = [](double c13) { return std::clamp(double((std::lround(c13) + 4) >> 3), 4.0, 1019.0); };
        plane_error y, cb, cr;
        for (int row = 0; row < ref_.height; ++row)
            for (int x = 0; x < ref_.width; ++x) {
                const std::uint8_t* p = out.data() + std::size_t(row) * rb + std::size_t(bpp) * x;
                y.add(reduce(code13(p, 1)), ref_.y[std::size_t(row) * ref_.width + x] / ref_scale);
                // The alpha decode is lossless: equal at FFmpeg's depth.
                double alpha;
                if (r4fl) {
                    float f;
                    std::memcpy(&f, p, 4);
                    alpha = double(std::lround(double(f) * 65535.0));
                } else {
                    alpha = le16(p);
                }
                const int a = int(alpha) >> shift;
                const int a_ref = ref_.a.empty() ? 65535 >> shift : ref_.a[std::size_t(row) * ref_.width + x];
                ASSERT_EQ(a, a_ref) << (r4fl ? "r4fl " : "y416 ") << row << "," << x;
                double ref_b, ref_r;
                if (ref_.chroma_444) {
                    ref_b = ref_cb(x, row), ref_r = ref_cr(x, row);
                } else {
                    const int k = x / 2;
                    if (x % 2 && k + 1 >= ref_.chroma_width())
                        continue; // its right neighbour lies beyond the picture
                    const int k2 = x % 2 ? k + 1 : k;
                    ref_b = (ref_cb(k, row) + ref_cb(k2, row)) / 2, ref_r = (ref_cr(k, row) + ref_cr(k2, row)) / 2;
                }
                cb.add(reduce(code13(p, 2)), ref_b / ref_scale);
                cr.add(reduce(code13(p, 3)), ref_r / ref_scale);
            }
        for (const auto* e : {&y, &cb, &cr}) {
            EXPECT_LE(e->peak, 2) << (r4fl ? "r4fl" : "y416");
            EXPECT_LE(e->mean(), 0.5) << (r4fl ? "r4fl" : "y416");
        }
    }
    // Skipping alpha gives the opaque values.
    int rb = 0;
    const auto opaque = decode_as(prores_format_y416, rb, true);
    EXPECT_EQ(le16(opaque.data()), 65535);
    EXPECT_EQ(le16(opaque.data() + std::size_t(rb) * (ref_.height - 1) + 8 * (ref_.width - 1)), 65535);
}

// The 8-bit 4:4:4:4 layouts: 'y408' and 'r408' (A Y' Cb Cr, full range,
// 'r408' luma 16 lower and floored) and 'v408' (Cb Y' Cr A, codes 1..254,
// alpha 16..235). Byte indices and limits per format.
struct yuva8_layout {
    std::uint32_t fourcc;
    int a, y, cb, cr;
    int luma_offset, low, high;
    bool video_alpha;
};
const yuva8_layout yuva8_layouts[] = {
    {prores_format_y408, 0, 1, 2, 3, 0, 0, 255, false},
    {prores_format_r408, 0, 1, 2, 3, -16, 0, 255, false},
    {prores_format_v408, 3, 1, 0, 2, 0, 1, 254, true},
};

// FFmpeg's alpha of a pixel at 8 bits, and in the 'v408' range.
int ref_alpha8(const prores_oracle::planes& ref, int x, int y)
{
    if (ref.a.empty())
        return 255;
    return int(std::lround(ref.a[std::size_t(y) * ref.width + x] * 255.0 / double((1 << ref.bit_depth) - 1)));
}
int video_alpha(int a8) { return 16 + int(std::lround(219.0 * a8 / 255.0)); }

TEST_P(prores_ffmpeg, yuva8_formats_within_one_code)
{
    const double s = double(1 << (ref_.bit_depth - 8));
    // 16-bit alpha reaches us at 16 bits and FFmpeg's planes at 12: its
    // 8-bit value may round the other way.
    const int alpha_tolerance = GetParam().params.alpha_bits == 16 && !ref_.a.empty() ? 1 : 0;
    for (const auto& f : yuva8_layouts) {
        int rb = 0;
        const auto out = decode_as(f.fourcc, rb);
        int worst = 0, worst_alpha = 0;
        for (int row = 0; row < ref_.height; ++row)
            for (int x = 0; x < ref_.width; ++x) {
                const std::uint8_t* p = out.data() + std::size_t(row) * rb + 4 * std::size_t(x);
                const auto code = [&](double v, int offset, int low, int high) {
                    return std::clamp(int(std::lround(v / s)) + offset, low, high);
                };
                const int luma_low = f.luma_offset ? 0 : f.low;
                const int luma = code(ref_.y[std::size_t(row) * ref_.width + x], f.luma_offset, luma_low,
                                      f.high + f.luma_offset);
                const int cx = ref_.chroma_444 ? x : x / 2; // 4:2:2 chroma repeated
                worst = std::max({worst, std::abs(p[f.y] - luma),
                                  std::abs(p[f.cb] - code(ref_cb(cx, row), 0, f.low, f.high)),
                                  std::abs(p[f.cr] - code(ref_cr(cx, row), 0, f.low, f.high))});
                const int a8 = ref_alpha8(ref_, x, row);
                const int alpha = f.video_alpha ? (ref_.a.empty() ? 235 : video_alpha(a8)) : a8;
                worst_alpha = std::max(worst_alpha, std::abs(p[f.a] - alpha));
            }
        EXPECT_LE(worst, 1) << std::hex << f.fourcc;
        EXPECT_LE(worst_alpha, alpha_tolerance) << std::hex << f.fourcc;
    }
    // 32-bit ARGB and 'BGRA' carry the same 8-bit alpha.
    for (std::uint32_t fourcc : {prores_format_argb32, prores_format_bgra}) {
        int rb = 0;
        const auto out = decode_as(fourcc, rb);
        int worst_alpha = 0;
        for (int row = 0; row < ref_.height; ++row)
            for (int x = 0; x < ref_.width; ++x) {
                const std::uint8_t* p = out.data() + std::size_t(row) * rb + 4 * std::size_t(x);
                worst_alpha = std::max(worst_alpha, std::abs(p[fourcc == prores_format_bgra ? 3 : 0] - ref_alpha8(ref_, x, row)));
            }
        EXPECT_LE(worst_alpha, alpha_tolerance) << std::hex << fourcc;
    }
}

// At reduced sizes 'y408' carries the samples of the '2vuy' decode (checked
// against FFmpeg above) in full range, 'r408' the same luma 16 lower, and
// alpha the full-size sample at the top-left of each output pixel.
TEST_P(prores_ffmpeg, yuva8_at_reduced_sizes)
{
    for (int scale : {1, 2}) {
        const picture_2vuy ref2 = decode(scale);
        std::vector<std::uint8_t> y408, r408;
        const int rb = prores_min_row_bytes(ref_.width, prores_format_y408, scale);
        for (auto* out : {&y408, &r408}) {
            out->assign(std::size_t(rb) * ref2.height, 0xEE);
            prores_pixel_buffer dst{out->data(), rb, out == &y408 ? prores_format_y408 : prores_format_r408, ref2.width,
                                    ref2.height};
            ASSERT_EQ(prores_decoder_decode_frame(handle_, frame_.data(), std::int32_t(frame_.size()), &dst, scale, false),
                      std::int32_t(frame_.size()));
        }
        const int h_shift = scale == 2 ? 1 : 0;
        const bool progressive = GetParam().params.interlace == 0;
        for (int row = 0; row < ref2.height; ++row)
            for (int x = 0; x < ref2.width; ++x) {
                const std::uint8_t* p = y408.data() + std::size_t(row) * rb + 4 * std::size_t(x);
                const std::uint8_t* q = r408.data() + std::size_t(row) * rb + 4 * std::size_t(x);
                ASSERT_EQ(q[1], std::max(0, p[1] - 16)) << scale << " " << x << "," << row;
                ASSERT_EQ(q[0], p[0]);
                ASSERT_EQ(q[2], p[2]);
                ASSERT_EQ(q[3], p[3]);
                const auto same_code = [](int full, int safe) { return safe <= 1 || safe >= 254 || full == safe; };
                ASSERT_TRUE(same_code(p[1], ref2.luma(x, row))) << scale << " " << x << "," << row;
                if (x % 2 == 0) {
                    ASSERT_TRUE(same_code(p[2], ref2.at(x, row, 0)));
                    ASSERT_TRUE(same_code(p[3], ref2.at(x, row, 2)));
                }
                if (!progressive)
                    continue;
                ASSERT_NEAR(p[0], ref_alpha8(ref_, std::min(ref_.width - 1, x << h_shift), row << 1), 1)
                    << scale << " " << x << "," << row;
            }
    }
}

} // namespace
