// The 8-bit 4:4:4:4 writers ('y408', 'r408' at every level pair, 'v408' at
// full size) and the 8-bit ARGB/BGRA writers from 4:4:4 against their byte
// rules: code limits, chroma repetition and block order, alpha decimation,
// `rows` limits with guard bytes, and aligned against unaligned variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <vector>

#include "kesa/prores/prores_decoder.h"
#include "kesa/prores/prores_writers.h"

namespace {

using namespace kesa::prores;

struct level_pair {
    int h, v;
};
const level_pair all_pairs[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}};

struct yuva8_case {
    std::uint32_t fourcc;
    int luma_offset, luma_max, low, high, opaque; ///< luma code = clamp(s + offset, 0, max); others clamp(s + 128, low, high)
    bool cb_first;                                 ///< 'v408': Cb Y' Cr A; else A Y' Cb Cr
};

const yuva8_case formats[] = {
    {prores_format_y408, 128, 255, 0, 255, 255, false},
    {prores_format_r408, 112, 239, 0, 255, 255, false},
    {prores_format_v408, 128, 254, 1, 254, 235, true},
};

TEST(prores_aycbcr8_writers, bytes_at_every_level_pair)
{
    alignas(16) std::int16_t samples[12 * 64];
    for (int i = 0; i < 12 * 64; ++i)
        samples[i] = std::int16_t((i * 37) % 300 - 150); // beyond every clamp
    const std::int16_t anchors[] = {-112, 107, -113, 127, 128, 300, -128, -200, 0, 32767};
    std::copy(std::begin(anchors), std::end(anchors), samples);
    alignas(16) std::uint8_t plane[16 * 16];
    for (int i = 0; i < 256; ++i)
        plane[i] = std::uint8_t(i * 7 + 3);
    for (const auto& f : formats)
        for (const auto& p : all_pairs)
            for (int chroma : {2, 3})
                for (bool alpha : {false, true}) {
                    const writer_pair pair = select_aycbcr8_writers(f.fourcc, chroma == 3, alpha, p.h, p.v);
                    if (f.fourcc == prores_format_v408 && (p.h || p.v)) {
                        EXPECT_FALSE(pair.aligned || pair.unaligned);
                        continue;
                    }
                    ASSERT_TRUE(pair.aligned && pair.unaligned);
                    const int bw = 8 >> p.h, bh = 8 >> p.v, blk = bw * bh;
                    const int mb_bytes = 8 * bw;
                    for (int rows : {2 * bh, 2 * bh - 1, std::min(11, 2 * bh), bh, bh / 2 + 1, 1, 0})
                        for (int offset : {0, 4}) {
                            const int row_bytes = 64 + offset * 5;
                            alignas(16) std::uint8_t buffer[84 * 17 + 16];
                            std::memset(buffer, 0xEE, sizeof buffer);
                            std::uint8_t* dst = buffer + offset;
                            (offset ? pair.unaligned : pair.aligned)(dst, samples, row_bytes, rows,
                                                                     alpha ? plane : nullptr, alpha ? 16 : 0, 7, nullptr);
                            const auto s = [&](int b, int r, int c) { return int(samples[b * blk + r * bw + c]); };
                            for (int y = 0; y < 2 * bh + 1; ++y)
                                for (int xb = 0; xb < row_bytes; ++xb) {
                                    const std::uint8_t got = dst[y * row_bytes + xb];
                                    if (y >= rows || xb >= mb_bytes) {
                                        ASSERT_EQ(got, 0xEE) << y << "," << xb;
                                        continue;
                                    }
                                    const int x = xb / 4, bottom = y >= bh ? 1 : 0, r = y % bh;
                                    const int luma = std::clamp(s(2 * bottom + (x >= bw), r, x % bw) + f.luma_offset,
                                                                f.luma_max == 254 ? 1 : 0, f.luma_max);
                                    int cb, cr;
                                    if (chroma == 2) {
                                        cb = s(4 + 2 * bottom, r, x / 2), cr = s(5 + 2 * bottom, r, x / 2);
                                    } else {
                                        const int pair_index = (x >= bw ? 2 : 0) + bottom;
                                        cb = s(4 + 2 * pair_index, r, x % bw), cr = s(5 + 2 * pair_index, r, x % bw);
                                    }
                                    cb = std::clamp(cb + 128, f.low, f.high), cr = std::clamp(cr + 128, f.low, f.high);
                                    const int a = alpha ? plane[(y << p.v) * 16 + (x << p.h)] : f.opaque;
                                    const int want_bytes[2][4] = {{a, luma, cb, cr}, {cb, luma, cr, a}};
                                    ASSERT_EQ(int(got), want_bytes[f.cb_first][xb % 4])
                                        << std::hex << f.fourcc << std::dec << " " << p.h << "," << p.v << " chroma "
                                        << chroma << " alpha " << alpha << " rows " << rows << " offset " << offset
                                        << " at " << x << "," << y << " byte " << xb % 4;
                                }
                        }
                }
    // Alpha decimation: at h1 v1, output pixel (3, 5) takes alpha row 10, column 6.
    alignas(16) std::uint8_t out[64 * 8];
    select_aycbcr8_writers(prores_format_y408, false, true, 1, 1).aligned(out, samples, 64, 8, plane, 16, 1, nullptr);
    EXPECT_EQ(out[5 * 64 + 4 * 3], plane[10 * 16 + 6]);
}

