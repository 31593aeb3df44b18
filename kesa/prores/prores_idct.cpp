// The inverse-transform kernels. The fixed-point ones follow the AP-922
// factorisation: the row pass is a table of basis dot products with the
// column pass's per-row scale folded in, the column pass a butterfly with
// tangent multipliers. Everything stays in 128-bit registers.
#include "kesa/prores/prores_idct.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kesa::prores {

namespace {

// 1-D basis of length n at coefficient k and sample i: 1 for k = 0, else
// sqrt(2) cos((2i + 1) k pi / 2n). A DC-only block reconstructs to its DC.
double basis(int n, int k, int i)
{
    if (k == 0)
        return 1.0;
    return std::sqrt(2.0) * std::cos((2 * i + 1) * k * M_PI / (2.0 * n));
}

// Per-row scales (x 2^-14) and rounding constants of the row pass, by the
// length of the column transform that follows.
constexpr int scales_col8[8] = {16384, 22725, 21407, 19266, 16384, 19266, 21407, 22725};
constexpr int rounds_col8[8] = {8192, 23212, 18081, 13635, 8192, 3637, 4096, 2988};
constexpr int scales_col4[4] = {16384, 21407, 16384, 21407};
constexpr int rounds_col4[4] = {0, 18081, 8192, 4096};
constexpr int scales_col2[2] = {16384, 16384};
constexpr int rounds_col2[2] = {0, 8192};

// The row table of one coefficient row, laid out for pmaddwd: for a row of
// length 8, pairs (k0, k2) (k4, k6) (k1, k3) (k5, k7) for outputs 0..3 (the
// outputs 4..7 follow by symmetry); for length 4, pairs (k0, k1) (k2, k3) for
// outputs 0..3; for length 2, the pair (k0, k1) for outputs 0..1.
struct alignas(16) row_table {
    std::int16_t m[4][8];
    std::int32_t round[4];
};

struct tables {
    row_table len8_col8[8];
    row_table len8_col4[4];
    row_table len4_col8[8];
    row_table len4_col4[4];
    row_table len4_col2[2];
    row_table len2_col4[4];
};

std::int16_t coef(int n, int k, int i, int scale)
{
    return std::int16_t(std::lround(basis(n, k, i) * scale));
}

void fill_row(row_table& t, int n, int scale, int round)
{
    for (int i = 0; i < 4; ++i)
        t.round[i] = round;
    for (auto& row : t.m)
        std::fill(std::begin(row), std::end(row), std::int16_t(0));
    if (n == 8) {
        const int pairs[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < 4; ++i) {
                t.m[p][2 * i] = coef(8, pairs[p][0], i, scale);
                t.m[p][2 * i + 1] = coef(8, pairs[p][1], i, scale);
            }
    } else if (n == 4) {
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 4; ++i) {
                t.m[p][2 * i] = coef(4, 2 * p, i, scale);
                t.m[p][2 * i + 1] = coef(4, 2 * p + 1, i, scale);
            }
    } else {
        for (int i = 0; i < 2; ++i) {
            t.m[0][2 * i] = coef(2, 0, i, scale);
            t.m[0][2 * i + 1] = coef(2, 1, i, scale);
        }
    }
}

tables make_tables()
{
    tables t{};
    for (int r = 0; r < 8; ++r) {
        fill_row(t.len8_col8[r], 8, scales_col8[r], rounds_col8[r]);
        fill_row(t.len4_col8[r], 4, scales_col8[r], rounds_col8[r]);
    }
    for (int r = 0; r < 4; ++r) {
        fill_row(t.len8_col4[r], 8, scales_col4[r], rounds_col4[r]);
        fill_row(t.len4_col4[r], 4, scales_col4[r], rounds_col4[r]);
        fill_row(t.len2_col4[r], 2, scales_col4[r], rounds_col4[r]);
    }
    for (int r = 0; r < 2; ++r)
        fill_row(t.len4_col2[r], 4, scales_col2[r], rounds_col2[r]);
    return t;
}

const tables& row_tables()
{
    static const tables t = make_tables();
    return t;
}

