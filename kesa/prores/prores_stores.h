// The four kinds of 16-byte store the macroblock writers use: ordinary
// aligned or unaligned, and non-temporal ones that leave the cache to the
// decoding (aligned 16-byte, or four 4-byte stores at any address).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace kesa::prores {

enum class store_kind { aligned, unaligned, streaming_aligned, streaming_unaligned };

/// Stores 16 bytes at `p` by kind `S`.
template <store_kind S>
inline void store16(std::uint8_t* p, __m128i v)
{
    if constexpr (S == store_kind::aligned)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else if constexpr (S == store_kind::unaligned)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else if constexpr (S == store_kind::streaming_aligned)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else
        for (int i = 0; i < 4; ++i) {
            _mm_stream_si32(reinterpret_cast<int*>(p + 4 * i), _mm_cvtsi128_si32(v));
            v = _mm_srli_si128(v, 4);
        }
}

/// Aligned loads of eight samples or of 16 bytes.
inline __m128i load16(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

} // namespace kesa::prores
