// Macroblock writers into 'y416' (A Y' Cb Cr, 16-bit little-endian, codes
// x 8) and 'r4fl' (the same order in single-precision floats), from 4:2:2 and
// 4:4:4 sources at full size, and the post-pass that finishes the chroma of
// each macroblock's last 4:2:2 column once its right neighbour is written.
#include <xmmintrin.h>

#include <cstring>

#include "kesa/prores/prores_rgb.h"
#include "kesa/prores/prores_sample_convert.h"
#include "kesa/prores/prores_stores.h"
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

// 4:2:2 chroma of one row (8 samples for 16 pixels) spread to the pixels:
// the odd pixel between samples k and k + 1 takes their rounded mean, pixel
// 15 provisionally repeats sample 7 until the post-pass sets it.
inline void spread_422(__m128i c, __m128i out[2])
{
    const __m128i next = _mm_or_si128(_mm_srli_si128(c, 2), _mm_slli_si128(_mm_srli_si128(c, 14), 14));
    const __m128i odd = _mm_avg_epu16(c, next);
    out[0] = _mm_unpacklo_epi16(c, odd);
    out[1] = _mm_unpackhi_epi16(c, odd);
}

template <bool Chroma444, bool Alpha, store_kind S>
void write_y416(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
                const void* alpha, std::int32_t alpha_row_bytes, std::int32_t, void*)
{
    for (int y = 0; y < rows; ++y) {
        const full_size_row src = full_size_row_of(samples, y, Chroma444);
        const __m128i luma[2] = {pack_in_16<13>(load16(src.y_left)), pack_in_16<13>(load16(src.y_right))};
        __m128i cb[2], cr[2];
        if constexpr (Chroma444) {
            cb[0] = pack_in_16<13>(load16(src.cb_left)), cb[1] = pack_in_16<13>(load16(src.cb_right));
            cr[0] = pack_in_16<13>(load16(src.cr_left)), cr[1] = pack_in_16<13>(load16(src.cr_right));
        } else {
            spread_422(pack_in_16<13>(load16(src.cb_left)), cb);
            spread_422(pack_in_16<13>(load16(src.cr_left)), cr);
        }
        __m128i a[2];
        if constexpr (Alpha) {
            const auto* plane = static_cast<const std::uint8_t*>(alpha) + std::int64_t(y) * alpha_row_bytes;
            a[0] = load16(plane), a[1] = load16(plane + 16);
        } else {
            a[0] = a[1] = _mm_set1_epi32(-1);
        }
        std::uint8_t* out = dst + std::int64_t(y) * dst_row_bytes;
        for (int h = 0; h < 2; ++h, out += 64) {
            const __m128i ay_lo = _mm_unpacklo_epi16(a[h], luma[h]), ay_hi = _mm_unpackhi_epi16(a[h], luma[h]);
            const __m128i c_lo = _mm_unpacklo_epi16(cb[h], cr[h]), c_hi = _mm_unpackhi_epi16(cb[h], cr[h]);
            store16<S>(out, _mm_unpacklo_epi32(ay_lo, c_lo));
            store16<S>(out + 16, _mm_unpackhi_epi32(ay_lo, c_lo));
            store16<S>(out + 32, _mm_unpacklo_epi32(ay_hi, c_hi));
            store16<S>(out + 48, _mm_unpackhi_epi32(ay_hi, c_hi));
        }
    }
}

// 'r4fl': samples clamped to -4096..4064 (13-bit code 8160, 10-bit 1020, at
// most), offset (3584 for luma, so that black is 0; 4096 for chroma) and
// scaled by the float nearest 1/8160.
constexpr float r4fl_scale = 1.0f / 8160.0f;

template <int Offset>
inline __m128i r4fl_codes(__m128i s)
{
    s = _mm_min_epi16(_mm_max_epi16(s, _mm_set1_epi16(-4096)), _mm_set1_epi16(4064));
    return _mm_add_epi16(s, _mm_set1_epi16(Offset));
}

// Codes 0-3 (Half 0) or 4-7 (Half 1) of eight as scaled floats.
template <int Half>
inline __m128 scaled(__m128i codes)
{
    const __m128i wide = Half ? _mm_unpackhi_epi16(codes, codes) : _mm_unpacklo_epi16(codes, codes);
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(wide, 16)), _mm_set1_ps(r4fl_scale));
}

