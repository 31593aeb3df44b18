// YCbCr-to-RGB: coefficient sets by rule, pixel layouts, the row converters
// from the 16-bit 4:2:2 intermediate and the 4:4:4 writers into 10-bit and
// 16-bit RGB.
#include "kesa/prores/prores_rgb.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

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

// 'v216' rows into an RGB format: pixel 2k uses the chroma of its pair,
// pixel 2k + 1 the mean of its pair's and the next pair's.
template <std::uint32_t FourCC>
void convert_from_v216(const std::uint8_t* src, std::int64_t src_row_bytes, const void* alpha,
                       std::int64_t alpha_row_bytes, std::uint8_t* dst, std::int64_t dst_row_bytes, std::int32_t width,
                       std::int32_t rows, std::int32_t matrix)
{
    constexpr int depth = FourCC == prores_format_b64a ? 16 : (FourCC == prores_format_argb32 || FourCC == prores_format_bgra ? 8 : 10);
    constexpr std::int32_t max = (1 << depth) - 1;
    constexpr int bpp = FourCC == prores_format_b64a ? 8 : 4;
    const rgb_coefficients& c = rgb_coefficients_for(matrix, 16, depth);
    const float hRV = c.kRV / 2, hBU = c.kBU / 2, hGV = c.kGV / 2, hGU = c.kGU / 2;
    const nearest_rounding rounding;
    const int pairs = (width + 1) / 2;
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* s = src + y * src_row_bytes;
        std::uint8_t* d = dst + y * dst_row_bytes;
        const std::uint8_t* a8 = alpha ? static_cast<const std::uint8_t*>(alpha) + y * alpha_row_bytes : nullptr;
        for (int k = 0; k < pairs; ++k) {
            const std::uint8_t* g = s + 8 * k;
            const std::uint8_t* next = k + 1 < pairs ? g + 8 : g;
            const float u = float(std::int32_t(word(g)) - 32768), v = float(std::int32_t(word(g + 4)) - 32768);
            const float u2 = float(std::int32_t(word(next)) - 32768), v2 = float(std::int32_t(word(next + 4)) - 32768);
            for (int i = 0; i < 2 && 2 * k + i < width; ++i) {
                const float yv = c.kY * float(std::int32_t(word(g + 2 + 4 * i)) - 4096);
                float r, gr, b;
                if (i == 0) {
                    r = yv + c.kRV * v;
                    b = yv + c.kBU * u;
                    gr = yv + (c.kGV * v + c.kGU * u);
                } else {
                    r = yv + hRV * (v + v2);
                    b = yv + hBU * (u + u2);
                    gr = yv + (hGV * (v + v2) + hGU * (u + u2));
                }
                const int x = 2 * k + i;
                std::int32_t a = depth == 16 ? 65535 : 255;
                if (a8 && depth == 16)
                    a = reinterpret_cast<const std::uint16_t*>(a8)[x];
                else if (a8 && depth == 8)
                    a = a8[x];
                store_rgb_pixel(FourCC, d + bpp * x, to_code(r, max), to_code(gr, max), to_code(b, max), a);
            }
        }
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

// 4:4:4 macroblock writers into 10-bit and 16-bit RGB, from 13-bit samples.
template <std::uint32_t FourCC, bool Alpha, bool Aligned>
void write_444_rgb(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes, std::int32_t rows,
                   const void* alpha, std::int32_t alpha_row_bytes, std::int32_t matrix, void*)
{
    constexpr int depth = FourCC == prores_format_b64a ? 16 : (FourCC == prores_format_argb32 || FourCC == prores_format_bgra ? 8 : 10);
    constexpr std::int32_t max = (1 << depth) - 1;
    constexpr int bpp = FourCC == prores_format_b64a ? 8 : 4;
    const rgb_coefficients& c = rgb_coefficients_for(matrix, 13, depth);
    const nearest_rounding rounding;
    alignas(16) std::uint8_t row[16 * 8];
    for (int y = 0; y < rows; ++y) {
        const int half = y >> 3, r = y & 7;
        for (int x = 0; x < 16; ++x) {
            const int right = x >> 3, col = x & 7;
            const std::int16_t luma = samples[(2 * half + right) * 64 + 8 * r + col];
            const int pair = 2 * right + half; // Cb0/Cr0 TL, Cb1/Cr1 BL, Cb2/Cr2 TR, Cb3/Cr3 BR
            const float u = float(samples[(4 + 2 * pair) * 64 + 8 * r + col]);
            const float v = float(samples[(5 + 2 * pair) * 64 + 8 * r + col]);
            const float yv = c.kY * float(std::int16_t(luma + 3584));
            const float red = yv + c.kRV * v;
            const float green = (yv + c.kGU * u) + c.kGV * v;
            const float blue = yv + c.kBU * u;
            std::int32_t a = depth == 16 ? 65535 : 255;
            if constexpr (Alpha) {
                const auto* plane = static_cast<const std::uint8_t*>(alpha) + std::int64_t(y) * alpha_row_bytes;
                a = depth == 16 ? reinterpret_cast<const std::uint16_t*>(plane)[x] : plane[x];
            }
            store_rgb_pixel(FourCC, row + bpp * x, to_code(red, max), to_code(green, max), to_code(blue, max), a);
        }
        std::uint8_t* out = dst + std::int64_t(y) * dst_row_bytes;
        if constexpr (Aligned)
            for (int i = 0; i < 16 * bpp; i += 16)
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(row + i)));
        else
            for (int i = 0; i < 16 * bpp; i += 4) {
                std::int32_t w;
                std::memcpy(&w, row + i, 4);
                _mm_stream_si32(reinterpret_cast<int*>(out + i), w);
            }
    }
}

template <std::uint32_t FourCC>
writer_pair rgb_444_pair(bool alpha)
{
    if (alpha)
        return {write_444_rgb<FourCC, true, true>, write_444_rgb<FourCC, true, false>};
    return {write_444_rgb<FourCC, false, true>, write_444_rgb<FourCC, false, false>};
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
    case prores_format_b64a: return rgb_444_pair<prores_format_b64a>(alpha);
    case prores_format_r10k: return rgb_444_pair<prores_format_r10k>(false);
    case prores_format_n302: return rgb_444_pair<prores_format_n302>(false);
    case prores_format_r210: return rgb_444_pair<prores_format_r210>(false);
    default: return {};
    }
}

} // namespace kesa::prores
