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

} // namespace kesa::prores
