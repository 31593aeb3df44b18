// Macroblock writers into '2vuy' (8-bit 4:2:2, bytes Cb Y' Cr Y' per pixel
// pair), from 4:2:2 and 4:4:4 sources at every level pair. Alpha is never
// written. 4:4:4 chroma is decimated: a pixel pair takes its left pixel's.
#include <cstring>

#include "kesa/prores/prores_sample_convert.h"
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

inline __m128i load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadl(const std::int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <bool Aligned>
inline void store(std::uint8_t* p, __m128i v)
{
    if constexpr (Aligned)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Block indices of output row half `bottom`: luma left/right, chroma Cb/Cr
// (4:4:4: left pair, then right pair).
struct half_blocks {
    int y_left, y_right, cb_left, cr_left, cb_right, cr_right;
};

// Output row y reads row r of the top blocks while y < bh, else of the bottom ones.
struct row_source {
    int r;
    half_blocks b;
};

constexpr row_source source_of(int y, int bh)
{
    return y < bh ? row_source{y, {0, 1, 4, 5, 8, 9}} : row_source{y - bh, {2, 3, 6, 7, 10, 11}};
}

// Interleaves 8 (Cb, Cr) byte pairs given as cb bytes 0-7 and cr bytes
// 8-15 of `c` with 16 luma bytes: the 32 bytes of one row of pixel pairs.
template <bool Aligned>
inline void store_row32(std::uint8_t* out, __m128i luma, __m128i c)
{
    const __m128i pairs = _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8));
    store<Aligned>(out, _mm_unpacklo_epi8(pairs, luma));
    store<Aligned>(out + 16, _mm_unpackhi_epi8(pairs, luma));
}

// h_level 0: 16 pixels per row, blocks 8 wide and BH high.
template <bool Chroma444, bool Aligned, int BH>
void write_h0(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
              const void*, std::int32_t, std::int32_t, void*)
{
    constexpr int blk = 8 * BH;
    for (int y = 0; y < rows; ++y) {
        const auto [r, b] = source_of(y, BH);
        const __m128i luma = video_safe_8(load(samples + b.y_left * blk + 8 * r), load(samples + b.y_right * blk + 8 * r));
        __m128i c;
        if constexpr (Chroma444) {
            const __m128i cb = even_lanes(load(samples + b.cb_left * blk + 8 * r), load(samples + b.cb_right * blk + 8 * r));
            const __m128i cr = even_lanes(load(samples + b.cr_left * blk + 8 * r), load(samples + b.cr_right * blk + 8 * r));
            c = video_safe_8(cb, cr);
        } else {
            c = video_safe_8(load(samples + b.cb_left * blk + 8 * r), load(samples + b.cr_left * blk + 8 * r));
        }
        store_row32<Aligned>(dst + std::int64_t(y) * dst_row_bytes, luma, c);
    }
}

// h_level 1: 8 pixels per row, blocks 4 wide and BH high.
template <bool Chroma444, bool Aligned, int BH>
void write_h1(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
              const void*, std::int32_t, std::int32_t, void*)
{
    constexpr int blk = 4 * BH;
    for (int y = 0; y < rows; ++y) {
        const auto [r, b] = source_of(y, BH);
        const __m128i luma = _mm_unpacklo_epi64(loadl(samples + b.y_left * blk + 4 * r), loadl(samples + b.y_right * blk + 4 * r));
        __m128i chroma;
        if constexpr (Chroma444) {
            const __m128i cb = even_lanes(loadl(samples + b.cb_left * blk + 4 * r), loadl(samples + b.cb_right * blk + 4 * r));
            const __m128i cr = even_lanes(loadl(samples + b.cr_left * blk + 4 * r), loadl(samples + b.cr_right * blk + 4 * r));
            // cb: (l0 l2 0 0 r0 r2 0 0) -> (l0 l2 r0 r2)
            const auto squeeze = [](__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); };
            chroma = _mm_unpacklo_epi64(squeeze(cb), squeeze(cr));
        } else {
            chroma = _mm_unpacklo_epi64(loadl(samples + b.cb_left * blk + 4 * r), loadl(samples + b.cr_left * blk + 4 * r));
        }
        const __m128i v = video_safe_8(luma, chroma); // luma 0-7, cb 8-11, cr 12-15
        const __m128i pairs = _mm_unpacklo_epi8(_mm_srli_si128(v, 8), _mm_srli_si128(v, 12));
        store<Aligned>(dst + std::int64_t(y) * dst_row_bytes, _mm_unpacklo_epi8(pairs, v));
    }
}

// The small macroblocks (h_level 2 and 3): pixel pair by pixel pair, blocks
// BW wide and BH high.
template <bool Chroma444, int BW, int BH>
void write_small(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
                 const void*, std::int32_t, std::int32_t, void*)
{
    constexpr int blk = BW * BH;
    for (int y = 0; y < rows; ++y) {
        const row_source src = source_of(y, BH);
        const int r = src.r;
        const half_blocks b = src.b;
        std::uint8_t* out = dst + std::int64_t(y) * dst_row_bytes;
        const auto luma = [&](int x) {
            return x < BW ? samples[b.y_left * blk + r * BW + x] : samples[b.y_right * blk + r * BW + x - BW];
        };
        for (int k = 0; k < BW; ++k) {
            std::int32_t cb, cr;
            if constexpr (Chroma444) {
                const int x = 2 * k;
                cb = x < BW ? samples[b.cb_left * blk + r * BW + x] : samples[b.cb_right * blk + r * BW + x - BW];
                cr = x < BW ? samples[b.cr_left * blk + r * BW + x] : samples[b.cr_right * blk + r * BW + x - BW];
            } else {
                cb = samples[b.cb_left * blk + r * BW + k];
                cr = samples[b.cr_left * blk + r * BW + k];
            }
            out[4 * k] = video_safe_8(cb);
            out[4 * k + 1] = video_safe_8(luma(2 * k));
            out[4 * k + 2] = video_safe_8(cr);
            out[4 * k + 3] = video_safe_8(luma(2 * k + 1));
        }
    }
}

template <bool Chroma444>
writer_pair members(std::int32_t h_level, std::int32_t v_level)
{
    switch (h_level * 4 + v_level) {
    case 0: return {write_h0<Chroma444, true, 8>, write_h0<Chroma444, false, 8>};
    case 1: return {write_h0<Chroma444, true, 4>, write_h0<Chroma444, false, 4>};
    case 4: return {write_h1<Chroma444, true, 8>, write_h1<Chroma444, false, 8>};
    case 5: return {write_h1<Chroma444, true, 4>, write_h1<Chroma444, false, 4>};
    case 6: return {write_h1<Chroma444, true, 2>, write_h1<Chroma444, false, 2>};
    case 9: return {write_small<Chroma444, 2, 4>, write_small<Chroma444, 2, 4>};
    case 10: return {write_small<Chroma444, 2, 2>, write_small<Chroma444, 2, 2>};
    case 11: return {write_small<Chroma444, 2, 1>, write_small<Chroma444, 2, 1>};
    case 14: return {write_small<Chroma444, 1, 2>, write_small<Chroma444, 1, 2>};
    case 15: return {write_small<Chroma444, 1, 1>, write_small<Chroma444, 1, 1>};
    default: return {};
    }
}

} // namespace

writer_pair select_2vuy_writers(bool chroma_444, std::int32_t h_level, std::int32_t v_level)
{
    return chroma_444 ? members<true>(h_level, v_level) : members<false>(h_level, v_level);
}

} // namespace kesa::prores
