// The inverse-transform kernels at every level pair, the codeword reader and
// the writer selection.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <functional>

#include "kesa/prores/prores_entropy.h"
#include "kesa/prores/prores_idct.h"
#include "kesa/prores/prores_writers.h"
#include "prores_frame_builder.h"

namespace {

using namespace kesa::prores;

struct level_pair {
    int h, v;
    int w() const { return 8 >> h; }
    int rows() const { return 8 >> v; }
};

const level_pair all_pairs[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}};

// Runs the kernel of `p` on a block holding only `dc` (with every factor
// `factor`) and returns the samples row by row.
std::vector<int> run_dc(level_pair p, int dc, int factor, int sample_bits)
{
    alignas(16) std::int16_t coeffs[64] = {};
    alignas(16) std::int16_t out[64];
    alignas(16) std::uint16_t factors[64];
    std::fill(std::begin(factors), std::end(factors), std::uint16_t(factor));
    std::fill(std::begin(out), std::end(out), std::int16_t(12345));
    coeffs[0] = std::int16_t(dc);
    const idct_kernel k = select_idct_kernel(p.h, p.v);
    EXPECT_NE(k, nullptr);
    if (!k)
        return {};
    k(coeffs, out, sample_bits, factors);
    return std::vector<int>(out, out + p.w() * p.rows());
}

TEST(prores_kernels, dc_only_and_zero_blocks)
{
    struct kernel_case {
        const char* name;
        level_pair pair;
        int dc, factor, sample_bits;
        std::function<int(int row, int col)> expected;
    };
    const auto full_pattern = [](int base) {
        return [base](int r, int c) {
            if (r == 0)
                return base + 1;
            if ((r == 3 && c % 2 == 0) || (r == 4 && c % 2 == 1))
                return base - 1;
            return base;
        };
    };
    const auto constant = [](int v) { return [v](int, int) { return v; }; };
    std::vector<kernel_case> cases = {
        {"dc_100_8bit", {0, 0}, 100, 4, 8, constant(3)},
        {"dc_1000_full", {0, 0}, 1000, 2, 13, full_pattern(500)},
        {"zero_full", {0, 0}, 0, 2, 13, full_pattern(0)},
        {"zero_4x4", {1, 1}, 0, 2, 13, [](int r, int) { return r == 0 ? 1 : 0; }},
        {"zero_2x2", {2, 2}, 0, 2, 13, constant(0)},
        {"zero_4x2", {1, 2}, 0, 2, 13, constant(0)},
        {"zero_2x1", {2, 3}, 0, 2, 13, constant(0)},
        {"zero_1x2", {3, 2}, 0, 2, 13, constant(0)},
        {"zero_1x1", {3, 3}, 0, 2, 13, constant(0)},
        // d = 3 is 1.5 after scaling: half up gives 2, and so do ties to even.
        {"tie_3_2x2", {2, 2}, 3, 2, 13, constant(2)},
        {"tie_3_4x2", {1, 2}, 3, 2, 13, constant(2)},
        {"tie_3_1x1", {3, 3}, 3, 2, 13, constant(2)},
        {"tie_3_2x1", {2, 3}, 3, 2, 13, constant(2)},
        {"tie_3_1x2", {3, 2}, 3, 2, 13, constant(2)},
        // d = 5 is 2.5: half up gives 3, ties to even 2.
        {"tie_5_2x2", {2, 2}, 5, 2, 13, constant(3)},
        {"tie_5_4x2", {1, 2}, 5, 2, 13, constant(3)},
        {"tie_5_1x1", {3, 3}, 5, 2, 13, constant(2)},
        {"tie_5_2x1", {2, 3}, 5, 2, 13, constant(2)},
        {"tie_5_1x2", {3, 2}, 5, 2, 13, constant(2)},
        // 10-bit: d = 40 is 2.5.
        {"tie_10bit_1x1", {3, 3}, 40, 2, 10, constant(2)},
        {"tie_10bit_2x2", {2, 2}, 40, 2, 10, constant(3)},
    };
    for (const auto& c : cases) {
        const auto out = run_dc(c.pair, c.dc, c.factor, c.sample_bits);
        for (int r = 0; r < c.pair.rows(); ++r)
            for (int col = 0; col < c.pair.w(); ++col)
                EXPECT_EQ(out[std::size_t(r * c.pair.w() + col)], c.expected(r, col)) << c.name << " " << r << "," << col;
    }
    // Every kernel reconstructs a DC-only block to its DC (500 at 13 bits),
    // give or take the row-pass rounding constants.
    for (const auto& p : all_pairs) {
        const auto out = run_dc(p, 1000, 2, 13);
        for (int v : out)
            EXPECT_NEAR(v, 500, 1) << p.h << "," << p.v;
    }
}

