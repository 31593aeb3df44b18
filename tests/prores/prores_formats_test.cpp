// Edge cases of the 16-bit, RGB and alpha paths: alpha streams and their
// conversions, RGB ties and layouts, rounding modes, the 'v210' row guard.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>

#include "kesa/prores/prores_alpha.h"
#include "kesa/prores/prores_decoder.h"
#include "kesa/prores/prores_rgb.h"
#include "prores_frame_builder.h"

namespace {

using namespace kesa::prores;

TEST(prores_alpha, streams_and_conversions)
{
    // One value code (difference 0) and a run of 2048: 2048 samples of 255.
    prores_test::bit_writer w;
    w.bit(1), w.put(0, 8), w.bit(0), w.put(0, 4), w.put(2047, 11);
    std::vector<std::uint8_t> plane(2048 + 16, 0x11);
    decode_alpha(w.bytes().data(), w.bytes().size(), 1, alpha_store::byte, plane.data(), 2048, 2048, 1);
    EXPECT_EQ(std::count(plane.begin(), plane.begin() + 2048, 255), 2048);
    EXPECT_EQ(plane[2048], 0x11);
    // The same run over a plane of 64 x 8 is cut at its end; rows keep their steps.
    std::vector<std::uint8_t> small(80 * 8, 0x11);
    decode_alpha(w.bytes().data(), w.bytes().size(), 1, alpha_store::byte, small.data(), 80, 64, 8);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(small[std::size_t(y) * 80 + 63], 255);
        EXPECT_EQ(small[std::size_t(y) * 80 + 64], 0x11);
    }
    // No data at all still fills the plane: +1 per sample, from 255 on (mod 256).
    std::vector<std::uint8_t> empty(8, 0x11);
    decode_alpha(nullptr, 0, 1, alpha_store::byte, empty.data(), 8, 8, 1);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(empty[7], 7);

    struct conversion_case {
        int alpha_type;
        std::uint32_t value;
        alpha_store store;
        double expected;
    };
    const conversion_case cases[] = {
        {1, 128, alpha_store::word, 32896}, {1, 128, alpha_store::real, 0.50196},
        {2, 65535, alpha_store::byte, 255}, {2, 32768, alpha_store::byte, 128},
        {1, 0, alpha_store::byte_v408, 16}, {1, 255, alpha_store::byte_v408, 235},
        {1, 128, alpha_store::byte_v408, 126}, {2, 65535, alpha_store::word, 65535},
    };
    for (const auto& c : cases) {
        // A long value code setting the value from the start (2^b - 1) to c.value.
        const int bits = c.alpha_type == 1 ? 8 : 16;
        const std::uint32_t start = (1u << bits) - 1;
        prores_test::bit_writer code;
        code.bit(1), code.put((c.value - start) & start, bits), code.bit(1);
        std::uint8_t out[4] = {};
        decode_alpha(code.bytes().data(), code.bytes().size(), c.alpha_type, c.store, out, 4, 1, 1);
        double got = out[0];
        if (c.store == alpha_store::word) {
            std::uint16_t v;
            std::memcpy(&v, out, 2);
            got = v;
        } else if (c.store == alpha_store::real) {
            float f;
            std::memcpy(&f, out, 4);
            got = f;
        }
        EXPECT_NEAR(got, c.expected, 1e-5) << c.alpha_type << " " << c.value;
    }
    EXPECT_EQ(alpha_store_for(prores_format_2vuy, 1), alpha_store::none);
    EXPECT_EQ(alpha_store_for(prores_format_b64a, 0), alpha_store::none);
    EXPECT_EQ(alpha_store_for(prores_format_b64a, 3), alpha_store::none);
}

// One pixel of a 13-bit 4:4:4 sample at 8 bits, by the coefficient rule.
int rgb8(float luma, float cb, float cr, int component, int matrix = 1)
{
    const rgb_coefficients& c = rgb_coefficients_for(matrix, 13, 8);
    const nearest_rounding rounding;
    const float y = c.kY * float(std::int16_t(std::int16_t(luma) + 3584));
    const float v[3] = {y + c.kRV * cr, (y + c.kGU * cb) + c.kGV * cr, y + c.kBU * cb};
    return to_code(v[component], 255);
}

