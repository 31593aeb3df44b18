// The 'y416' and 'r4fl' writers against their value rules, with `rows`
// limits, destinations off 16-byte alignment and the caller's rounding mode,
// and the 4:2:2 chroma post-pass at widths 32, 40 and 1920.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <vector>

#include "kesa/prores/prores_writers.h"

namespace {

using namespace kesa::prores;

constexpr float k8160 = 1.0f / 8160.0f;

struct macroblock {
    alignas(16) std::int16_t samples[12 * 64];
    alignas(16) std::uint8_t alpha[16 * 64]; ///< 16 rows of 16 floats at most
    int sample(int block, int r, int c) const { return samples[block * 64 + 8 * r + c]; }
};

macroblock make_macroblock()
{
    macroblock mb;
    for (int i = 0; i < 12 * 64; ++i)
        mb.samples[i] = std::int16_t((i * 977) % 9000 - 4500); // beyond both clamps
    // The anchors of the value rules in the first row of Y0 and Cb0.
    const std::int16_t anchors[8] = {-4096, 0, 4095, 4064, 4080, -3584, -5000, 5000};
    std::copy(anchors, anchors + 8, mb.samples);
    const std::int16_t chroma[8] = {-2056, -16, -4096, 4064, 0, 4095, -5000, 1};
    std::copy(chroma, chroma + 8, mb.samples + 4 * 64);
    for (int i = 0; i < 512; ++i) {
        const std::uint16_t word = std::uint16_t(i * 263);
        std::memcpy(mb.alpha + 2 * i, &word, 2); // read as 16-bit alpha
    }
    return mb;
}

// The expected components A, Y', Cb, Cr of pixel x in row y as 32-bit
// patterns ('y416' values or 'r4fl' float bits); false for the provisional
// chroma of pixel 15 from a 4:2:2 source.
bool expected_pixel(const macroblock& mb, bool r4fl, bool chroma_444, bool alpha, int x, int y, std::uint32_t out[4])
{
    const int r = y & 7;
    const bool bottom = y >= 8;
    const auto word = [](int v) { return std::uint32_t((std::clamp(v, -4096, 4095) + 4096) * 8); };
    const auto real = [](int v, int offset) { return float(std::clamp(v, -4096, 4064) + offset) * k8160; };
    const auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    if (r4fl) {
        float a = 1.0f;
        if (alpha)
            std::memcpy(&a, mb.alpha + 64 * y + 4 * x, 4);
        out[0] = bits(a);
    } else {
        std::uint16_t a = 65535;
        if (alpha)
            std::memcpy(&a, mb.alpha + 32 * y + 2 * x, 2);
        out[0] = a;
    }
    const int luma = mb.sample((bottom ? 2 : 0) + (x >= 8), r, x % 8);
    out[1] = r4fl ? bits(real(luma, 3584)) : word(luma);
    for (int c = 0; c < 2; ++c) {
        if (chroma_444) {
            const int pair = (x >= 8 ? 2 : 0) + (bottom ? 1 : 0);
            const int s = mb.sample(4 + 2 * pair + c, r, x % 8);
            out[2 + c] = r4fl ? bits(real(s, 4096)) : word(s);
            continue;
        }
        const int block = 4 + (bottom ? 2 : 0) + c;
        const int k = x / 2;
        if (x == 15)
            return false;
        const int s0 = mb.sample(block, r, k);
        if (x % 2 == 0) {
            out[2 + c] = r4fl ? bits(real(s0, 4096)) : word(s0);
            continue;
        }
        const int s1 = mb.sample(block, r, k + 1);
        out[2 + c] = r4fl ? bits((real(s0, 4096) + real(s1, 4096)) * 0.5f) : (word(s0) + word(s1) + 1) >> 1;
    }
    return true;
}

TEST(prores_yuva_writers, values_rows_and_alignment)
{
    const macroblock mb = make_macroblock();
    for (bool r4fl : {false, true})
        for (bool chroma_444 : {false, true})
            for (bool alpha : {false, true}) {
                const writer_pair pair =
                    select_yuva_writers(r4fl ? prores_format_r4fl : prores_format_y416, chroma_444, alpha);
                ASSERT_TRUE(pair.aligned && pair.unaligned);
                const int bpp = r4fl ? 16 : 8, size = r4fl ? 4 : 2;
                for (int rows : {16, 12, 8, 1})
                    for (int offset : {0, 4}) {
                        const int row_bytes = 16 * bpp + offset * 3;
                        std::vector<std::uint8_t> buffer(std::size_t(row_bytes) * 17 + 32, 0xEE);
                        std::uint8_t* dst = buffer.data() + (16 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 16) % 16;
                        dst += offset;
                        (offset ? pair.unaligned : pair.aligned)(dst, mb.samples, row_bytes, rows,
                                                                 alpha ? mb.alpha : nullptr, alpha ? 16 * size : 0, 1,
                                                                 nullptr);
                        for (int y = 0; y < 17; ++y)
                            for (int xb = 0; xb < row_bytes; ++xb) {
                                if (y < rows && xb < 16 * bpp)
                                    continue;
                                ASSERT_EQ(dst[y * row_bytes + xb], 0xEE) << y << "," << xb;
                            }
                        for (int y = 0; y < rows; ++y)
                            for (int x = 0; x < 16; ++x) {
                                std::uint32_t want[4];
                                const bool checked = expected_pixel(mb, r4fl, chroma_444, alpha, x, y, want);
                                for (int c = 0; c < (checked ? 4 : 2); ++c) {
                                    std::uint32_t got = 0;
                                    std::memcpy(&got, dst + y * row_bytes + bpp * x + size * c, std::size_t(size));
                                    ASSERT_EQ(got, want[c]) << (r4fl ? "r4fl" : "y416") << " 444 " << chroma_444
                                                            << " alpha " << alpha << " rows " << rows << " offset "
                                                            << offset << " pixel " << x << "," << y << " comp " << c;
                                }
                            }
                    }
            }
}

float float_at(const std::uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

TEST(prores_yuva_writers, value_anchors_and_rounding_mode)
{
    const macroblock mb = make_macroblock();
    alignas(16) std::uint8_t y416[16 * 128], r4fl[16 * 256], r4fl_toward_zero[16 * 256];
    select_yuva_writers(prores_format_y416, false, false).aligned(y416, mb.samples, 128, 1, nullptr, 0, 1, nullptr);
    select_yuva_writers(prores_format_r4fl, false, false).aligned(r4fl, mb.samples, 256, 1, nullptr, 0, 1, nullptr);
    // Luma -4096, 0, 4095 and 10-bit black; chroma 32776 between 32768-based
    // neighbours is a multiple of 4.
    const auto word = [&](int pixel, int comp) { return y416[8 * pixel + 2 * comp] | (y416[8 * pixel + 2 * comp + 1] << 8); };
    EXPECT_EQ(word(0, 1), 0);
    EXPECT_EQ(word(1, 1), 32768);
    EXPECT_EQ(word(2, 1), 65528);
    EXPECT_EQ(word(5, 1), 4096);
    EXPECT_EQ(word(0, 0), 65535);
    EXPECT_EQ(word(7, 2), (word(6, 2) + word(8, 2) + 1) >> 1);
    const auto real = [&](int pixel, int comp) { return float_at(r4fl + 16 * pixel + 4 * comp); };
    EXPECT_FLOAT_EQ(real(0, 1), -0.0627451f);
    EXPECT_FLOAT_EQ(real(1, 1), 0.4392157f);
    EXPECT_EQ(real(3, 1), real(4, 1)); // 4080 is clamped to 4064
    EXPECT_EQ(real(5, 1), 0.0f);
    EXPECT_EQ(real(0, 2), 0.25f);
    EXPECT_EQ(real(1, 2), 0.375f);
    EXPECT_EQ(real(2, 2), 0.5f);
    EXPECT_EQ(real(4, 2), 0.0f);
    EXPECT_EQ(real(6, 2), 1.0f);
    EXPECT_EQ(real(0, 0), 1.0f);

    const int before = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    select_yuva_writers(prores_format_r4fl, false, false).aligned(r4fl_toward_zero, mb.samples, 256, 1, nullptr, 0, 1,
                                                                  nullptr);
    const int mode = std::fegetround();
    std::fesetround(before);
    EXPECT_EQ(mode, FE_TOWARDZERO);
    EXPECT_EQ(std::memcmp(r4fl, r4fl_toward_zero, 256), 0);
}

// Rows of distinct chroma per pixel, finished at several widths: pixel 15 of
// each macroblock with a right neighbour becomes the mean of 14 and 16, a row
// ending on a macroblock edge repeats pixel 14 in 'y416', and nothing else
// changes.
TEST(prores_yuva_writers, chroma_post_pass_at_widths_32_40_and_1920)
{
    for (bool r4fl : {false, true})
        for (int width : {32, 40, 1920}) {
            const std::uint32_t fourcc = r4fl ? prores_format_r4fl : prores_format_y416;
            const chroma_finisher finish = select_chroma_finisher(fourcc, false);
            ASSERT_NE(finish, nullptr);
            EXPECT_EQ(select_chroma_finisher(fourcc, true), nullptr);
            const int bpp = r4fl ? 16 : 8, size = r4fl ? 4 : 2;
            const int w16 = (width + 15) / 16 * 16;
            const int row_bytes = w16 * bpp + 8;
            std::vector<std::uint8_t> before(std::size_t(row_bytes) * 2);
            for (std::size_t i = 0; i < before.size(); ++i)
                before[i] = std::uint8_t(i * 7 + i / 5);
            if (r4fl) // sensible floats, so that the sums are exact enough to state
                for (std::size_t i = 0; i + 4 <= before.size(); i += 4) {
                    const float f = float((i * 13) % 1000) / 1000.0f;
                    std::memcpy(&before[i], &f, 4);
                }
            std::vector<std::uint8_t> after = before;
            finish(after.data(), row_bytes, width, 2);
            const auto value = [&](const std::vector<std::uint8_t>& v, int y, int x, int c) -> double {
                const std::uint8_t* p = v.data() + std::size_t(y) * row_bytes + std::size_t(bpp) * x + size * c;
                if (r4fl)
                    return float_at(p);
                return p[0] | (p[1] << 8);
            };
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w16; ++x)
                    for (int c = 0; c < 4; ++c) {
                        double want = value(before, y, x, c);
                        const bool inner = x % 16 == 15 && x + 1 < width;
                        if (c >= 2 && inner) {
                            const double a = value(before, y, x - 1, c), b = value(before, y, x + 1, c);
                            want = r4fl ? double((float(b) + float(a)) * 0.5f) : double((int(a) + int(b) + 1) >> 1);
                        } else if (c >= 2 && !r4fl && x == width - 1 && width % 16 == 0) {
                            want = value(before, y, x - 1, c);
                        }
                        ASSERT_EQ(value(after, y, x, c), want) << width << " pixel " << x << " comp " << c;
                    }
            // The bytes after the rows' pixels are never touched.
            for (int y = 0; y < 2; ++y)
                for (int b = w16 * bpp; b < row_bytes; ++b)
                    ASSERT_EQ(after[std::size_t(y) * row_bytes + b], before[std::size_t(y) * row_bytes + b]);
        }
}

} // namespace
