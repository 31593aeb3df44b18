// CPU references of the compositing formulas for the shader tests: the HSL
// conversions, the blend snippets, colour correction, and the fixed-function
// blend of each blend function on an 8-bit framebuffer.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace kesa::test::ref {

using vec3 = std::array<double, 3>;
using vec4 = std::array<double, 4>;

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double frac(double v) { return v - std::floor(v); }

inline vec3 map3(const vec3& a, const std::function<double(double)>& f) { return {f(a[0]), f(a[1]), f(a[2])}; }
inline vec3 map3(const vec3& a, const vec3& b, const std::function<double(double, double)>& f)
{
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2])};
}

inline vec3 hue_2_rgb(double h)
{
    return {clamp01(std::abs(6 * h - 3) - 1), clamp01(2 - std::abs(6 * h - 2)), clamp01(2 - std::abs(6 * h - 4))};
}

inline vec3 hsl_2_rgb(const vec3& h)
{
    const vec3 c = hue_2_rgb(h[0] / 360);
    const double chroma = (1 - std::abs(2 * h[2] - 1)) * h[1];
    return map3(c, [&](double v) { return (v - 0.5) * chroma + h[2]; });
}

/// The colour-correction conversion (hue by the chroma-and-value form).
inline vec3 rgb_2_hsl(const vec3& c)
{
    const double v = std::max({c[0], c[1], c[2]});
    const double m = std::min({c[0], c[1], c[2]});
    const double l = (v + m) / 2;
    const double chroma = v - m;
    if (chroma == 0)
        return {0, 0, l};
    // D = (V - c) / C; D.rgb -= D.brg; D.rgb += (2, 4, 6); D.brg = step(V, c) * D.brg
    vec3 d = map3(c, [&](double x) { return (v - x) / chroma; });
    d = {d[0] - d[2], d[1] - d[0], d[2] - d[1]};
    d = {d[0] + 2, d[1] + 4, d[2] + 6};
    const auto step = [&](double x) { return x >= v ? 1.0 : 0.0; };
    d = {step(c[1]) * d[0], step(c[2]) * d[1], step(c[0]) * d[2]};
    const double hue = frac(std::max({d[0], d[1], d[2]}) / 6);
    return {hue * 360, chroma / (1 - std::abs(2 * l - 1)), l};
}

/// The blend snippets' conversion: saturation 2·d·L, grey below d = 0.01.
inline vec3 rgb_2_hsl_x(const vec3& c)
{
    const double m = std::min({c[0], c[1], c[2]});
    const double big = std::max({c[0], c[1], c[2]});
    const double d = big - m;
    const double l = (big + m) / 2;
    if (d < 0.01)
        return {0, 0, l};
    const vec3 dc = map3(c, [&](double x) { return ((big - x) / 6 + d / 2) / d; });
    double h = c[0] == big ? dc[2] - dc[1] : c[1] == big ? 1.0 / 3 + dc[0] - dc[2] : 2.0 / 3 + dc[1] - dc[0];
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    return {h * 360, 2 * d * l, l};
}

/// blend_func_custom of a value 10..25 (a = backdrop, b = layer); b otherwise.
inline vec3 blend_custom(int value, const vec3& a, const vec3& b)
{
    const vec3 x = rgb_2_hsl_x(a);
    const vec3 y = rgb_2_hsl_x(b);
    switch (value) {
    case 10:
        return map3(a, b, [](double p, double q) { return p < 0.5 ? 2 * p * q : 1 - 2 * (1 - p) * (1 - q); });
    case 11:
        return map3(a, b, [](double p, double q) {
            return q < 0.5 ? 2 * p * q + p * p * (1 - 2 * q) : 2 * p * (1 - q) + std::sqrt(p) * (2 * q - 1);
        });
    case 12:
        return map3(a, b, [](double p, double q) { return q < 0.5 ? 2 * p * q : 1 - 2 * (1 - p) * (1 - q); });
    case 13:
    case 14:
        return map3(a, b, [](double p, double q) { return p * q; });
    case 15:
        return hsl_2_rgb({y[0], y[1], x[2]});
    case 16:
        return map3(a, b, [](double p, double q) { return p / (1 - q); });
    case 17:
        return map3(a, b, [](double p, double q) { return 1 - (1 - p) / q; });
    case 18:
        return map3(a, b, [](double p, double q) { return p + q - 1; });
    case 19:
        return map3(a, b, [](double p, double q) { return p / q; });
    case 20:
        return map3(a, b, [](double p, double q) { return std::abs(p - q); });
    case 21:
        return map3(a, b, [](double p, double q) { return 1 - (1 - q) * (1 - p); });
    case 22:
        return map3(a, b, [](double p, double q) { return 0.5 - 2 * (q - 0.5) * (p - 0.5); });
    case 23:
        return hsl_2_rgb({y[0], x[1], x[2]});
    case 24:
        return hsl_2_rgb({x[0], y[1], x[2]});
    case 25:
        return hsl_2_rgb({x[0], x[1], y[2]});
    default:
        return b;
    }
}

/// The current colour `apply_blend_func` leaves for a value.
inline vec4 blend_vertex_color(int value, double opacity)
{
    const double o = opacity;
    switch (value) {
    case 5:
    case 6:
        return {o, o, o, 1};
    case 7:
    case 8:
    case 9:
    case 13:
        return {o, o, o, o};
    default:
        return {1, 1, 1, o};
    }
}