// Eight samples' floats, four pixels per vector.
inline void scaled8(__m128i codes, __m128* out)
{
    out[0] = scaled<0>(codes);
    out[1] = scaled<1>(codes);
}

// 4:2:2 chroma of one row as 16 pixels' floats: odd pixels the mean of their
// even neighbours, pixel 15 a copy of pixel 14 until the post-pass.
inline void spread_422_float(__m128i codes, __m128 out[4])
{
    const __m128i next = _mm_or_si128(_mm_srli_si128(codes, 2), _mm_slli_si128(_mm_srli_si128(codes, 14), 14));
    __m128 even[2], right[2];
    scaled8(codes, even);
    scaled8(next, right);
    for (int h = 0; h < 2; ++h) {
        const __m128 odd = _mm_mul_ps(_mm_add_ps(even[h], right[h]), _mm_set1_ps(0.5f));
        out[2 * h] = _mm_unpacklo_ps(even[h], odd);
        out[2 * h + 1] = _mm_unpackhi_ps(even[h], odd);
    }
}

template <bool Chroma444, bool Alpha, store_kind S>
void write_r4fl(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
                const void* alpha, std::int32_t alpha_row_bytes, std::int32_t, void*)
{
    const nearest_rounding rounding;
    for (int y = 0; y < rows; ++y) {
        const full_size_row src = full_size_row_of(samples, y, Chroma444);
        __m128 luma[4], cb[4], cr[4], a[4];
        scaled8(r4fl_codes<3584>(load16(src.y_left)), luma);
        scaled8(r4fl_codes<3584>(load16(src.y_right)), luma + 2);
        if constexpr (Chroma444) {
            scaled8(r4fl_codes<4096>(load16(src.cb_left)), cb);
            scaled8(r4fl_codes<4096>(load16(src.cb_right)), cb + 2);
            scaled8(r4fl_codes<4096>(load16(src.cr_left)), cr);
            scaled8(r4fl_codes<4096>(load16(src.cr_right)), cr + 2);
        } else {
            spread_422_float(r4fl_codes<4096>(load16(src.cb_left)), cb);
            spread_422_float(r4fl_codes<4096>(load16(src.cr_left)), cr);
        }
        if constexpr (Alpha) {
            const auto* plane = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(alpha) +
                                                               std::int64_t(y) * alpha_row_bytes);
            for (int g = 0; g < 4; ++g)
                a[g] = _mm_load_ps(plane + 4 * g);
        } else {
            for (int g = 0; g < 4; ++g)
                a[g] = _mm_set1_ps(1.0f);
        }
        std::uint8_t* out = dst + std::int64_t(y) * dst_row_bytes;
        for (int g = 0; g < 4; ++g, out += 64) {
            _MM_TRANSPOSE4_PS(a[g], luma[g], cb[g], cr[g]);
            store16<S>(out, _mm_castps_si128(a[g]));
            store16<S>(out + 16, _mm_castps_si128(luma[g]));
            store16<S>(out + 32, _mm_castps_si128(cb[g]));
            store16<S>(out + 48, _mm_castps_si128(cr[g]));
        }
    }
}

inline std::uint16_t get16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline float get_float(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr store_kind nt_aligned = store_kind::streaming_aligned;
constexpr store_kind nt_unaligned = store_kind::streaming_unaligned;

} // namespace

// The members by name: source chroma, alpha source, store variant.
const prores_mb_writer prores_write_y416_422_alpha_aligned = write_y416<false, true, nt_aligned>;
const prores_mb_writer prores_write_y416_422_alpha_unaligned = write_y416<false, true, nt_unaligned>;
const prores_mb_writer prores_write_y416_422_opaque_aligned = write_y416<false, false, nt_aligned>;
const prores_mb_writer prores_write_y416_422_opaque_unaligned = write_y416<false, false, nt_unaligned>;
const prores_mb_writer prores_write_y416_444_alpha_aligned = write_y416<true, true, nt_aligned>;
const prores_mb_writer prores_write_y416_444_alpha_unaligned = write_y416<true, true, nt_unaligned>;
const prores_mb_writer prores_write_y416_444_opaque_aligned = write_y416<true, false, nt_aligned>;
const prores_mb_writer prores_write_y416_444_opaque_unaligned = write_y416<true, false, nt_unaligned>;
const prores_mb_writer prores_write_r4fl_422_alpha_aligned = write_r4fl<false, true, nt_aligned>;
const prores_mb_writer prores_write_r4fl_422_alpha_unaligned = write_r4fl<false, true, nt_unaligned>;
const prores_mb_writer prores_write_r4fl_422_opaque_aligned = write_r4fl<false, false, nt_aligned>;
const prores_mb_writer prores_write_r4fl_422_opaque_unaligned = write_r4fl<false, false, nt_unaligned>;
const prores_mb_writer prores_write_r4fl_444_alpha_aligned = write_r4fl<true, true, nt_aligned>;
const prores_mb_writer prores_write_r4fl_444_alpha_unaligned = write_r4fl<true, true, nt_unaligned>;
const prores_mb_writer prores_write_r4fl_444_opaque_aligned = write_r4fl<true, false, nt_aligned>;
const prores_mb_writer prores_write_r4fl_444_opaque_unaligned = write_r4fl<true, false, nt_unaligned>;

