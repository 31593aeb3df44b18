// YCbCr-to-RGB: coefficient sets by rule, pixel layouts, the row converters
// from the 16-bit 4:2:2 intermediate and the 4:4:4 writers into 10-bit and
// 16-bit RGB.
#include "kesa/prores/prores_rgb.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

#include "kesa/prores/prores_sample_convert.h"
#include "kesa/prores/prores_stores.h"
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

rgb_coefficients make_set(int matrix_index, int input_bits, int output_bits)
{
    const double kr[3] = {0.2126, 0.2627, 0.299};
    const double kb[3] = {0.0722, 0.0593, 0.114};
    const double r = kr[matrix_index], b = kb[matrix_index], g = 1.0 - r - b;
    const double max = double((1 << output_bits) - 1);
    const double scale = double(1 << (input_bits - 8));
    const double ky = max / (219.0 * scale);
    const double kc = max / (224.0 * scale);
    return {float(ky), float(2.0 * (1.0 - r) * kc), float(-2.0 * b * (1.0 - b) / g * kc),
            float(-2.0 * r * (1.0 - r) / g * kc), float(2.0 * (1.0 - b) * kc)};
}

struct coefficient_table {
    rgb_coefficients sets[3][2][3]; // matrix, input 13/16, output 8/10/16
    coefficient_table()
    {
        const int outputs[3] = {8, 10, 16};
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < 2; ++i)
                for (int o = 0; o < 3; ++o)
                    sets[m][i][o] = make_set(m, i ? 16 : 13, outputs[o]);
    }
};

const coefficient_table table;

inline void put_be16(std::uint8_t* p, std::int32_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

inline void put_be32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

inline std::uint16_t word(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

template <std::uint32_t FourCC>
constexpr int depth_of = FourCC == prores_format_b64a ? 16
                                                      : (FourCC == prores_format_argb32 || FourCC == prores_format_bgra ? 8 : 10);

// 32-bit byte swap of four words (for the formats stored most significant
// byte first).
inline __m128i swap32(__m128i v)
{
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}

// Eight pixels' R, G, B (four per vector, rounded by the control word and
// clamped) with eight alpha values (16-bit lanes) in the layout of FourCC:
// two vectors for the 4-byte formats, four for 'b64a'.
template <std::uint32_t FourCC>
inline int pack8(const __m128 r[2], const __m128 g[2], const __m128 b[2], __m128i alpha, __m128i out[4])
{
    constexpr int depth = depth_of<FourCC>;
    if constexpr (depth == 16) {
        const __m128i bias = _mm_set1_epi32(32768);
        const auto to16 = [&](const __m128 v[2]) {
            const __m128i w = _mm_packs_epi32(_mm_sub_epi32(_mm_cvtps_epi32(v[0]), bias),
                                              _mm_sub_epi32(_mm_cvtps_epi32(v[1]), bias));
            const __m128i u = _mm_xor_si128(w, _mm_set1_epi16(std::int16_t(-32768)));
            return _mm_or_si128(_mm_slli_epi16(u, 8), _mm_srli_epi16(u, 8)); // most significant byte first
        };
        const __m128i a = _mm_or_si128(_mm_slli_epi16(alpha, 8), _mm_srli_epi16(alpha, 8));
        const __m128i rr = to16(r), gg = to16(g), bb = to16(b);
        const __m128i ar_lo = _mm_unpacklo_epi16(a, rr), ar_hi = _mm_unpackhi_epi16(a, rr);
        const __m128i gb_lo = _mm_unpacklo_epi16(gg, bb), gb_hi = _mm_unpackhi_epi16(gg, bb);
        out[0] = _mm_unpacklo_epi32(ar_lo, gb_lo), out[1] = _mm_unpackhi_epi32(ar_lo, gb_lo);
        out[2] = _mm_unpacklo_epi32(ar_hi, gb_hi), out[3] = _mm_unpackhi_epi32(ar_hi, gb_hi);
        return 4;
    } else if constexpr (depth == 8) {
        const auto to8 = [](const __m128 v[2]) {
            const __m128i w = _mm_packs_epi32(_mm_cvtps_epi32(v[0]), _mm_cvtps_epi32(v[1]));
            return _mm_packus_epi16(w, w);
        };
        const __m128i a = _mm_packus_epi16(alpha, alpha), rr = to8(r), gg = to8(g), bb = to8(b);
        __m128i lo, hi;
        if constexpr (FourCC == prores_format_argb32)
            lo = _mm_unpacklo_epi8(a, rr), hi = _mm_unpacklo_epi8(gg, bb);
        else
            lo = _mm_unpacklo_epi8(bb, gg), hi = _mm_unpacklo_epi8(rr, a);
        out[0] = _mm_unpacklo_epi16(lo, hi), out[1] = _mm_unpackhi_epi16(lo, hi);
        return 2;
    } else {
        const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(1023);
        const auto to10 = [&](const __m128 v[2]) {
            const __m128i w = _mm_packs_epi32(_mm_cvtps_epi32(v[0]), _mm_cvtps_epi32(v[1]));
            return _mm_min_epi16(_mm_max_epi16(w, zero), top);
        };
        const __m128i rr = to10(r), gg = to10(g), bb = to10(b);
        constexpr int shift = FourCC == prores_format_r210 ? 0 : 2;
        for (int h = 0; h < 2; ++h) {
            const auto wide = [&](__m128i v) { return h ? _mm_unpackhi_epi16(v, zero) : _mm_unpacklo_epi16(v, zero); };
            __m128i word = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(wide(rr), 20 + shift), _mm_slli_epi32(wide(gg), 10 + shift)),
                                        _mm_slli_epi32(wide(bb), shift));
            if constexpr (FourCC != prores_format_n302)
                word = swap32(word);
            out[h] = word;
        }
        return 2;
    }
}