inline __m128i load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadu(const void* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadl(const void* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Dequantised coefficients of one row: (c x f) truncated to 16 bits, >> 1.
inline __m128i dequant(__m128i c, __m128i f) { return _mm_srai_epi16(_mm_mullo_epi16(c, f), 1); }

inline __m128i finish_row(__m128i sum_lo, __m128i sum_hi) // 4 + 4 int32 -> 8 int16, >> 14 saturated
{
    return _mm_packs_epi32(_mm_srai_epi32(sum_lo, 14), _mm_srai_epi32(sum_hi, 14));
}

// Row pass of a length-8 row: eight outputs.
inline __m128i row8(__m128i d, const row_table& t)
{
    // (d0 d2 d1 d3 | d4 d6 d5 d7)
    d = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i d02 = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i d13 = _mm_shuffle_epi32(d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i d46 = _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128i d57 = _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i round = load(reinterpret_cast<const std::int16_t*>(t.round));
    const __m128i even = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(d02, load(t.m[0])), _mm_madd_epi16(d46, load(t.m[1]))), round);
    const __m128i odd = _mm_add_epi32(_mm_madd_epi16(d13, load(t.m[2])), _mm_madd_epi16(d57, load(t.m[3])));
    const __m128i lo = _mm_add_epi32(even, odd);
    const __m128i hi = _mm_shuffle_epi32(_mm_sub_epi32(even, odd), _MM_SHUFFLE(0, 1, 2, 3));
    return finish_row(lo, hi);
}

// Row pass of a length-4 row (d in lanes 0..3): four outputs in lanes 0..3.
inline __m128i row4(__m128i d, const row_table& t)
{
    const __m128i d01 = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i d23 = _mm_shuffle_epi32(d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i round = load(reinterpret_cast<const std::int16_t*>(t.round));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(d01, load(t.m[0])), _mm_madd_epi16(d23, load(t.m[1]))), round);
    return finish_row(sum, sum);
}

// Row pass of a length-2 row (d in lanes 0..1): two outputs in lanes 0..1.
inline __m128i row2(__m128i d, const row_table& t)
{
    const __m128i d01 = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i round = load(reinterpret_cast<const std::int16_t*>(t.round));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(d01, load(t.m[0])), round);
    return finish_row(sum, sum);
}

inline __m128i splat(int v) { return _mm_set1_epi16(std::int16_t(v)); }

// x * m for a multiplier m given as the upper half of the 32-bit product.
inline __m128i mulhi(__m128i x, int m) { return _mm_mulhi_epi16(x, splat(m)); }

constexpr int tan1 = 13036;   // tan(pi/16)
constexpr int tan2 = 27146;   // tan(2 pi/16)
constexpr int tan3m1 = -21746; // tan(3 pi/16) - 1
constexpr int cos4m1 = -19195; // cos(pi/4) - 1

// 8-point column pass over eight row registers, in place.
inline void col8(__m128i* x)
{
    const __m128i v17 = _mm_subs_epi16(mulhi(x[1], tan1), x[7]);
    const __m128i u17 = _mm_adds_epi16(x[1], mulhi(x[7], tan1));
    const __m128i t3x3 = _mm_adds_epi16(mulhi(x[3], tan3m1), x[3]);
    const __m128i t3x5 = _mm_adds_epi16(mulhi(x[5], tan3m1), x[5]);
    const __m128i v35 = _mm_subs_epi16(t3x3, x[5]);
    const __m128i u35 = _mm_adds_epi16(t3x5, x[3]);
    const __m128i b0 = _mm_adds_epi16(u17, u35);
    const __m128i u12 = _mm_subs_epi16(u17, u35);
    const __m128i b3 = _mm_subs_epi16(v17, v35);
    const __m128i v12 = _mm_adds_epi16(v17, v35);
    const __m128i s12 = _mm_adds_epi16(u12, v12);
    const __m128i d12 = _mm_subs_epi16(u12, v12);
    const __m128i b1 = _mm_adds_epi16(mulhi(s12, cos4m1), s12);
    const __m128i b2 = _mm_adds_epi16(mulhi(d12, cos4m1), d12);
    const __m128i v26 = _mm_subs_epi16(mulhi(x[2], tan2), x[6]);
    const __m128i u26 = _mm_adds_epi16(x[2], mulhi(x[6], tan2));
    const __m128i u04 = _mm_adds_epi16(x[0], x[4]);
    const __m128i v04 = _mm_subs_epi16(x[0], x[4]);
    const __m128i a0 = _mm_adds_epi16(u04, u26);
    const __m128i a3 = _mm_subs_epi16(u04, u26);
    const __m128i a1 = _mm_adds_epi16(v04, v26);
    const __m128i a2 = _mm_subs_epi16(v04, v26);
    x[0] = _mm_adds_epi16(a0, b0);
    x[7] = _mm_subs_epi16(a0, b0);
    x[1] = _mm_adds_epi16(a1, b1);
    x[6] = _mm_subs_epi16(a1, b1);
    x[2] = _mm_adds_epi16(a2, b2);
    x[5] = _mm_subs_epi16(a2, b2);
    x[3] = _mm_adds_epi16(a3, b3);
    x[4] = _mm_subs_epi16(a3, b3);
}

