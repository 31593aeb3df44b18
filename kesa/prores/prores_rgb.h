// YCbCr-to-RGB conversion shared by the RGB writers and row converters: the
// coefficient sets, the rounding guard and the RGB pixel layouts.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

namespace kesa::prores {

/// Single-precision conversion coefficients of one input precision, output
/// depth and colour matrix.
struct rgb_coefficients {
    float kY, kRV, kGU, kGV, kBU;
};

/// The set for `matrix` (1 BT.709, 9 BT.2020, else BT.601), input precision
/// `input_bits` (13 or 16) and output depth `output_bits` (8, 10 or 16).
const rgb_coefficients& rgb_coefficients_for(std::int32_t matrix, int input_bits, int output_bits);

/// Sets round-to-nearest in the SIMD control word for its lifetime and
/// restores the caller's word afterwards.
class nearest_rounding {
public:
    nearest_rounding() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~0x6000u); }
    ~nearest_rounding() { _mm_setcsr(saved_); }
    nearest_rounding(const nearest_rounding&) = delete;
    nearest_rounding& operator=(const nearest_rounding&) = delete;

private:
    unsigned saved_;
};

/// Round to nearest (by the control word), then clamp to 0 .. max.
inline std::int32_t to_code(float v, std::int32_t max)
{
    const std::int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
    return i < 0 ? 0 : (i > max ? max : i);
}

/// Stores one pixel of an RGB FourCC (R, G, B at its depth; alpha at 8 or 16 bits).
void store_rgb_pixel(std::uint32_t fourcc, std::uint8_t* p, std::int32_t r, std::int32_t g, std::int32_t b,
                     std::int32_t a);

/// Bytes per pixel and depth of an RGB FourCC; 0 when it is not one.
int rgb_bytes_per_pixel(std::uint32_t fourcc);
int rgb_depth(std::uint32_t fourcc);

} // namespace kesa::prores