TEST(prores_rgb, coefficients_ties_and_clamps)
{
    EXPECT_FLOAT_EQ(rgb_coefficients_for(1, 13, 8).kY, 0.0363869853f);
    EXPECT_FLOAT_EQ(rgb_coefficients_for(9, 13, 10).kGV, -0.0815421641f);
    EXPECT_FLOAT_EQ(rgb_coefficients_for(6, 13, 16).kBU, 16.2008953f);
    EXPECT_FLOAT_EQ(rgb_coefficients_for(6, 16, 8).kRV, 0.0062344796f);
    for (int m : {0, 2, 12})
        EXPECT_EQ(std::memcmp(&rgb_coefficients_for(m, 13, 8), &rgb_coefficients_for(6, 13, 8), sizeof(rgb_coefficients)), 0);
    struct tie_case {
        float luma;
        int expected;
    };
    for (const auto& t : {tie_case{-80, 128}, tie_case{-2416, 42}, tie_case{2256, 212}, tie_case{-3584, 0},
                          tie_case{3424, 255}, tie_case{0, 130}, tie_case{16383, 255}, tie_case{-5000, 0}})
        for (int comp = 0; comp < 3; ++comp)
            EXPECT_EQ(rgb8(t.luma, 0, 0, comp), t.expected) << t.luma;
    EXPECT_EQ(rgb8(3424, 0, 3584, 1, 1), 195);
    EXPECT_EQ(rgb8(3424, 0, 3584, 1, 9), 182);
    EXPECT_EQ(rgb8(3424, 0, 3584, 1, 6), 164);

    // The caller's rounding mode is restored and does not change the result.
    const int before = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    const int tie = rgb8(-80, 0, 0, 0);
    const int mode = std::fegetround();
    std::fesetround(before);
    EXPECT_EQ(tie, 128);
    EXPECT_EQ(mode, FE_TOWARDZERO);
}

TEST(prores_rgb, pixel_layouts)
{
    struct layout_case {
        std::uint32_t fourcc;
        int r, g, b, a;
        std::vector<std::uint8_t> bytes;
    };
    const layout_case cases[] = {
        {prores_format_argb32, 255, 0, 0, 255, {0xFF, 0xFF, 0x00, 0x00}},
        {prores_format_bgra, 255, 0, 0, 255, {0x00, 0x00, 0xFF, 0xFF}},
        {prores_format_r10k, 1023, 0, 0, 0, {0xFF, 0xC0, 0x00, 0x00}},
        {prores_format_n302, 1023, 0, 0, 0, {0x00, 0x00, 0xC0, 0xFF}},
        {prores_format_r210, 1023, 0, 0, 0, {0x3F, 0xF0, 0x00, 0x00}},
        {prores_format_b64a, 65535, 0, 0, 65535, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {prores_format_r10k, 0, 0, 1023, 0, {0x00, 0x00, 0x0F, 0xFC}},
        {prores_format_r210, 0, 0, 1023, 0, {0x00, 0x00, 0x03, 0xFF}},
        {prores_format_argb32, 0, 0, 255, 7, {0x07, 0x00, 0x00, 0xFF}},
        {prores_format_b64a, 0, 0, 65535, 4660, {0x12, 0x34, 0, 0, 0, 0, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        std::uint8_t out[8] = {};
        store_rgb_pixel(c.fourcc, out, c.r, c.g, c.b, c.a);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.bytes.size()), c.bytes) << std::hex << c.fourcc;
    }
}

TEST(prores_16bit, full_size_only_and_v210_rows)
{
    prores_decoder_handle* handle = prores_decoder_create(2, nullptr);
    prores_test::frame_params p;
    p.width = 1280;
    p.height = 16;
    p.log2_slice_mbs = 3;
    const auto frame = prores_test::build_frame(p);
    const auto decode = [&](std::uint32_t fourcc, int row_bytes, int scale, std::vector<std::uint8_t>& out) {
        out.assign(std::size_t(row_bytes) * 16, 0xEE);
        prores_pixel_buffer dst{out.data(), row_bytes, fourcc, 1280, 16};
        return prores_decoder_decode_frame(handle, frame.data(), std::int32_t(frame.size()), &dst, scale, false);
    };
    std::vector<std::uint8_t> out;
    // 3420 bytes pass the frame check (1280 x 8 / 3) but the packer needs 3424.
    EXPECT_EQ(decode(prores_format_v210, 3420, 0, out), -4);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), std::ptrdiff_t(out.size()));
    ASSERT_EQ(decode(prores_format_v210, 3424, 0, out), std::int32_t(frame.size()));
    // Flat luma 50 at 8 bits is code 712 at 10 bits (with chroma 512), as v210 words.
    const std::uint32_t first = std::uint32_t(out[0]) | (std::uint32_t(out[1]) << 8) | (std::uint32_t(out[2]) << 16) |
                                (std::uint32_t(out[3]) << 24);
    EXPECT_EQ(first & 1023, 512u);
    EXPECT_NEAR(double((first >> 10) & 1023), 712.0, 1.0);
    for (std::uint32_t fourcc : {prores_format_v210, prores_format_v216, prores_format_w216, prores_format_b64a})
        EXPECT_EQ(decode(fourcc, 16384, 2, out), -1) << std::hex << fourcc;
    // A destination off 16-byte alignment gets the same 'v216' bytes.
    std::vector<std::uint8_t> aligned, shifted(5136 * 16 + 3, 0xEE);
    ASSERT_EQ(decode(prores_format_v216, 5136, 0, aligned), std::int32_t(frame.size()));
    prores_pixel_buffer dst{shifted.data() + 3, 5136, prores_format_v216, 1280, 16};
    ASSERT_EQ(prores_decoder_decode_frame(handle, frame.data(), std::int32_t(frame.size()), &dst, 0, false),
              std::int32_t(frame.size()));
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), shifted.begin() + 3));
    prores_decoder_destroy(handle);
}

