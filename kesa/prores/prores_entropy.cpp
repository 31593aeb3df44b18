// Entropy decoding. Run/level pairs go through a table indexed by the run
// and level contexts and the next 10 bits; it is derived from the codebooks
// on first use, and pairs it does not cover are read codeword by codeword.
#include "kesa/prores/prores_entropy.h"

#include <array>
#include <memory>

#include "kesa/prores/prores_bit_reader.h"

namespace kesa::prores {

namespace {

constexpr std::uint8_t scan_prog_0[64] = {0,  1,  8,  9,  2,  3,  10, 11, 16, 17, 24, 25, 18, 19, 26, 27,
                                          4,  5,  12, 20, 13, 6,  7,  14, 21, 28, 29, 22, 15, 23, 30, 31,
                                          32, 33, 40, 48, 41, 34, 35, 42, 49, 56, 57, 50, 43, 36, 37, 44,
                                          51, 58, 59, 52, 45, 38, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr std::uint8_t scan_prog_1[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
constexpr std::uint8_t scan_prog_2[4] = {0, 1, 2, 3};
constexpr std::uint8_t scan_prog_3[1] = {0};
constexpr std::uint8_t scan_int_0[64] = {0,  8,  1,  9,  16, 24, 17, 25, 2,  10, 3,  11, 18, 26, 19, 27,
                                         32, 40, 33, 34, 41, 48, 56, 49, 42, 35, 43, 50, 57, 58, 51, 59,
                                         4,  12, 5,  6,  13, 20, 28, 21, 14, 7,  15, 22, 29, 36, 44, 37,
                                         30, 23, 31, 38, 45, 52, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};
constexpr std::uint8_t scan_int_1[32] = {0,  4,  1,  5,  8,  12, 9,  13, 2,  6,  3,  7,  10, 14, 11, 15,
                                         16, 20, 17, 18, 21, 24, 28, 25, 22, 19, 23, 26, 29, 30, 27, 31};
constexpr std::uint8_t scan_int_2[8] = {0, 2, 1, 3, 4, 6, 5, 7};
constexpr std::uint8_t scan_int_3[2] = {0, 1};

constexpr std::uint8_t first_dc_codebook = 0xB8;
constexpr std::uint8_t dc_codebooks[4] = {0x04, 0x28, 0x4D, 0x70};
constexpr std::uint8_t run_codebooks[6] = {0x06, 0x05, 0x04, 0x29, 0x28, 0x4C};
constexpr std::uint8_t level_codebooks[6] = {0x0A, 0x05, 0x06, 0x04, 0x28, 0x4C};

constexpr std::uint32_t max_run = 2015;
constexpr std::uint32_t max_level = 16383;

int run_context(std::uint64_t run)
{
    if (run <= 1)
        return 0;
    if (run <= 3)
        return 1;
    if (run == 4)
        return 2;
    if (run <= 8)
        return 3;
    if (run <= 14)
        return 4;
    return 5;
}

int level_context(std::uint64_t level)
{
    if (level <= 4)
        return int(level) - 1;
    return level <= 8 ? 4 : 5;
}

constexpr int level_contexts = 6;
constexpr int lut_bits = 10;

// Entry: bits 0-3 length (0: not covered), 4-9 next context, 10-17 run,
// 18-31 signed level.
using pair_table = std::array<std::uint32_t, 36 << lut_bits>;

std::unique_ptr<pair_table> make_pair_table()
{
    auto table = std::make_unique<pair_table>();
    for (int rc = 0; rc < 6; ++rc)
        for (int lc = 0; lc < level_contexts; ++lc)
            for (std::uint32_t pattern = 0; pattern < (1u << lut_bits); ++pattern) {
                std::uint32_t& entry = (*table)[std::size_t((rc * level_contexts + lc) << lut_bits) + pattern];
                entry = 0;
                std::uint64_t bits = std::uint64_t(pattern) << (64 - lut_bits);
                std::uint64_t run = 0, level = 0;
                int run_len = 0, level_len = 0;
                // Bits past the pattern read as zero here, so a codeword that
                // would need them is longer than the pattern and not covered.
                if (!read_codeword(bits, run_codebooks[rc], run, run_len) || run_len > lut_bits)
                    continue;
                bits <<= run_len;
                if (!read_codeword(bits, level_codebooks[lc], level, level_len))
                    continue;
                const int len = run_len + level_len + 1;
                if (len > lut_bits || run > 255 || level + 1 > 8191)
                    continue;
                const bool negative = (bits >> (63 - level_len)) & 1;
                const std::int32_t signed_level = negative ? -std::int32_t(level + 1) : std::int32_t(level + 1);
                const int next = run_context(run) * level_contexts + level_context(level + 1);
                entry = std::uint32_t(len) | (std::uint32_t(next) << 4) | (std::uint32_t(run) << 10) |
                        (std::uint32_t(signed_level) << 18);
            }
    return table;
}

const pair_table& pair_lookup()
{
    static const std::unique_ptr<pair_table> table = make_pair_table();
    return *table;
}

// Reads one codeword from the reader; false ends the component.
inline bool next_codeword(bit_reader& br, std::uint8_t descriptor, std::uint64_t& value)
{
    br.refill();
    std::uint64_t bits = std::uint64_t(br.peek(32)) << 32;
    int length = 0;
    if (!read_codeword(bits, descriptor, value, length))
        return false;
    br.skip(length);
    return true;
}

inline std::int64_t unfold(std::uint64_t v)
{
    return (v & 1) ? -std::int64_t((v + 1) >> 1) : std::int64_t(v >> 1);
}

// The DC of every block; false when the component ended.
bool decode_dc(bit_reader& br, std::int16_t* area, std::int32_t block_count, std::int32_t stride)
{
    std::uint64_t v = 0;
    br.refill();
    if (br.at_zero_run() || !next_codeword(br, first_dc_codebook, v))
        return false;
    std::int64_t dc = unfold(v);
    area[0] = std::int16_t(dc);
    std::int64_t prev_diff = 3;
    for (std::int32_t b = 1; b < block_count; ++b) {
        br.refill();
        const std::uint64_t magnitude = std::uint64_t(prev_diff < 0 ? -prev_diff : prev_diff);
        if (br.at_zero_run() || !next_codeword(br, dc_codebooks[magnitude < 3 ? magnitude : 3], v))
            return false;
        std::int64_t diff = unfold(v);
        if (prev_diff < 0)
            diff = -diff;
        dc += diff;
        area[std::size_t(b) * std::size_t(stride)] = std::int16_t(dc);
        prev_diff = diff;
    }
    return true;
}

void decode_ac(bit_reader& br, std::int16_t* area, std::int32_t block_count, std::int32_t stride,
               std::int32_t kept, const std::uint8_t* scan)
{
    const pair_table& lut = pair_lookup();
    const int log2n = __builtin_ctz(std::uint32_t(block_count));
    const std::uint32_t mask = std::uint32_t(block_count) - 1;
    const std::uint32_t limit = std::uint32_t(kept) << log2n;
    std::uint32_t m = std::uint32_t(block_count);
    int context = run_context(4) * level_contexts + level_context(2);
    for (;;) {
        br.refill();
        if (br.at_zero_run())
            return;
        const std::uint32_t entry = lut[std::size_t(context << lut_bits) + br.peek(lut_bits)];
        std::uint32_t run;
        std::int32_t level;
        if (entry & 15) {
            br.skip(int(entry & 15));
            context = int((entry >> 4) & 63);
            run = (entry >> 10) & 255;
            level = std::int32_t(entry) >> 18;
        } else {
            std::uint64_t r = 0, l = 0;
            if (!next_codeword(br, run_codebooks[context / level_contexts], r) || r > max_run)
                return;
            if (!next_codeword(br, level_codebooks[context % level_contexts], l) || l + 1 > max_level)
                return;
            br.refill();
            const bool negative = br.peek(1);
            br.skip(1);
            level = negative ? -std::int32_t(l + 1) : std::int32_t(l + 1);
            run = std::uint32_t(r);
            context = run_context(r) * level_contexts + level_context(l + 1);
        }
        m += run;
        if (m >= limit)
            return;
        area[std::size_t(m & mask) * std::size_t(stride) + scan[m >> log2n]] = std::int16_t(level);
        ++m;
    }
}

} // namespace

bool read_codeword(std::uint64_t bits, std::uint8_t descriptor, std::uint64_t& value, int& length)
{
    const int k = descriptor >> 5;
    const int e = (descriptor >> 2) & 7;
    const int s = descriptor & 3;
    const std::uint32_t top = std::uint32_t(bits >> 32);
    if (top == 0)
        return false;
    const int z = __builtin_clz(top);
    if (z > s) {
        const int n = 2 * z + e - s;
        if (n > 32)
            return false;
        const std::uint64_t u = bits >> (64 - n);
        value = u - (std::uint64_t(1) << e) + (std::uint64_t(s + 1) << k);
        length = n;
        return true;
    }
    if (k > 0) {
        value = (std::uint64_t(z) << k) | ((bits << (z + 1)) >> (64 - k));
        length = z + 1 + k;
        return true;
    }
    value = std::uint64_t(z);
    length = z + 1;
    return true;
}

const std::uint8_t* scan_table(bool interlaced, std::int32_t h_level)
{
    static const std::uint8_t* const prog[4] = {scan_prog_0, scan_prog_1, scan_prog_2, scan_prog_3};
    static const std::uint8_t* const inter[4] = {scan_int_0, scan_int_1, scan_int_2, scan_int_3};
    return (interlaced ? inter : prog)[h_level & 3];
}

std::int32_t scan_table_size(bool interlaced, std::int32_t h_level)
{
    static constexpr std::int32_t prog[4] = {64, 16, 4, 1};
    static constexpr std::int32_t inter[4] = {64, 32, 8, 2};
    return (interlaced ? inter : prog)[h_level & 3];
}

void decode_component(const std::uint8_t* data, std::size_t size, std::int16_t* area, std::int32_t block_count,
                      std::int32_t stride, std::int32_t kept, const std::uint8_t* scan)
{
    bit_reader br(data, size);
    if (!decode_dc(br, area, block_count, stride))
        return;
    decode_ac(br, area, block_count, stride, kept, scan);
}

} // namespace kesa::prores