template <std::uint32_t FourCC>
inline std::int32_t opaque_alpha()
{
    return depth_of<FourCC> == 16 ? 65535 : 255;
}

// Eight alpha values from a plane row (8-bit or 16-bit by format), or opaque.
template <std::uint32_t FourCC>
inline __m128i alpha8(const std::uint8_t* plane, int x)
{
    if (!plane)
        return _mm_set1_epi16(std::int16_t(opaque_alpha<FourCC>()));
    if constexpr (depth_of<FourCC> == 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + 2 * x));
    else if constexpr (depth_of<FourCC> == 8)
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + x)), _mm_setzero_si128());
    return _mm_setzero_si128();
}

inline __m128 dup_pairs(float even, float odd) { return _mm_setr_ps(even, odd, even, odd); }

// One scalar pixel of the 'v216' conversion, for the last pairs of a row.
template <std::uint32_t FourCC>
void convert_pixel_from_v216(const std::uint8_t* s, const std::uint8_t* a8, std::uint8_t* d, int x, int pairs,
                             const rgb_coefficients& c)
{
    constexpr int depth = depth_of<FourCC>;
    constexpr std::int32_t max = (1 << depth) - 1;
    constexpr int bpp = depth == 16 ? 8 : 4;
    const int k = x / 2;
    const std::uint8_t* g = s + 8 * k;
    const std::uint8_t* next = k + 1 < pairs ? g + 8 : g;
    const float u = float(std::int32_t(word(g)) - 32768), v = float(std::int32_t(word(g + 4)) - 32768);
    const float yv = c.kY * float(std::int32_t(word(g + 2 + 4 * (x % 2))) - 4096);
    float r, gr, b;
    if (x % 2 == 0) {
        r = yv + c.kRV * v;
        b = yv + c.kBU * u;
        gr = yv + (c.kGV * v + c.kGU * u);
    } else {
        const float us = u + float(std::int32_t(word(next)) - 32768);
        const float vs = v + float(std::int32_t(word(next + 4)) - 32768);
        r = yv + (c.kRV / 2) * vs;
        b = yv + (c.kBU / 2) * us;
        gr = yv + ((c.kGV / 2) * vs + (c.kGU / 2) * us);
    }
    std::int32_t a = opaque_alpha<FourCC>();
    if (a8)
        a = depth == 16 ? reinterpret_cast<const std::uint16_t*>(a8)[x] : a8[x];
    store_rgb_pixel(FourCC, d + bpp * x, to_code(r, max), to_code(gr, max), to_code(b, max), a);
}

