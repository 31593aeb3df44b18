// Macroblock writers into the 8-bit 4:4:4:4 layouts: 'y408' and 'r408'
// (bytes A Y' Cb Cr; full-range codes, 'r408' luma 16 lower and floored at 0)
// from 4:2:2 and 4:4:4 sources at every level pair, and 'v408' (bytes Cb Y'
// Cr A, video-safe codes, opaque alpha 235) at full size. 4:2:2 chroma is
// repeated for the two pixels it covers; alpha at reduced sizes is the
// top-left full-size sample of each output pixel's footprint.
#include "kesa/prores/prores_sample_convert.h"
#include "kesa/prores/prores_stores.h"
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

enum class layout { y408, r408, v408 };

// Sixteen samples (a packs b) as full-range codes: s clamped to -128..127, plus 128.
inline __m128i code8(__m128i a, __m128i b)
{
    return _mm_xor_si128(_mm_packs_epi16(a, b), _mm_set1_epi8(char(0x80)));
}

template <layout L>
inline __m128i luma_codes(__m128i a, __m128i b)
{
    if constexpr (L == layout::v408)
        return video_safe_8(a, b);
    else if constexpr (L == layout::r408)
        return _mm_subs_epu8(code8(a, b), _mm_set1_epi8(16));
    else
        return code8(a, b);
}

template <layout L>
inline __m128i chroma_codes(__m128i a, __m128i b)
{
    if constexpr (L == layout::v408)
        return video_safe_8(a, b);
    else
        return code8(a, b);
}

// Sixteen pixels from 16 bytes each of alpha, luma, Cb and Cr, in the
// layout's byte order.
template <layout L>
inline void interleave(__m128i a, __m128i y, __m128i cb, __m128i cr, __m128i out[4])
{
    __m128i first_lo, first_hi, second_lo, second_hi;
    if constexpr (L == layout::v408) {
        first_lo = _mm_unpacklo_epi8(cb, y), first_hi = _mm_unpackhi_epi8(cb, y);
        second_lo = _mm_unpacklo_epi8(cr, a), second_hi = _mm_unpackhi_epi8(cr, a);
    } else {
        first_lo = _mm_unpacklo_epi8(a, y), first_hi = _mm_unpackhi_epi8(a, y);
        second_lo = _mm_unpacklo_epi8(cb, cr), second_hi = _mm_unpackhi_epi8(cb, cr);
    }
    out[0] = _mm_unpacklo_epi16(first_lo, second_lo), out[1] = _mm_unpackhi_epi16(first_lo, second_lo);
    out[2] = _mm_unpacklo_epi16(first_hi, second_hi), out[3] = _mm_unpackhi_epi16(first_hi, second_hi);
}

