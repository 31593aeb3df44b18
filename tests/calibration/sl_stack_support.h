// Synthetic structured-light captures for the decoding tests and benchmarks:
// the frames a camera would see of a projector's sequence through a known
// projector-to-camera mapping, with noise, and a CPU decoding of a stack.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kesa/structured_light/structured_light.h"

namespace kesa::test {

/// The camera-to-projector mapping: camera pixel coordinates (pixel c spans
/// [c, c + 1)) to normalised projector coordinates, and back.
struct warp {
    double width = 128.0;
    double height = 128.0;
    double a = 1.0 / 108.0, b = 0.03 / 128.0, c = -10.0 / 108.0;
    double d = -0.02 / 128.0, e = 1.0 / 106.0, f = -12.0 / 106.0;

    void to_projector(double x, double y, double& u, double& v) const
    {
        u = a * x + b * y + c;
        v = d * x + e * y + f;
    }
    void to_camera(double u, double v, double& x, double& y) const
    {
        const double det = a * e - b * d;
        x = (e * (u - c) - b * (v - f)) / det;
        y = (-d * (u - c) + a * (v - f)) / det;
    }
};

/// Frames of one capture, RGB 8-bit, slice after slice (rows from the bottom).
struct stack_data {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    std::vector<std::uint8_t> rgb;

    std::uint8_t* frame(std::int32_t i) { return rgb.data() + static_cast<std::size_t>(i) * width * height * 3; }
    const std::uint8_t* frame(std::int32_t i) const
    {
        return rgb.data() + static_cast<std::size_t>(i) * width * height * 3;
    }
};

inline constexpr double lit = 220.0;
inline constexpr double dark = 30.0;

inline std::int32_t gray(std::int32_t code) { return code ^ (code >> 1); }

/// Renders `frames` functions of the projector position (each giving a light
/// level 0..1) through `w` into a stack, with uniform noise of +-`noise`.
template <class Level>
stack_data render_stack(const warp& w, std::int32_t frames, Level&& level, double noise, unsigned seed)
{
    stack_data s;
    s.width = static_cast<std::int32_t>(w.width);
    s.height = static_cast<std::int32_t>(w.height);
    s.depth = frames;
    s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3 * frames);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    for (std::int32_t i = 0; i < frames; ++i) {
        std::uint8_t* out = s.frame(i);
        for (std::int32_t r = 0; r < s.height; ++r) {
            for (std::int32_t c = 0; c < s.width; ++c) {
                double u = 0, v = 0;
                w.to_projector(c + 0.5, r + 0.5, u, v);
                const bool inside = u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0;
                const double l = inside ? level(i, u, v) : 0.0;
                for (int k = 0; k < 3; ++k) {
                    const double value = dark + (lit - dark) * l + jitter(rng);
                    *out++ = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
                }
            }
        }
    }
    return s;
}

/// The light level of frame `i` of a Gray-code sequence of `sl` at (u, v):
/// coded frames per axis (and their inverses in mode 2, the shift stripes
/// in mode 1), then, for mode 0, a dot frame of one spot per code cell, then
/// white and black.
inline double gray_code_level(const structured_light& sl, std::int32_t i, double u, double v, double dot_sigma)
{
    const std::int32_t bits = sl.code_->max_iteration_;
    const std::int32_t steps = sl.code_->resolution_;
    const std::int32_t shifts = sl.sl_pattern_mode == 1 ? sl.shift_count() : 0;
    const std::int32_t per_axis = sl.pattern_count();
    const std::int32_t white = sl.white_frame_index();
    if (i == white)
        return 1.0;
    if (i == white + 1)
        return 0.0;
    if (sl.sl_pattern_mode == 0 && i == white - 1) {
        const double cu = (std::floor(u * steps) + 0.5) / steps;
        const double cv = (std::floor(v * steps) + 0.5) / steps;
        const double du = (u - cu) * steps, dv = (v - cv) * steps;
        return std::exp(-(du * du + dv * dv) / (2 * dot_sigma * dot_sigma));
    }
    const bool second = i >= per_axis;
    const std::int32_t k = second ? i - per_axis : i;
    const double p = second ? v : u;
    const std::int32_t code = std::min(static_cast<std::int32_t>(p * steps), steps - 1);
    if (sl.sl_pattern_mode == 2) {
        const bool bit = (gray(code) >> (k / 2)) & 1;
        return (k % 2 == 0) == bit ? 1.0 : 0.0;
    }
    if (k < bits)
        return (gray(code) >> k) & 1 ? 1.0 : 0.0;
    // Shift stripe k - bits: lit around its own fraction of the code step.
    const double fraction = p * steps - std::floor(p * steps);
    const double offset = fraction - double(k - bits) / shifts;
    const double wrapped = offset - std::round(offset);
    return std::abs(wrapped) < 0.5 / shifts ? 1.0 : 0.0;
}