// 'v216' rows into an RGB format: pixel 2k uses the chroma of its pair,
// pixel 2k + 1 the mean of its pair's and the next pair's (the last pair of
// a row its own). Eight pixels a step while the next pair lies inside the
// row; the last few pixels one by one.
template <std::uint32_t FourCC>
void convert_from_v216(const std::uint8_t* src, std::int64_t src_row_bytes, const void* alpha,
                       std::int64_t alpha_row_bytes, std::uint8_t* dst, std::int64_t dst_row_bytes, std::int32_t width,
                       std::int32_t rows, std::int32_t matrix)
{
    constexpr int depth = depth_of<FourCC>;
    constexpr int bpp = depth == 16 ? 8 : 4;
    const rgb_coefficients& c = rgb_coefficients_for(matrix, 16, depth);
    const nearest_rounding rounding;
    // Even pixels take the full coefficient on their own chroma, odd ones the
    // half on the sum of two.
    const __m128 kY = _mm_set1_ps(c.kY), kRV = dup_pairs(c.kRV, c.kRV / 2), kBU = dup_pairs(c.kBU, c.kBU / 2);
    const __m128 kGV = dup_pairs(c.kGV, c.kGV / 2), kGU = dup_pairs(c.kGU, c.kGU / 2);
    const __m128i low16 = _mm_set1_epi32(0xFFFF), luma_black = _mm_set1_epi32(4096);
    const __m128 chroma_zero = _mm_set1_ps(32768.0f);
    const int pairs = (width + 1) / 2;
    const int vector_pairs = pairs > 4 ? (pairs - 1) / 4 * 4 : 0; // groups whose next pair exists
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* s = src + y * src_row_bytes;
        std::uint8_t* d = dst + y * dst_row_bytes;
        const std::uint8_t* a8 = alpha ? static_cast<const std::uint8_t*>(alpha) + y * alpha_row_bytes : nullptr;
        for (int k = 0; k < vector_pairs; k += 4) {
            const std::uint8_t* g = s + 8 * k;
            const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));      // pairs k, k+1
            const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 16)); // pairs k+2, k+3
            const __m128i pn = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(g + 32)); // pair k+4
            const auto chroma = [&](__m128i v) { return _mm_cvtepi32_ps(_mm_and_si128(v, low16)); };
            const __m128 c0 = chroma(p0), c1 = chroma(p1), cn = chroma(pn);
            const auto centred = [&](__m128 v) { return _mm_sub_ps(v, chroma_zero); };
            // (Cb k .. k+3), and (Cb k+3, Cb k+3, Cb k+4, Cb k+4) to shift it by one pair.
            const __m128 cb = centred(_mm_shuffle_ps(c0, c1, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128 cr = centred(_mm_shuffle_ps(c0, c1, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128 cbn = centred(_mm_shuffle_ps(c1, cn, _MM_SHUFFLE(0, 0, 2, 2)));
            const __m128 crn = centred(_mm_shuffle_ps(c1, cn, _MM_SHUFFLE(1, 1, 3, 3)));
            const __m128 cb_next = _mm_shuffle_ps(cb, cbn, _MM_SHUFFLE(2, 0, 2, 1));
            const __m128 cr_next = _mm_shuffle_ps(cr, crn, _MM_SHUFFLE(2, 0, 2, 1));
            const __m128 cb_sum = _mm_add_ps(cb, cb_next), cr_sum = _mm_add_ps(cr, cr_next);
            const __m128 us[2] = {_mm_unpacklo_ps(cb, cb_sum), _mm_unpackhi_ps(cb, cb_sum)};
            const __m128 vs[2] = {_mm_unpacklo_ps(cr, cr_sum), _mm_unpackhi_ps(cr, cr_sum)};
            __m128 r[2], gr[2], b[2];
            for (int h = 0; h < 2; ++h) {
                const __m128i luma = _mm_sub_epi32(_mm_srli_epi32(h ? p1 : p0, 16), luma_black);
                const __m128 yv = _mm_mul_ps(kY, _mm_cvtepi32_ps(luma));
                r[h] = _mm_add_ps(yv, _mm_mul_ps(kRV, vs[h]));
                b[h] = _mm_add_ps(yv, _mm_mul_ps(kBU, us[h]));
                gr[h] = _mm_add_ps(yv, _mm_add_ps(_mm_mul_ps(kGV, vs[h]), _mm_mul_ps(kGU, us[h])));
            }
            __m128i out[4];
            const int n = pack8<FourCC>(r, gr, b, alpha8<FourCC>(a8, 2 * k), out);
            for (int i = 0; i < n; ++i)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + bpp * 2 * k + 16 * i), out[i]);
        }
        for (int x = 2 * vector_pairs; x < width; ++x)
            convert_pixel_from_v216<FourCC>(s, a8, d, x, pairs, c);
    }
}