// The 8-bit RGB writers from 4:4:4: the block order shows in the colours,
// alpha bytes pass unchanged, opaque variants write 255, and the variants
// agree at any alignment.
TEST(prores_argb_writers, block_order_alpha_and_alignment)
{
    alignas(16) std::int16_t samples[12 * 64] = {};
    for (int i = 0; i < 4 * 64; ++i)
        samples[i] = 0; // mid grey
    for (int i = 0; i < 64; ++i)
        samples[6 * 64 + i] = 3000; // Cb1 only: bottom-left quadrant bluer
    alignas(16) std::uint8_t plane[16 * 16];
    for (int i = 0; i < 256; ++i)
        plane[i] = std::uint8_t(i % 3 == 0 ? 0 : (i % 3 == 1 ? 0x80 : i));
    for (std::uint32_t fourcc : {prores_format_argb32, prores_format_bgra})
        for (bool alpha : {false, true}) {
            const writer_pair pair = select_444_rgb_writers(fourcc, alpha);
            ASSERT_TRUE(pair.aligned && pair.unaligned);
            for (int rows : {16, 12, 9, 8, 5, 1, 0}) {
                alignas(16) std::uint8_t aligned[64 * 17], shifted[68 * 17 + 4];
                std::memset(aligned, 0xEE, sizeof aligned);
                std::memset(shifted, 0xEE, sizeof shifted);
                pair.aligned(aligned, samples, 64, rows, alpha ? plane : nullptr, 16, 1, nullptr);
                pair.unaligned(shifted + 4, samples, 68, rows, alpha ? plane : nullptr, 16, 1, nullptr);
                const bool argb = fourcc == prores_format_argb32;
                for (int y = 0; y < 17; ++y)
                    for (int x = 0; x < 16; ++x) {
                        const std::uint8_t* p = aligned + 64 * y + 4 * x;
                        ASSERT_EQ(std::memcmp(p, shifted + 4 + 68 * y + 4 * x, 4), 0) << y << "," << x;
                        if (y >= rows) {
                            ASSERT_EQ(p[0] & p[1] & p[2] & p[3], 0xEE);
                            continue;
                        }
                        const int a = argb ? p[0] : p[3], red = argb ? p[1] : p[2], blue = argb ? p[3] : p[0];
                        ASSERT_EQ(a, alpha ? plane[16 * y + x] : 255);
                        ASSERT_EQ(red, 130); // Cr is 0 everywhere
                        ASSERT_EQ(blue > 200, y >= 8 && x < 8) << y << "," << x;
                    }
            }
            // A caller rounding toward zero gets the same bytes and keeps its mode.
            alignas(16) std::uint8_t nearest[64 * 16], toward_zero[64 * 16];
            for (int i = 0; i < 4 * 64; ++i)
                samples[i] = std::int16_t(i % 2 ? -80 : 2256); // ties at 8 bits: 127.5 and 212.5
            pair.aligned(nearest, samples, 64, 16, plane, 16, 1, nullptr);
            const int before = std::fegetround();
            std::fesetround(FE_TOWARDZERO);
            pair.aligned(toward_zero, samples, 64, 16, plane, 16, 1, nullptr);
            const int mode = std::fegetround();
            std::fesetround(before);
            EXPECT_EQ(mode, FE_TOWARDZERO);
            EXPECT_EQ(std::memcmp(nearest, toward_zero, sizeof nearest), 0);
            EXPECT_EQ(nearest[fourcc == prores_format_argb32 ? 1 : 2], 212);
            EXPECT_EQ(nearest[4 + (fourcc == prores_format_argb32 ? 1 : 2)], 128);
            std::fill(samples, samples + 4 * 64, std::int16_t(0));
        }
}

// Every FourCC of the format table has writers at full size from both
// sources, except 'yuvs' and 'l302'; the level-split families at every pair.
TEST(prores_writer_selection, every_format_of_the_table)
{
    const std::uint32_t all[] = {
        prores_format_argb32, prores_format_bgra, prores_format_r10k, prores_format_b64a, prores_format_l302,
        prores_format_n302,   prores_format_r210, prores_format_r408, prores_format_r4fl, prores_format_v210,
        prores_format_v216,   prores_format_v408, prores_format_w216, prores_format_y408, prores_format_y416,
        prores_format_2vuy,   prores_format_yuvs,
    };
    for (std::uint32_t fourcc : all)
        for (int chroma : {2, 3})
            for (bool alpha : {false, true}) {
                prores_pixel_buffer d{nullptr, 1 << 16, fourcc, 64, 64};
                writer_choice c;
                const bool none = fourcc == prores_format_yuvs || fourcc == prores_format_l302;
                EXPECT_EQ(prores_select_writers(d, chroma, 0, 0, alpha, c), !none) << std::hex << fourcc;
                const bool split = fourcc == prores_format_2vuy || fourcc == prores_format_r408 || fourcc == prores_format_y408;
                for (const auto& p : all_pairs) {
                    if (!p.h && !p.v)
                        continue;
                    EXPECT_EQ(prores_select_writers(d, chroma, p.h, p.v, alpha, c), split) << std::hex << fourcc;
                }
            }
}

} // namespace
