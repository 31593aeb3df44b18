// Sample conversions shared by the macroblock writers: signed samples at the
// destination's precision into codes. They clamp, offset and shift; the
// rounding already happened in the inverse transform.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace kesa::prores {

/// s + 128 clamped to 1..254 (codes 0 and 255 never occur).
inline std::uint8_t video_safe_8(std::int32_t s) { return std::uint8_t(std::clamp(s + 128, 1, 254)); }

/// (s clamped to -4096..4095) x 8 + 32768.
inline std::uint16_t pack_13_in_16(std::int32_t s) { return std::uint16_t(std::clamp(s, -4096, 4095) * 8 + 32768); }

/// (s clamped to -508..507) x 64 + 32768.
inline std::uint16_t pack_10_in_16(std::int32_t s) { return std::uint16_t(std::clamp(s, -508, 507) * 64 + 32768); }

/// `video_safe_8` on sixteen samples: a packs b, as bytes.
inline __m128i video_safe_8(__m128i a, __m128i b)
{
    const __m128i v = _mm_xor_si128(_mm_packs_epi16(a, b), _mm_set1_epi8(char(0x80)));
    return _mm_min_epu8(_mm_max_epu8(v, _mm_set1_epi8(1)), _mm_set1_epi8(char(254)));
}

/// `pack_13_in_16` (Bits 13) or `pack_10_in_16` (Bits 10) on eight samples.
template <int Bits>
inline __m128i pack_in_16(__m128i s)
{
    constexpr int lo = Bits == 13 ? -4096 : -508;
    constexpr int hi = Bits == 13 ? 4095 : 507;
    constexpr int shift = 16 - Bits;
    s = _mm_min_epi16(_mm_max_epi16(s, _mm_set1_epi16(std::int16_t(lo))), _mm_set1_epi16(std::int16_t(hi)));
    return _mm_add_epi16(_mm_slli_epi16(s, shift), _mm_set1_epi16(std::int16_t(-32768)));
}

/// The even 16-bit lanes of a and b, (a0 a2 a4 a6 b0 b2 b4 b6): the chroma
/// a 4:4:4 block row keeps when it is decimated to 4:2:2.
inline __m128i even_lanes(__m128i a, __m128i b)
{
    const auto pick = [](__m128i v) {
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); // evens in the low half
    };
    return _mm_unpacklo_epi64(pick(a), pick(b));
}

/// The block rows that full-size output row y (0..15) of a macroblock reads:
/// luma left and right, and the chroma of the left and right halves (4:2:2:
/// one Cb and Cr row for the whole width, given as both halves).
struct full_size_row {
    const std::int16_t *y_left, *y_right, *cb_left, *cr_left, *cb_right, *cr_right;
};

inline full_size_row full_size_row_of(const std::int16_t* samples, int y, bool chroma_444)
{
    const int r = y & 7, half = y >> 3;
    const std::int16_t* luma = samples + 2 * half * 64 + 8 * r;
    // 4:4:4 chroma pairs run top-left, bottom-left, top-right, bottom-right.
    const std::int16_t* left = samples + (4 + 2 * half) * 64 + 8 * r;
    const std::int16_t* right = chroma_444 ? left + 4 * 64 : left;
    return {luma, luma + 64, left, left + 64, right, right + 64};
}

} // namespace kesa::prores
