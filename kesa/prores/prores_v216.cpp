// Macroblock writers into 'v216' (13-bit codes x 8) and 'w216' (10-bit codes
// x 64): 16-bit 4:2:2, words Cb Y' Cr Y' per pixel pair, little-endian. They
// also fill the row buffers that the 'v210' packer and the RGB converters
// read. Full size only.
#include "kesa/prores/prores_sample_convert.h"
#include "kesa/prores/prores_stores.h"
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

inline __m128i load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

template <bool Chroma444, int Bits, store_kind S>
void write_mb(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
              const void*, std::int32_t, std::int32_t, void*)
{
    for (int y = 0; y < rows; ++y) {
        const int r = y & 7;
        const int half = y >> 3; // 0 top, 1 bottom
        const std::int16_t* luma = samples + (2 * half) * 64 + 8 * r;
        const __m128i y_left = pack_in_16<Bits>(load(luma));
        const __m128i y_right = pack_in_16<Bits>(load(luma + 64));
        __m128i cb, cr;
        if constexpr (Chroma444) {
            const std::int16_t* left = samples + (4 + 2 * half) * 64 + 8 * r; // Cb0/Cr0 or Cb1/Cr1
            const std::int16_t* right = left + 4 * 64;                         // Cb2/Cr2 or Cb3/Cr3
            cb = pack_in_16<Bits>(even_lanes(load(left), load(right)));
            cr = pack_in_16<Bits>(even_lanes(load(left + 64), load(right + 64)));
        } else {
            const std::int16_t* c = samples + (4 + 2 * half) * 64 + 8 * r;
            cb = pack_in_16<Bits>(load(c));
            cr = pack_in_16<Bits>(load(c + 64));
        }
        const __m128i pairs_lo = _mm_unpacklo_epi16(cb, cr); // pairs 0-3
        const __m128i pairs_hi = _mm_unpackhi_epi16(cb, cr); // pairs 4-7
        // Luma pairs (Y 2k, Y 2k+1) as dwords, interleaved with the chroma pairs.
        std::uint8_t* out = dst + std::int64_t(y) * dst_row_bytes;
        store16<S>(out, _mm_unpacklo_epi16(pairs_lo, y_left));
        store16<S>(out + 16, _mm_unpackhi_epi16(pairs_lo, y_left));
        store16<S>(out + 32, _mm_unpacklo_epi16(pairs_hi, y_right));
        store16<S>(out + 48, _mm_unpackhi_epi16(pairs_hi, y_right));
    }
}

template <bool Chroma444>
writer_pair pair_of(std::uint32_t written, bool streaming)
{
    if (written == prores_format_w216)
        return {write_mb<Chroma444, 10, store_kind::aligned>, write_mb<Chroma444, 10, store_kind::unaligned>};
    if (streaming)
        return {write_mb<Chroma444, 13, store_kind::streaming_aligned>,
                write_mb<Chroma444, 13, store_kind::streaming_unaligned>};
    return {write_mb<Chroma444, 13, store_kind::aligned>, write_mb<Chroma444, 13, store_kind::unaligned>};
}

} // namespace

writer_pair select_16bit_422_writers(std::uint32_t written, bool chroma_444, bool streaming)
{
    return chroma_444 ? pair_of<true>(written, streaming) : pair_of<false>(written, streaming);
}

} // namespace kesa::prores