namespace {

// [4:4:4 source][alpha]: aligned, unaligned.
const prores_mb_writer y416_members[2][2][2] = {
    {{prores_write_y416_422_opaque_aligned, prores_write_y416_422_opaque_unaligned},
     {prores_write_y416_422_alpha_aligned, prores_write_y416_422_alpha_unaligned}},
    {{prores_write_y416_444_opaque_aligned, prores_write_y416_444_opaque_unaligned},
     {prores_write_y416_444_alpha_aligned, prores_write_y416_444_alpha_unaligned}},
};
const prores_mb_writer r4fl_members[2][2][2] = {
    {{prores_write_r4fl_422_opaque_aligned, prores_write_r4fl_422_opaque_unaligned},
     {prores_write_r4fl_422_alpha_aligned, prores_write_r4fl_422_alpha_unaligned}},
    {{prores_write_r4fl_444_opaque_aligned, prores_write_r4fl_444_opaque_unaligned},
     {prores_write_r4fl_444_alpha_aligned, prores_write_r4fl_444_alpha_unaligned}},
};

} // namespace

writer_pair select_yuva_writers(std::uint32_t fourcc, bool chroma_444, bool alpha)
{
    if (fourcc != prores_format_y416 && fourcc != prores_format_r4fl)
        return {};
    const auto& members = fourcc == prores_format_y416 ? y416_members : r4fl_members;
    return {members[chroma_444][alpha][0], members[chroma_444][alpha][1]};
}

// Pixel 15 of every macroblock with a right neighbour: the rounded mean of
// pixels 14 and 16; the last pixel of a row that ends on a macroblock edge
// repeats pixel 14.
void finish_y416_chroma(std::uint8_t* dst, std::int64_t row_bytes, std::int32_t width, std::int32_t rows)
{
    const int inner = width > 0 ? (width - 1) / 16 : 0;
    for (std::int32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = dst + y * row_bytes;
        for (int m = 0; m < inner; ++m) {
            std::uint8_t* p = row + 8 * (16 * m + 15);
            for (int c : {4, 6}) {
                const std::uint16_t v = std::uint16_t((get16(p - 8 + c) + get16(p + 8 + c) + 1) >> 1);
                std::memcpy(p + c, &v, 2);
            }
        }
        if (width > 0 && width % 16 == 0)
            std::memcpy(row + 8 * (width - 1) + 4, row + 8 * (width - 2) + 4, 4);
    }
}

// The same for 'r4fl' in single precision; the last macroblock stays as written.
void finish_r4fl_chroma(std::uint8_t* dst, std::int64_t row_bytes, std::int32_t width, std::int32_t rows)
{
    const nearest_rounding rounding;
    const int inner = width > 0 ? (width - 1) / 16 : 0;
    for (std::int32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = dst + y * row_bytes;
        for (int m = 0; m < inner; ++m) {
            std::uint8_t* p = row + 16 * (16 * m + 15);
            for (int c : {8, 12}) {
                const float v = (get_float(p + 16 + c) + get_float(p - 16 + c)) * 0.5f;
                std::memcpy(p + c, &v, 4);
            }
        }
    }
}

chroma_finisher select_chroma_finisher(std::uint32_t fourcc, bool chroma_444)
{
    if (chroma_444)
        return nullptr;
    return fourcc == prores_format_y416 ? finish_y416_chroma
                                        : (fourcc == prores_format_r4fl ? finish_r4fl_chroma : nullptr);
}

} // namespace kesa::prores