// 4-point column pass over four row registers, in place.
inline void col4(__m128i* x)
{
    const __m128i b0 = _mm_adds_epi16(x[1], mulhi(x[3], tan2));
    const __m128i b1 = _mm_subs_epi16(mulhi(x[1], tan2), x[3]);
    const __m128i a0 = _mm_adds_epi16(x[0], x[2]);
    const __m128i a1 = _mm_subs_epi16(x[0], x[2]);
    x[0] = _mm_adds_epi16(a0, b0);
    x[3] = _mm_subs_epi16(a0, b0);
    x[1] = _mm_adds_epi16(a1, b1);
    x[2] = _mm_subs_epi16(a1, b1);
}

// Rounding offsets: half up adds 2^(s-1) everywhere; the checkerboard adds
// one less where row + column is odd.
inline __m128i half_up(int s) { return splat(1 << (s - 1)); }
inline __m128i checkerboard(int s, int row)
{
    const std::int16_t h = std::int16_t(1 << (s - 1));
    const std::int16_t e = row & 1 ? std::int16_t(h - 1) : h;
    const std::int16_t o = row & 1 ? h : std::int16_t(h - 1);
    return _mm_setr_epi16(e, o, e, o, e, o, e, o);
}

template <int W, int H, bool Checker>
inline void store_rows(__m128i* x, std::int16_t* out, int sample_bits)
{
    const int s = 14 - sample_bits;
    const __m128i shift = _mm_cvtsi32_si128(s);
    for (int r = 0; r < H; ++r) {
        const __m128i v = _mm_sra_epi16(_mm_add_epi16(x[r], Checker ? checkerboard(s, r) : half_up(s)), shift);
        if constexpr (W == 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 8 * r), v);
        else if constexpr (W == 4)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * r), v);
        else
            *reinterpret_cast<std::int32_t*>(out + 2 * r) = _mm_cvtsi128_si32(v);
    }
}

// Factors of reduced row r, columns 0..W-1, in the low lanes.
template <int W>
inline __m128i factors_row(const std::uint16_t* f, int r)
{
    if constexpr (W == 8)
        return loadu(f + 8 * r);
    else if constexpr (W == 4)
        return loadl(f + 8 * r);
    else
        return _mm_cvtsi32_si128(*reinterpret_cast<const std::int32_t*>(f + 8 * r));
}

template <int W>
inline __m128i coeff_row(const std::int16_t* c, int r)
{
    if constexpr (W == 8)
        return loadu(c + 8 * r);
    else if constexpr (W == 4)
        return loadl(c + 4 * r);
    else
        return _mm_cvtsi32_si128(*reinterpret_cast<const std::int32_t*>(c + 2 * r));
}

template <int W, int H>
void kernel_fixed(const std::int16_t* coeffs, std::int16_t* out, std::int32_t sample_bits, const std::uint16_t* factors)
{
    const tables& t = row_tables();
    const row_table* rows = nullptr;
    if constexpr (W == 8)
        rows = H == 8 ? t.len8_col8 : t.len8_col4;
    else if constexpr (W == 4)
        rows = H == 8 ? t.len4_col8 : (H == 4 ? t.len4_col4 : t.len4_col2);
    else
        rows = t.len2_col4;
    __m128i x[H];
    for (int r = 0; r < H; ++r) {
        const __m128i d = dequant(coeff_row<W>(coeffs, r), factors_row<W>(factors, r));
        if constexpr (W == 8)
            x[r] = row8(d, rows[r]);
        else if constexpr (W == 4)
            x[r] = row4(d, rows[r]);
        else
            x[r] = row2(d, rows[r]);
    }
    if constexpr (H == 8)
        col8(x);
    else if constexpr (H == 4)
        col4(x);
    else {
        const __m128i sum = _mm_adds_epi16(x[0], x[1]);
        x[1] = _mm_subs_epi16(x[0], x[1]);
        x[0] = sum;
    }
    store_rows<W, H, H == 8>(x, out, sample_bits);
}