/// The decoding program's arithmetic on the CPU, pixel (c, r) of `s`.
inline void cpu_decode(const stack_data& s, const structured_light& sl, float t, std::int32_t c, std::int32_t r,
                       float out[3])
{
    const auto level = [&](std::int32_t i) {
        const std::uint8_t* p = s.frame(i) + (static_cast<std::size_t>(r) * s.width + c) * 3;
        return (p[0] / 255.0f + p[1] / 255.0f + p[2] / 255.0f) / 3.0f;
    };
    const std::int32_t bits = sl.code_ ? sl.code_->max_iteration_ : 0;
    const std::int32_t n = sl.sl_pattern_mode == 2 ? 4 * bits : 2 * bits;
    const std::int32_t h = n / 2;
    const std::int32_t mode = sl.sl_pattern_mode == 1 ? 1 : sl.sl_pattern_mode == 2 ? 2
                              : (sl.sl_pattern_mode == 5 || sl.sl_pattern_mode == 6) ? 3 : 0;
    std::uint32_t cx = 0, cy = 0;
    float z = 0.0f, m = 1.0f;
    if (mode >= 2) {
        for (std::int32_t i = 0; i < n; i += 2) {
            const float a = level(i), b = level(i + 1);
            if (mode == 2) {
                if ((i % h) > h / 2) {
                    if (t <= 0.0f)
                        m = std::min(m, std::abs(b - a));
                    else if (std::abs(b - a) < t)
                        z = 1.0f;
                }
                if (a > b)
                    (i < h ? cx : cy) |= 1u << ((i < h ? i : i - h) / 2);
            } else {
                z += std::abs(b - a) / float(n / 2);
                if (a > b)
                    cx |= 1u << (i / 2);
                if (t <= 0.0f)
                    m = z;
            }
        }
    } else {
        const std::int32_t w = sl.white_frame_index();
        const float high = level(w), low = level(w + 1);
        if (std::abs(high - low) < t) {
            z = 1.0f;
        } else {
            const float mid = 0.7f * high + 0.3f * low;
            for (std::int32_t i = 0; i < n; ++i) {
                std::int32_t frame = i;
                if (mode == 1 && i >= n / 2)
                    frame += (s.depth - n - 2) / 2;
                if (level(frame) > mid)
                    (i < h ? cx : cy) |= 1u << (i < h ? i : i - h);
            }
        }
    }
    for (std::uint32_t shift : {1u, 2u, 4u, 8u, 16u}) {
        cx ^= cx >> shift;
        cy ^= cy >> shift;
    }
    const float res = static_cast<float>(sl.code_resolution);
    out[0] = out[1] = 0.0f;
    if (!(mode < 3 && z == 1.0f)) {
        out[0] = (float(cx) + 0.5f) / res;
        out[1] = (float(cy) + 0.5f) / res;
    }
    out[2] = t <= 0.0f ? m : z;
}

} // namespace kesa::test