// 'w216' rows packed into 'v210': six pixels in four little-endian words.
void pack_v210(const std::uint8_t* src, std::int64_t src_row_bytes, const void*, std::int64_t, std::uint8_t* dst,
               std::int64_t dst_row_bytes, std::int32_t width, std::int32_t rows, std::int32_t)
{
    const std::int32_t groups = (width + 5) / 6;
    if (dst_row_bytes < std::int64_t(groups) * 16)
        return;
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* s = src + y * src_row_bytes;
        std::uint8_t* d = dst + y * dst_row_bytes;
        for (std::int32_t gi = 0; gi < groups; ++gi) {
            std::uint32_t v[12];
            for (int i = 0; i < 6; ++i) {
                const int x = 6 * gi + i;
                // A missing pixel takes chroma word 128 and luma word 16.
                const bool present = x < width;
                const std::uint8_t* pair = s + 8 * (x / 2);
                v[2 * i] = present ? (i % 2 == 0 ? word(pair) : word(pair + 4)) : 128;
                v[2 * i + 1] = present ? word(pair + 2 + 4 * (x % 2)) : 16;
            }
            // v is Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5: three codes a word.
            for (int w = 0; w < 4; ++w) {
                const std::uint32_t packed = (v[3 * w] >> 6) | ((v[3 * w + 1] >> 6) << 10) | ((v[3 * w + 2] >> 6) << 20);
                std::memcpy(d + 16 * gi + 4 * w, &packed, 4);
            }
        }
    }
}

// 4:4:4 macroblock writers into 8-bit, 10-bit and 16-bit RGB, from 13-bit
// samples: eight pixels (one block row) a step.
template <std::uint32_t FourCC, bool Alpha, store_kind S>
void write_444_rgb(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
                   const void* alpha, std::int32_t alpha_row_bytes, std::int32_t matrix, void*)
{
    constexpr int depth = depth_of<FourCC>;
    constexpr int bpp = depth == 16 ? 8 : 4;
    const rgb_coefficients& c = rgb_coefficients_for(matrix, 13, depth);
    const nearest_rounding rounding;
    const __m128 kY = _mm_set1_ps(c.kY), kRV = _mm_set1_ps(c.kRV), kBU = _mm_set1_ps(c.kBU);
    const __m128 kGV = _mm_set1_ps(c.kGV), kGU = _mm_set1_ps(c.kGU);
    const auto floats = [](__m128i v, __m128 out[2]) {
        out[0] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
        out[1] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
    };
    for (int y = 0; y < rows; ++y) {
        const full_size_row src = full_size_row_of(samples, y, true);
        const std::uint8_t* plane = nullptr;
        if constexpr (Alpha)
            plane = static_cast<const std::uint8_t*>(alpha) + std::int64_t(y) * alpha_row_bytes;
        std::uint8_t* out_row = dst + std::int64_t(y) * dst_row_bytes;
        for (int half = 0; half < 2; ++half) {
            // Luma above black as a 16-bit sum, then single precision.
            __m128 t[2], u[2], v[2];
            floats(_mm_add_epi16(load16(half ? src.y_right : src.y_left), _mm_set1_epi16(3584)), t);
            floats(load16(half ? src.cb_right : src.cb_left), u);
            floats(load16(half ? src.cr_right : src.cr_left), v);
            __m128 r[2], g[2], b[2];
            for (int h = 0; h < 2; ++h) {
                const __m128 yv = _mm_mul_ps(kY, t[h]);
                r[h] = _mm_add_ps(yv, _mm_mul_ps(kRV, v[h]));
                g[h] = _mm_add_ps(_mm_add_ps(yv, _mm_mul_ps(kGU, u[h])), _mm_mul_ps(kGV, v[h]));
                b[h] = _mm_add_ps(yv, _mm_mul_ps(kBU, u[h]));
            }
            __m128i out[4];
            const int n = pack8<FourCC>(r, g, b, alpha8<FourCC>(plane, 8 * half), out);
            for (int i = 0; i < n; ++i)
                store16<S>(out_row + 8 * bpp * half + 16 * i, out[i]);
        }
    }
}