// One macroblock at level pair (H, V): blocks BW x BH, 2 BW pixels per row.
// At full width the block rows are loaded whole; narrower blocks are
// gathered into one vector per component first (unrolled, no branches).
template <bool Chroma444, layout L, bool Alpha, int H, int V, bool Aligned>
void write_mb(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
              const void* alpha, std::int32_t alpha_row_bytes, std::int32_t, void*)
{
    constexpr int bw = 8 >> H, bh = 8 >> V, blk = bw * bh, width = 2 * bw;
    const __m128i opaque = _mm_set1_epi8(char(L == layout::v408 ? 235 : 255));
    for (int y = 0; y < rows; ++y) {
        const int r = y % bh, bottom = y / bh;
        const std::int16_t* luma = samples + 2 * bottom * blk + r * bw;
        // 4:2:2: one chroma row for the whole width; 4:4:4: left and right
        // blocks (pairs top-left, bottom-left, top-right, bottom-right).
        const std::int16_t* cb_left = samples + (4 + 2 * bottom) * blk + r * bw;
        const std::int16_t* cb_right = cb_left + 4 * blk;
        __m128i y8, cb8, cr8, a8 = opaque;
        if constexpr (H == 0) {
            y8 = luma_codes<L>(load16(luma), load16(luma + blk));
            if constexpr (Chroma444) {
                cb8 = chroma_codes<L>(load16(cb_left), load16(cb_right));
                cr8 = chroma_codes<L>(load16(cb_left + blk), load16(cb_right + blk));
            } else {
                const __m128i c = chroma_codes<L>(load16(cb_left), load16(cb_left + blk));
                cb8 = _mm_unpacklo_epi8(c, c), cr8 = _mm_unpackhi_epi8(c, c);
            }
            if constexpr (Alpha)
                a8 = load16(static_cast<const std::uint8_t*>(alpha) + std::int64_t(y << V) * alpha_row_bytes);
        } else {
            alignas(16) std::int16_t ly[16] = {}, lcb[16] = {}, lcr[16] = {};
            alignas(16) std::uint8_t la[16] = {};
            for (int x = 0; x < width; ++x) {
                ly[x] = x < bw ? luma[x] : luma[blk + x - bw];
                if constexpr (Chroma444) {
                    lcb[x] = x < bw ? cb_left[x] : cb_right[x - bw];
                    lcr[x] = x < bw ? cb_left[blk + x] : cb_right[blk + x - bw];
                } else {
                    lcb[x] = cb_left[x >> 1];
                    lcr[x] = cb_left[blk + (x >> 1)];
                }
                if constexpr (Alpha)
                    la[x] = static_cast<const std::uint8_t*>(alpha)[std::int64_t(y << V) * alpha_row_bytes + (x << H)];
            }
            y8 = luma_codes<L>(load16(ly), load16(ly + 8));
            cb8 = chroma_codes<L>(load16(lcb), load16(lcb + 8));
            cr8 = chroma_codes<L>(load16(lcr), load16(lcr + 8));
            if constexpr (Alpha)
                a8 = load16(la);
        }
        __m128i out[4];
        interleave<L>(a8, y8, cb8, cr8, out);
        std::uint8_t* row = dst + std::int64_t(y) * dst_row_bytes;
        if constexpr (width >= 4) {
            for (int i = 0; i < width / 4; ++i)
                store16<Aligned ? store_kind::aligned : store_kind::unaligned>(row + 16 * i, out[i]);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row), out[0]);
        }
    }
}

template <bool Chroma444, layout L, bool Alpha, int H, int V>
writer_pair member()
{
    // The smallest macroblocks (rows of 16 bytes or less at h_level 2 with
    // v_level 3, and at h_level 3) use one routine for both variants.
    if constexpr (H == 3 || (H == 2 && V == 3))
        return {write_mb<Chroma444, L, Alpha, H, V, false>, write_mb<Chroma444, L, Alpha, H, V, false>};
    else
        return {write_mb<Chroma444, L, Alpha, H, V, true>, write_mb<Chroma444, L, Alpha, H, V, false>};
}

template <bool Chroma444, layout L, bool Alpha>
writer_pair member_at(std::int32_t h_level, std::int32_t v_level)
{
    switch (h_level * 4 + v_level) {
    case 0: return member<Chroma444, L, Alpha, 0, 0>();
    case 1: return member<Chroma444, L, Alpha, 0, 1>();
    case 4: return member<Chroma444, L, Alpha, 1, 0>();
    case 5: return member<Chroma444, L, Alpha, 1, 1>();
    case 6: return member<Chroma444, L, Alpha, 1, 2>();
    case 9: return member<Chroma444, L, Alpha, 2, 1>();
    case 10: return member<Chroma444, L, Alpha, 2, 2>();
    case 11: return member<Chroma444, L, Alpha, 2, 3>();
    case 14: return member<Chroma444, L, Alpha, 3, 2>();
    case 15: return member<Chroma444, L, Alpha, 3, 3>();
    default: return {};
    }
}

template <layout L>
writer_pair family(bool chroma_444, bool alpha, std::int32_t h_level, std::int32_t v_level)
{
    if (chroma_444)
        return alpha ? member_at<true, L, true>(h_level, v_level) : member_at<true, L, false>(h_level, v_level);
    return alpha ? member_at<false, L, true>(h_level, v_level) : member_at<false, L, false>(h_level, v_level);
}

} // namespace

writer_pair select_aycbcr8_writers(std::uint32_t fourcc, bool chroma_444, bool alpha, std::int32_t h_level,
                                   std::int32_t v_level)
{
    if (fourcc == prores_format_y408)
        return family<layout::y408>(chroma_444, alpha, h_level, v_level);
    if (fourcc == prores_format_r408)
        return family<layout::r408>(chroma_444, alpha, h_level, v_level);
    if (fourcc == prores_format_v408 && h_level == 0 && v_level == 0)
        return family<layout::v408>(chroma_444, alpha, 0, 0);
    return {};
}

} // namespace kesa::prores