inline std::int16_t saturate16(std::int64_t v)
{
    return std::int16_t(std::clamp<std::int64_t>(v, -32768, 32767));
}

// 2 x 2: the four signed sums with weight 4096 each, in 32 bits.
void kernel_2x2(const std::int16_t* coeffs, std::int16_t* out, std::int32_t sample_bits, const std::uint16_t* factors)
{
    const std::int32_t d00 = std::int16_t(coeffs[0] * factors[0]) >> 1;
    const std::int32_t d01 = std::int16_t(coeffs[1] * factors[1]) >> 1;
    const std::int32_t d10 = std::int16_t(coeffs[2] * factors[8]) >> 1;
    const std::int32_t d11 = std::int16_t(coeffs[3] * factors[9]) >> 1;
    const int shift = 26 - sample_bits;
    const std::int32_t round = 1 << (shift - 1);
    const std::int32_t sums[4] = {d00 + d01 + d10 + d11, d00 - d01 + d10 - d11, d00 + d01 - d10 - d11,
                                  d00 - d01 - d10 + d11};
    for (int i = 0; i < 4; ++i)
        out[i] = saturate16((std::int64_t(sums[i]) * 4096 + round) >> shift);
}

// Round to nearest, ties to even, whatever the caller's rounding mode.
double round_half_even(double v)
{
    double r = std::floor(v + 0.5);
    if (r - v == 0.5 && std::fmod(r, 2.0) != 0.0)
        r -= 1.0;
    return r;
}

double average_weight()
{
    static std::once_flag once;
    static double w = 0.0;
    std::call_once(once, [] {
        const double c1 = std::cos(M_PI / 16), c3 = std::cos(3 * M_PI / 16), c5 = std::cos(5 * M_PI / 16),
                     c7 = std::cos(7 * M_PI / 16);
        w = std::sqrt(2.0) / 4.0 * (c1 + c3 + c5 + c7);
    });
    return w;
}

// Full 32-bit dequantisation for the double-precision kernels.
inline double dequant_full(std::int16_t c, std::uint16_t f) { return double((std::int32_t(c) * std::int32_t(f)) >> 1); }

inline std::int16_t to_sample(double x, std::int32_t sample_bits)
{
    return saturate16(std::int64_t(round_half_even(std::ldexp(x, sample_bits - 14))));
}

// 2 x 1 (h 2, v 3) and 1 x 2 (h 3, v 2): the 2-sample average along the kept
// direction; `second` is the factor index of the second coefficient.
template <int Second>
void kernel_average(const std::int16_t* coeffs, std::int16_t* out, std::int32_t sample_bits, const std::uint16_t* factors)
{
    const double w = average_weight();
    const double d0 = dequant_full(coeffs[0], factors[0]);
    const double d1 = dequant_full(coeffs[1], factors[Second]);
    out[0] = to_sample(d0 + w * d1, sample_bits);
    out[1] = to_sample(d0 - w * d1, sample_bits);
}

void kernel_dc(const std::int16_t* coeffs, std::int16_t* out, std::int32_t sample_bits, const std::uint16_t* factors)
{
    out[0] = to_sample(dequant_full(coeffs[0], factors[0]), sample_bits);
}

} // namespace

idct_kernel select_idct_kernel(std::int32_t h_level, std::int32_t v_level)
{
    switch (h_level * 4 + v_level) {
    case 0: return kernel_fixed<8, 8>;
    case 1: return kernel_fixed<8, 4>;
    case 4: return kernel_fixed<4, 8>;
    case 5: return kernel_fixed<4, 4>;
    case 6: return kernel_fixed<4, 2>;
    case 9: return kernel_fixed<2, 4>;
    case 10: return kernel_2x2;
    case 11: return kernel_average<1>;
    case 14: return kernel_average<8>;
    case 15: return kernel_dc;
    default: return nullptr;
    }
}

} // namespace kesa::prores