// RGB through the row converters at odd widths, against the conversion
// written out here on the 'v216' decode of the same frame: the odd pixel
// takes the mean of its neighbours' chroma, the last pair its own. Nothing
// past the width is written, and a destination off 16-byte alignment gets
// the same bytes.
TEST(prores_rgb, odd_widths_and_unaligned_destinations)
{
    prores_decoder_handle* handle = prores_decoder_create(2, nullptr);
    const auto decode = [&](const std::vector<std::uint8_t>& frame, std::uint32_t fourcc, int width, int row_bytes,
                            std::uint8_t* base) {
        prores_pixel_buffer dst{base, row_bytes, fourcc, width, 18};
        return prores_decoder_decode_frame(handle, frame.data(), std::int32_t(frame.size()), &dst, 0, false);
    };
    for (int width : {1, 33, 47}) {
        prores_test::frame_params p;
        p.width = width;
        p.height = 18;
        p.chroma_dc = -300; // some colour
        const auto frame = prores_test::build_frame(p);
        const int rb216 = prores_min_row_bytes(width, prores_format_v216, 0);
        std::vector<std::uint8_t> v216(std::size_t(rb216) * 18);
        ASSERT_EQ(decode(frame, prores_format_v216, width, rb216, v216.data()), std::int32_t(frame.size()));
        for (std::uint32_t fourcc : {prores_format_argb32, prores_format_b64a, prores_format_r210}) {
            const int bpp = fourcc == prores_format_b64a ? 8 : 4;
            const int row_bytes = prores_min_row_bytes(width, fourcc, 0) + 4;
            std::vector<std::uint8_t> aligned(std::size_t(row_bytes) * 18 + 16, 0xEE), shifted = aligned;
            ASSERT_EQ(decode(frame, fourcc, width, row_bytes, aligned.data()), std::int32_t(frame.size()));
            ASSERT_EQ(decode(frame, fourcc, width, row_bytes, shifted.data() + 3), std::int32_t(frame.size()));
            EXPECT_TRUE(std::equal(aligned.begin(), aligned.end() - 3, shifted.begin() + 3)) << width;
            for (int y = 0; y < 18; ++y) {
                const std::uint8_t* row = aligned.data() + std::size_t(y) * row_bytes;
                for (int b = bpp * width; b < row_bytes; ++b)
                    ASSERT_EQ(row[b], 0xEE) << width << " " << b;
                if (fourcc != prores_format_argb32)
                    continue;
                const rgb_coefficients& c = rgb_coefficients_for(1, 16, 8);
                const nearest_rounding rounding;
                const auto word = [&](int k, int i) {
                    const std::uint8_t* g = v216.data() + std::size_t(y) * rb216 + 8 * k + 2 * i;
                    return float(g[0] | (g[1] << 8));
                };
                const int pairs = (width + 1) / 2;
                for (int x = 0; x < width; ++x) {
                    const int k = x / 2, k2 = std::min(k + 1, pairs - 1);
                    const float yv = c.kY * (word(k, 1 + 2 * (x % 2)) - 4096);
                    const float u = word(k, 0) - 32768, v = word(k, 2) - 32768;
                    const float us = u + (word(k2, 0) - 32768), vs = v + (word(k2, 2) - 32768);
                    const float rgb[3] = {
                        x % 2 ? yv + c.kRV / 2 * vs : yv + c.kRV * v,
                        x % 2 ? yv + (c.kGV / 2 * vs + c.kGU / 2 * us) : yv + (c.kGV * v + c.kGU * u),
                        x % 2 ? yv + c.kBU / 2 * us : yv + c.kBU * u,
                    };
                    ASSERT_EQ(row[4 * x], 255);
                    for (int i = 0; i < 3; ++i)
                        ASSERT_EQ(row[4 * x + 1 + i], to_code(rgb[i], 255)) << width << " " << x << "," << y;
                }
            }
        }
    }
    prores_decoder_destroy(handle);
}

} // namespace