TEST(prores_kernels, rounding_mode_of_the_caller_does_not_matter)
{
    const int before = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    const auto out = run_dc({3, 3}, 5, 2, 13);
    const auto avg = run_dc({2, 3}, 7, 2, 13); // 3.5 -> 4
    std::fesetround(before);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(avg[0], 4);
}

TEST(prores_kernels, saturation_and_truncated_products)
{
    // The fixed-point kernels keep the low 16 bits of coefficient x factor:
    // 1024 x 64 = 65536 wraps to 0. The double-precision kernels keep it.
    EXPECT_EQ(run_dc({0, 0}, 1024, 64, 8)[5], 0);
    EXPECT_EQ(run_dc({3, 3}, 1024, 64, 8)[0], 512);
    // Large values saturate rather than wrap.
    for (const auto& p : all_pairs) {
        const auto out = run_dc(p, 16000, 2, 13);
        for (int v : out)
            EXPECT_GE(v, 0) << p.h << "," << p.v;
    }
}

TEST(prores_codewords, round_trip_and_bounds)
{
    const std::uint8_t books[] = {0x04, 0x28, 0x4C, 0x70, 0xB8, 0x05, 0x29, 0x4D, 0x06, 0x0A};
    for (std::uint8_t book : books)
        for (std::uint64_t value : {0ull, 1ull, 2ull, 3ull, 7ull, 8ull, 31ull, 100ull, 2015ull, 16383ull}) {
            prores_test::bit_writer w;
            w.codeword(value, book);
            const int written = int(w.bytes().size() * 8);
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < w.bytes().size() && i < 8; ++i)
                bits |= std::uint64_t(w.bytes()[i]) << (56 - 8 * i);
            std::uint64_t got = 0;
            int length = 0;
            ASSERT_TRUE(read_codeword(bits, book, got, length)) << int(book) << " " << value;
            EXPECT_EQ(got, value) << int(book);
            EXPECT_LE(length, written);
            EXPECT_GT(length, written - 8);
        }
    // 32 leading zeros, or a code longer than 32 bits, ends the component.
    std::uint64_t value = 0;
    int length = 0;
    EXPECT_FALSE(read_codeword(0x00000000FFFFFFFFull, 0xB8, value, length));
    EXPECT_FALSE(read_codeword(std::uint64_t(1) << 44, 0x4C, value, length)); // 19 zeros: 38 + 3 bits
    EXPECT_TRUE(read_codeword(std::uint64_t(1) << 49, 0x04, value, length));  // 14 zeros: 29 bits
}

TEST(prores_entropy, ends_cleanly_and_keeps_inside_the_area)
{
    // Random bytes never write outside the coefficient area, whatever the scan.
    std::uint32_t rng = 1;
    alignas(16) std::int16_t area[8 * 64 + 64];
    for (int round = 0; round < 2000; ++round) {
        std::uint8_t data[64];
        for (auto& b : data) {
            rng = rng * 1664525u + 1013904223u;
            b = std::uint8_t(rng >> 24);
        }
        const bool interlaced = round % 2;
        const int h = (round / 2) % 4;
        const int kept = std::min(64 >> h, int(scan_table_size(interlaced, h)));
        std::fill(std::begin(area), std::end(area), std::int16_t(7));
        const int blocks = 4;
        for (int b = 0; b < blocks; ++b)
            std::fill(area + b * kept, area + (b + 1) * kept, std::int16_t(0));
        decode_component(data, std::size_t(rng % 64), area, blocks, kept, kept, scan_table(interlaced, h));
        for (int i = blocks * kept; i < int(std::size(area)); ++i)
            ASSERT_EQ(area[i], 7);
    }
}