/// The framebuffer after blending `src` (the fragment's colour) over `dst`
/// with the blend state of a value; values that leave the state unchanged
/// blend with the plain mix the layer code restores after every draw.
inline vec4 fixed_function_blend(int value, const vec4& src, const vec4& dst)
{
    vec4 out{};
    for (int i = 0; i < 4; ++i) {
        const double s = clamp01(src[i]);
        const double d = dst[i];
        const double sa = clamp01(src[3]);
        double r = 0;
        switch (value) {
        case 0:
            r = s;
            break;
        case 2:
            r = s * sa + d;
            break;
        case 3:
            r = d - s * sa;
            break;
        case 4:
            r = s * sa - d;
            break;
        case 5:
            r = std::max(s, d);
            break;
        case 6:
            r = std::min(s, d);
            break;
        case 7:
            r = s + d * (1 - sa);
            break;
        case 8:
            r = s * d + d * (1 - sa);
            break;
        case 9:
            r = s + d * (1 - s);
            break;
        case 13:
            r = s + d;
            break;
        default: // 1, 10..12 and the unchanged ones
            r = s * sa + d * (1 - sa);
            break;
        }
        out[i] = clamp01(r);
    }
    return out;
}

/// The neutral colour-correction parameters and the function itself.
struct correction {
    std::array<double, 2> bc{0, 0};
    vec3 hsl{0, 1, 0};
    vec3 gamma{1, 1, 1};
    vec3 gain{1, 1, 1};
    vec3 invert{0, 0, 0};
    std::array<double, 2> input_levels{0, 1};
    std::array<double, 2> output_levels{0, 1};
    std::array<double, 2> shadows{0, 0};
    std::array<double, 2> midtones{0, 0};
    std::array<double, 2> highlights{0, 0};
    vec3 curves_options{0, 0, 1};
    /// The curves map as a function of (entry 0..255 as a real, component).
    std::function<double(double, int)> curve;
};

inline double cg_fmod(double x, double y) { return x - y * std::trunc(x / y); }

inline vec3 tone_tint(double hue)
{
    const vec3 a = hue_2_rgb(hue / 360);
    const vec3 b = hue_2_rgb(cg_fmod(hue + 180, 360) / 360);
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline vec3 color_correction(vec3 c, const correction& p)
{
    const bool clamp_on = p.curves_options[2] > 0.5;
    const auto clamp_hdr = [&](vec3 v) { return clamp_on ? map3(v, clamp01) : v; };
    if (std::abs(p.hsl[2]) > 0.001 || p.hsl[0] > 0.001 || p.hsl[1] < 0.99 || p.hsl[1] > 1.01) {
        vec3 h = rgb_2_hsl(c);
        h[0] = cg_fmod(h[0] + p.hsl[0], 360);
        h[1] *= p.hsl[1];
        h[2] *= 1 + p.hsl[2];
        if (clamp_on) {
            h[1] = clamp01(h[1]);
            h[2] = clamp01(h[2]);
        }
        c = hsl_2_rgb(h);
    }
    if (std::abs(p.bc[0]) > 0.001 || std::abs(p.bc[1]) > 0.001)
        c = map3(c, [&](double v) { return (v + p.bc[0] - 0.5) * std::max(p.bc[1] + 1, 0.0) + 0.5; });
    c = map3(c, p.gain, [](double v, double g) { return v * g; });
    if (p.curves_options[0] > 0.5) {
        c = clamp_hdr(c);
        for (int i = 0; i < 3; ++i)
            c[i] = p.curve(std::clamp(c[i] * 255, 0.0, 255.0), i);
        if (p.curves_options[1] > 3) {
            for (int i = 0; i < 3; ++i)
                c[i] = p.curve(std::clamp(c[i] * 255, 0.0, 255.0), 3);
        }
    }
    c = clamp_hdr(c);
    c = map3(c, p.invert, [](double v, double inv) { return inv > 0.5 ? 1 - v : v; });
    const double gray = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    const auto tone = [&](const std::array<double, 2>& range, double weight) {
        if (std::abs(range[1]) <= 0.001)
            return;
        const vec3 t = tone_tint(range[0]);
        for (int i = 0; i < 3; ++i)
            c[i] += t[i] * weight / 4;
        c = clamp_hdr(c);
    };
    tone(p.shadows, (std::cos(1.5708 * gray + 1.5708) + 1) * p.shadows[1]);
    tone(p.midtones, ((std::cos(-3.14159 + 6.2832 * gray) + 1) / 2) * p.midtones[1]);
    tone(p.highlights, (std::cos(1.5708 * gray + 3.14159) + 1) * p.highlights[1]);
    if (p.input_levels[0] > 0 || p.input_levels[1] < 1)
        c = map3(c, [&](double v) { return (v - p.input_levels[0]) / (p.input_levels[1] - p.input_levels[0]); });
    c = map3(c, p.gamma, [](double v, double g) { return g < 0.999 || g > 1.001 ? std::pow(std::max(v, 0.0), g) : v; });
    c = clamp_hdr(c);
    if (p.output_levels[0] > 0 || p.output_levels[1] < 1)
        c = map3(c, [&](double v) { return v * (p.output_levels[1] - p.output_levels[0]) + p.output_levels[0]; });
    return c;
}

} // namespace kesa::test::ref