template <std::uint32_t FourCC>
writer_pair rgb_444_pair(bool alpha)
{
    constexpr store_kind aligned = store_kind::streaming_aligned, unaligned = store_kind::streaming_unaligned;
    if (alpha)
        return {write_444_rgb<FourCC, true, aligned>, write_444_rgb<FourCC, true, unaligned>};
    return {write_444_rgb<FourCC, false, aligned>, write_444_rgb<FourCC, false, unaligned>};
}

} // namespace

const rgb_coefficients& rgb_coefficients_for(std::int32_t matrix, int input_bits, int output_bits)
{
    const int m = matrix == 1 ? 0 : (matrix == 9 ? 1 : 2);
    const int o = output_bits == 8 ? 0 : (output_bits == 10 ? 1 : 2);
    return table.sets[m][input_bits == 16 ? 1 : 0][o];
}

int rgb_bytes_per_pixel(std::uint32_t fourcc) { return fourcc == prores_format_b64a ? 8 : (rgb_depth(fourcc) ? 4 : 0); }

int rgb_depth(std::uint32_t fourcc)
{
    if (fourcc == prores_format_argb32 || fourcc == prores_format_bgra)
        return 8;
    if (fourcc == prores_format_r10k || fourcc == prores_format_n302 || fourcc == prores_format_r210)
        return 10;
    return fourcc == prores_format_b64a ? 16 : 0;
}

void store_rgb_pixel(std::uint32_t fourcc, std::uint8_t* p, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a)
{
    switch (fourcc) {
    case prores_format_argb32:
        p[0] = std::uint8_t(a), p[1] = std::uint8_t(r), p[2] = std::uint8_t(g), p[3] = std::uint8_t(b);
        break;
    case prores_format_bgra:
        p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r), p[3] = std::uint8_t(a);
        break;
    case prores_format_r10k:
        put_be32(p, (std::uint32_t(r) << 22) | (std::uint32_t(g) << 12) | (std::uint32_t(b) << 2));
        break;
    case prores_format_n302: {
        const std::uint32_t w = (std::uint32_t(r) << 22) | (std::uint32_t(g) << 12) | (std::uint32_t(b) << 2);
        std::memcpy(p, &w, 4);
        break;
    }
    case prores_format_r210:
        put_be32(p, (std::uint32_t(r) << 20) | (std::uint32_t(g) << 10) | std::uint32_t(b));
        break;
    case prores_format_b64a:
        put_be16(p, a), put_be16(p + 2, r), put_be16(p + 4, g), put_be16(p + 6, b);
        break;
    default:
        break;
    }
}

prores_row_converter select_row_converter(std::uint32_t fourcc)
{
    switch (fourcc) {
    case prores_format_argb32: return convert_from_v216<prores_format_argb32>;
    case prores_format_bgra: return convert_from_v216<prores_format_bgra>;
    case prores_format_r10k: return convert_from_v216<prores_format_r10k>;
    case prores_format_n302: return convert_from_v216<prores_format_n302>;
    case prores_format_r210: return convert_from_v216<prores_format_r210>;
    case prores_format_b64a: return convert_from_v216<prores_format_b64a>;
    case prores_format_v210: return pack_v210;
    default: return nullptr;
    }
}

writer_pair select_444_rgb_writers(std::uint32_t fourcc, bool alpha)
{
    switch (fourcc) {
    case prores_format_argb32: return rgb_444_pair<prores_format_argb32>(alpha);
    case prores_format_bgra: return rgb_444_pair<prores_format_bgra>(alpha);
    case prores_format_b64a: return rgb_444_pair<prores_format_b64a>(alpha);
    case prores_format_r10k: return rgb_444_pair<prores_format_r10k>(false);
    case prores_format_n302: return rgb_444_pair<prores_format_n302>(false);
    case prores_format_r210: return rgb_444_pair<prores_format_r210>(false);
    default: return {};
    }
}

} // namespace kesa::prores