TEST(prores_writer_selection, families_and_modes)
{
    const auto select = [](std::uint32_t fourcc, int chroma, int h, int v, writer_choice& c) {
        prores_pixel_buffer d{nullptr, 4096, fourcc, 64, 64};
        return prores_select_writers(d, chroma, h, v, false, c);
    };
    writer_choice c;
    for (const auto& p : all_pairs)
        for (int chroma : {2, 3}) {
            ASSERT_TRUE(select(prores_format_2vuy, chroma, p.h, p.v, c)) << p.h << "," << p.v;
            EXPECT_TRUE(c.direct);
            EXPECT_FALSE(c.streaming);
            EXPECT_EQ(c.mb_bytes, 2 * (16 >> p.h));
        }
    EXPECT_FALSE(select(prores_format_2vuy, 1, 0, 0, c));
    EXPECT_FALSE(select(prores_format_2vuy, 0, 0, 0, c));
    EXPECT_FALSE(select(prores_format_2vuy, 2, 0, 2, c));
    EXPECT_FALSE(select(prores_format_yuvs, 2, 0, 0, c));
    EXPECT_FALSE(select(prores_format_l302, 2, 0, 0, c));
    EXPECT_FALSE(select(prores_format_l302, 3, 0, 0, c));
}

// The 2vuy writers at every level pair against the byte rule, with
// `rows` limits and destinations off 16-byte alignment.
TEST(prores_2vuy_writers, bytes_at_every_level_pair)
{
    for (const auto& p : all_pairs)
        for (int chroma : {2, 3}) {
            const int bw = p.w(), bh = p.rows();
            const int blocks = chroma == 3 ? 12 : 8;
            alignas(16) std::int16_t samples[12 * 64];
            for (int i = 0; i < blocks * bw * bh; ++i)
                samples[i] = std::int16_t((i * 37) % 300 - 150); // covers the clamps
            const writer_pair pair = select_2vuy_writers(chroma == 3, p.h, p.v);
            ASSERT_TRUE(pair.aligned && pair.unaligned);
            const int mb_bytes = 2 * 2 * bw;
            for (int rows : {2 * bh, bh, 1, 0}) {
                for (int offset : {0, 3}) {
                    const int row_bytes = 64 + offset * 5; // 64, or not a multiple of 16
                    alignas(16) std::uint8_t buffer[64 * 24 + 32];
                    std::memset(buffer, 0xEE, sizeof buffer);
                    std::uint8_t* dst = buffer + offset;
                    (offset ? pair.unaligned : pair.aligned)(dst, samples, row_bytes, rows, nullptr, 0, 1, nullptr);
                    const auto block = [&](int b, int r, int c) { return int(samples[(b * bh + r) * bw + c]); };
                    const auto safe = [](int s) { return std::clamp(s + 128, 1, 254); };
                    for (int y = 0; y < 2 * bh + 1; ++y)
                        for (int xb = 0; xb < row_bytes; ++xb) {
                            const std::uint8_t got = dst[y * row_bytes + xb];
                            if (y >= rows || xb >= mb_bytes) {
                                ASSERT_EQ(got, 0xEE);
                                continue;
                            }
                            const bool bottom = y >= bh;
                            const int r = y % bh;
                            const int k = xb / 4;
                            int expected;
                            if (xb % 2) {
                                const int x = 2 * k + (xb % 4 == 3);
                                expected = safe(block((bottom ? 2 : 0) + (x >= bw), r, x % bw));
                            } else {
                                const bool cr = xb % 4 == 2;
                                if (chroma == 2) {
                                    expected = safe(block(4 + (bottom ? 2 : 0) + cr, r, k));
                                } else {
                                    // 4:4:4 chroma pairs: Cb0/Cr0 top-left, Cb1/Cr1 bottom-left,
                                    // Cb2/Cr2 top-right, Cb3/Cr3 bottom-right.
                                    const int x = 2 * k;
                                    const int pair_index = (x >= bw ? 2 : 0) + (bottom ? 1 : 0);
                                    expected = safe(block(4 + 2 * pair_index + cr, r, x % bw));
                                }
                            }
                            ASSERT_EQ(int(got), expected) << p.h << "," << p.v << " chroma " << chroma << " rows " << rows
                                                          << " at " << xb << "," << y;
                        }
                }
            }
        }
}

} // namespace
