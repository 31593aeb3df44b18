// The GLSL 4.50 translations of the layer compositing programs, composed in
// the order of their Cg texts, and their registration: each Cg composition
// (straight, and the transform program of each blend snippet) finds its
// translation by its text. The fragment stage reads the fixed-function
// outputs (gl_TexCoord[0], gl_Color) and WPOS as gl_FragCoord; Cg's fmod
// truncates (unlike GLSL's mod), so the translation keeps that.
#include "kesa/gl/compositing_shaders.h"

#include "kesa/gl/cg/cg_translation.h"

#include <cmath>

namespace kesa::gl {

namespace glsl {

namespace {

// Shared by the pieces that may be composed together; defined once.
const std::string cg_compat = R"glsl(
#ifndef KESA_CG_COMPAT
#define KESA_CG_COMPAT
float cg_fmod(float x, float y) { return x - y * trunc(x / y); }
vec4 tex_rect(sampler2DRect s, vec2 t) { return texture(s, t); }
// The hue and HSL-to-RGB conversions both function sources define.
vec3 hue_to_rgb(float h)
{
    return clamp(vec3(abs(h * 6.0 - 3.0) - 1.0, 2.0 - abs(h * 6.0 - 2.0), 2.0 - abs(h * 6.0 - 4.0)), 0.0, 1.0);
}
vec3 hsl_to_rgb(vec3 h)
{
    vec3 c = hue_to_rgb(h.x / 360.0);
    float chroma = (1.0 - abs(2.0 * h.z - 1.0)) * h.y;
    return (c - 0.5) * chroma + h.z;
}
#endif
)glsl";

} // namespace

const std::string color_correction_source = cg_compat + R"glsl(
// Switches of the steps (see cg_switch): all on unless the program is
// compiled for values that leave some of them out.
#ifndef KESA_CC_HSL
#define KESA_CC_HSL true
#endif
#ifndef KESA_CC_BC
#define KESA_CC_BC true
#endif
#ifndef KESA_CC_GAIN
#define KESA_CC_GAIN true
#endif
#ifndef KESA_CC_CURVES
#define KESA_CC_CURVES true
#endif
#ifndef KESA_CC_MASTER_CURVE
#define KESA_CC_MASTER_CURVE true
#endif
#ifndef KESA_CC_SHADOWS
#define KESA_CC_SHADOWS true
#endif
#ifndef KESA_CC_MIDTONES
#define KESA_CC_MIDTONES true
#endif
#ifndef KESA_CC_HIGHLIGHTS
#define KESA_CC_HIGHLIGHTS true
#endif
#ifndef KESA_CC_GAMMA
#define KESA_CC_GAMMA true
#endif
#ifndef KESA_CC_INVERT
#define KESA_CC_INVERT true
#endif
#ifndef KESA_CC_INPUT_LEVELS
#define KESA_CC_INPUT_LEVELS true
#endif
#ifndef KESA_CC_OUTPUT_LEVELS
#define KESA_CC_OUTPUT_LEVELS true
#endif

vec3 hue_2_rgb(float h) { return hue_to_rgb(h); }

float rgbcv_2_hue(vec3 rgb, float c, float v)
{
    vec3 d = (v - rgb) / c;
    d.rgb -= d.brg;
    d.rgb += vec3(2.0, 4.0, 6.0);
    d.brg = step(vec3(v), rgb) * d.brg;
    return fract(max(d.r, max(d.g, d.b)) / 6.0);
}

vec3 hsl_2_rgb(vec3 h) { return hsl_to_rgb(h); }

vec3 rgb_2_hsl(vec3 c)
{
    float v = max(c.r, max(c.g, c.b));
    float m = min(c.r, min(c.g, c.b));
    float l = (v + m) * 0.5;
    float chroma = v - m;
    vec3 hsl = vec3(0.0, 0.0, l);
    if (chroma != 0.0) {
        hsl.y = chroma / (1.0 - abs(2.0 * l - 1.0));
        hsl.x = rgbcv_2_hue(c, chroma, v) * 360.0;
    }
    return hsl;
}

vec3 clamp_hdr(vec3 c, bool on) { return on ? clamp(c, 0.0, 1.0) : c; }

vec3 tone_tint(float hue) { return hue_2_rgb(hue / 360.0) - hue_2_rgb(cg_fmod(hue + 180.0, 360.0) / 360.0); }

vec3 color_correction(vec3 color, vec2 bc, vec3 hsl, vec3 gamma, vec3 gain, vec3 invert, vec2 input_levels,
                      vec2 output_levels, vec2 shadows, vec2 midtones, vec2 highlights, sampler2DRect curves_color_map,
                      vec3 curves_color_map_options)
{
    bool clamp_on = curves_color_map_options.z > 0.5;
    if (KESA_CC_HSL && (abs(hsl.z) > 0.001 || hsl.x > 0.001 || hsl.y < 0.99 || hsl.y > 1.01)) {
        vec3 h = rgb_2_hsl(color);
        h.x = cg_fmod(h.x + hsl.x, 360.0);
        h.y *= hsl.y;
        h.z *= 1.0 + hsl.z;
        if (clamp_on)
            h.yz = clamp(h.yz, 0.0, 1.0);
        color = hsl_2_rgb(h);
    }
    if (KESA_CC_BC && (abs(bc.x) > 0.001 || abs(bc.y) > 0.001)) {
        color += bc.x;
        color = (color - 0.5) * max(bc.y + 1.0, 0.0) + 0.5;
    }
    if (KESA_CC_GAIN)
        color *= gain;
    if (KESA_CC_CURVES && curves_color_map_options.x > 0.5) {
        color = clamp_hdr(color, clamp_on);
        vec3 x = clamp(color * 255.0 + 0.5, 0.0, 255.0);
        color = vec3(tex_rect(curves_color_map, vec2(x.r, 0.5)).x, tex_rect(curves_color_map, vec2(x.g, 0.5)).y,
                     tex_rect(curves_color_map, vec2(x.b, 0.5)).z);
        if (KESA_CC_MASTER_CURVE && curves_color_map_options.y > 3.0) {
            x = clamp(color * 255.0 + 0.5, 0.0, 255.0);
            color = vec3(tex_rect(curves_color_map, vec2(x.r, 0.5)).w, tex_rect(curves_color_map, vec2(x.g, 0.5)).w,
                         tex_rect(curves_color_map, vec2(x.b, 0.5)).w);
        }
    }
    color = clamp_hdr(color, clamp_on);
    if (KESA_CC_INVERT)
        color = mix(color, 1.0 - color, greaterThan(invert, vec3(0.5)));
    float gray = dot(color, vec3(0.3, 0.59, 0.11));
    if (KESA_CC_SHADOWS && abs(shadows.y) > 0.001) {
        color += tone_tint(shadows.x) * (cos(1.5708 * gray + 1.5708) + 1.0) * shadows.y / 4.0;
        color = clamp_hdr(color, clamp_on);
    }
    if (KESA_CC_MIDTONES && abs(midtones.y) > 0.001) {
        float weight = ((cos(-3.14159 + 6.2832 * gray) + 1.0) / 2.0) * midtones.y;
        color += tone_tint(midtones.x) * weight / 4.0;
        color = clamp_hdr(color, clamp_on);
    }
    if (KESA_CC_HIGHLIGHTS && abs(highlights.y) > 0.001) {
        float weight = (cos(1.5708 * gray + 3.14159) + 1.0) * highlights.y;
        color += tone_tint(highlights.x) * weight / 4.0;
        color = clamp_hdr(color, clamp_on);
    }
    if (KESA_CC_INPUT_LEVELS && (input_levels.x > 0.0 || input_levels.y < 1.0))
        color = (color - input_levels.x) / (input_levels.y - input_levels.x);
    bvec3 gamma_on = bvec3(uvec3(lessThan(gamma, vec3(0.999))) | uvec3(greaterThan(gamma, vec3(1.001))));
    // A channel below the input black level would make pow undefined (NaN
    // in a float target): it stays at 0 instead.
    if (KESA_CC_GAMMA)
        color = mix(color, pow(max(color, 0.0), gamma), gamma_on);
    // Every other step since the last clamp ends with one of its own.
    if (KESA_CC_INVERT || KESA_CC_INPUT_LEVELS || KESA_CC_GAMMA)
        color = clamp_hdr(color, clamp_on);
    if (KESA_CC_OUTPUT_LEVELS && (output_levels.x > 0.0 || output_levels.y < 1.0))
        color = color * (output_levels.y - output_levels.x) + output_levels.x;
    return color;
}
)glsl";

const std::string simple_color_correction_source = R"glsl(
vec3 color_correction(vec3 c, vec3 correction_parameters)
{
    return pow(c, vec3(correction_parameters.z)) * correction_parameters.y + correction_parameters.x;
}

float color_correction(float v, vec3 correction_parameters)
{
    v = v * correction_parameters.y;
    v = v > 0.5 ? 1.0 - 0.5 * pow(2.0 * (1.0 - v), correction_parameters.x)
                : 0.5 * pow(2.0 * v, correction_parameters.x);
    return pow(v, correction_parameters.z);
}
)glsl";

std::string glsl_library(const std::string& piece) { return "#version 450 compatibility\n" + piece; }

const std::string transform_header_source = cg_compat + R"glsl(
vec3 hue_2_rgb_x(float h) { return hue_to_rgb(h); }

vec3 hsl_2_rgb_x(vec3 h) { return hsl_to_rgb(h); }

vec3 rgb_2_hsl_x(vec3 c)
{
    float m = min(c.r, min(c.g, c.b));
    float M = max(c.r, max(c.g, c.b));
    float d = M - m;
    float l = (M + m) / 2.0;
    if (d < 0.01)
        return vec3(0.0, 0.0, l);
    float s = 2.0 * d * l;
    vec3 dc = ((M - c) / 6.0 + d / 2.0) / d;
    float h = 0.0;
    if (c.r == M)
        h = dc.b - dc.g;
    else if (c.g == M)
        h = 1.0 / 3.0 + dc.r - dc.b;
    else if (c.b == M)
        h = 2.0 / 3.0 + dc.g - dc.r;
    if (h < 0.0)
        h += 1.0;
    if (h > 1.0)
        h -= 1.0;
    return vec3(h * 360.0, s, l);
}

vec3 hsv_2_rgb(vec3 hsv)
{
    float h = hsv.x;
    float s = hsv.y;
    float v = hsv.z;
    if (s < 0.001)
        return vec3(v);
    if (floor(h + 0.5) >= 360.0)
        h = 0.0;
    h = h / 60.0;
    float i = floor(h);
    float f = h - i;
    float p = v * (1.0 - s);
    float q = v * (1.0 - s * f);
    float t = v * (1.0 - s * (1.0 - f));
    if (i < 1.0)
        return vec3(v, t, p);
    if (i < 2.0)
        return vec3(q, v, p);
    if (i < 3.0)
        return vec3(p, v, t);
    if (i < 4.0)
        return vec3(p, q, v);
    if (i < 5.0)
        return vec3(t, p, v);
    return vec3(v, p, q);
}

vec3 rgb_2_hsv(vec3 c)
{
    float M = max(c.r, max(c.g, c.b));
    float m = min(c.r, min(c.g, c.b));
    float s = M > 0.001 ? (M - m) / M : 0.0;
    if (s < 0.001)
        return vec3(-1.0, s, M);
    float d = M - m;
    float M8 = floor(M * 255.0 + 0.5);
    float h;
    if (floor(c.r * 255.0 + 0.5) == M8)
        h = (c.g - c.b) / d;
    else if (floor(c.g * 255.0 + 0.5) == M8)
        h = 2.0 + (c.b - c.r) / d;
    else
        h = 4.0 + (c.r - c.g) / d;
    h = h * 60.0;
    if (h < 0.0)
        h += 360.0;
    return vec3(h, s, M);
}
)glsl";

namespace {

#define KESA_BLEND_SNIPPET(body) "\nvec3 blend_func_custom(vec3 a, vec3 b) { " body " }\n"
#define KESA_HSL_SNIPPET(h, s, l)                                                                                      \
    KESA_BLEND_SNIPPET("vec3 x = rgb_2_hsl_x(a); vec3 y = rgb_2_hsl_x(b); return hsl_2_rgb_x(vec3(" h ", " s ", " l    \
                       "));")

const std::string plain_snippet = KESA_BLEND_SNIPPET("return b;");

// Cg's per-channel `c ? x : y` is mix(y, x, c) here.
const std::array<std::string, 16> custom_snippets = {
    KESA_BLEND_SNIPPET("return mix(1.0 - 2.0 * (1.0 - a) * (1.0 - b), 2.0 * a * b, lessThan(a, vec3(0.5)));"),
    KESA_BLEND_SNIPPET("return mix(2.0 * a * (1.0 - b) + sqrt(a) * (2.0 * b - 1.0), 2.0 * a * b + a * a * (1.0 - "
                       "2.0 * b), lessThan(b, vec3(0.5)));"),
    KESA_BLEND_SNIPPET("return mix(1.0 - 2.0 * (1.0 - a) * (1.0 - b), 2.0 * a * b, lessThan(b, vec3(0.5)));"),
    KESA_BLEND_SNIPPET("return a * b;"),
    KESA_BLEND_SNIPPET("return a * b;"),
    KESA_HSL_SNIPPET("y.x", "y.y", "x.z"),
    KESA_BLEND_SNIPPET("return a / (1.0 - b);"),
    KESA_BLEND_SNIPPET("return 1.0 - (1.0 - a) / b;"),
    KESA_BLEND_SNIPPET("return a + b - 1.0;"),
    KESA_BLEND_SNIPPET("return a / b;"),
    KESA_BLEND_SNIPPET("return abs(a - b);"),
    KESA_BLEND_SNIPPET("return 1.0 - (1.0 - b) * (1.0 - a);"),
    KESA_BLEND_SNIPPET("return 0.5 - 2.0 * (b - 0.5) * (a - 0.5);"),
    KESA_HSL_SNIPPET("y.x", "x.y", "x.z"),
    KESA_HSL_SNIPPET("x.x", "y.y", "x.z"),
    KESA_HSL_SNIPPET("x.x", "x.y", "y.z"),
};

#undef KESA_HSL_SNIPPET
#undef KESA_BLEND_SNIPPET

const std::string transform_uniforms = R"glsl(
uniform sampler2DRect texture;
uniform sampler2DRect alpha_texture;
uniform vec4 texture_size;
uniform vec2 alpha_texture_size;
uniform vec4 crop_params;
uniform vec4 crop_params_2;
uniform sampler2DRect texture_back;
uniform vec3 texture_back_params;
uniform vec4 alpha_bcg_params;
uniform vec4 alpha_options;
uniform vec2 bc;
uniform vec3 hsl;
uniform vec3 gamma;
uniform vec3 gain;
uniform vec3 invert;
uniform vec2 input_levels;
uniform vec2 output_levels;
uniform vec2 shadows;
uniform vec2 midtones;
uniform vec2 highlights;
uniform sampler2DRect curves_color_map;
uniform vec3 curves_color_map_options;
layout(location = 0) out vec4 frag_color;
)glsl";

const std::string transform_fp_source = transform_uniforms + R"glsl(
#ifndef KESA_TR_DOWNSCALE
#define KESA_TR_DOWNSCALE true
#endif
#ifndef KESA_TR_STRETCH
#define KESA_TR_STRETCH true
#endif
#ifndef KESA_TR_CUT
#define KESA_TR_CUT true
#endif
#ifndef KESA_TR_BACKDROP
#define KESA_TR_BACKDROP true
#endif
#ifndef KESA_TR_MATTE
#define KESA_TR_MATTE true
#endif
#ifndef KESA_TR_MATTE_TEXTURE
#define KESA_TR_MATTE_TEXTURE true
#endif
#ifndef KESA_TR_SOFT
#define KESA_TR_SOFT true
#endif

vec4 sample_layer(vec2 t, vec2 f)
{
    if (!KESA_TR_DOWNSCALE || (f.x <= 1.0 && f.y <= 1.0))
        return tex_rect(texture, t);
    vec4 sum = vec4(0.0);
    for (float j = 0.0; j < f.y; j += 1.0) {
        for (float i = 0.0; i < f.x; i += 1.0)
            sum += clamp(f.x - i, 0.0, 1.0) * clamp(f.y - j, 0.0, 1.0) * tex_rect(texture, t + vec2(i, j));
    }
    return sum * (1.0 / (f.x * f.y));
}

void main()
{
    vec2 tex_coord_0 = gl_TexCoord[0].xy;
    vec2 m = tex_coord_0 / texture_size.xy;
    vec2 f = texture_size.zw;
    vec4 sampled = vec4(0.0);
    float soft = crop_params_2.w;
    float left = crop_params.x;
    float right = crop_params.y;
    float top = crop_params.z;
    float bottom = crop_params.w;
    vec2 edge = vec2(0.0);
    // The layer is sampled before the crop test, whose outcome differs
    // between pixels: a software rasteriser samples far more slowly under
    // such a mask than for all pixels at once.
    if (KESA_TR_STRETCH && crop_params_2.z > 0.5) {
        vec2 n = tex_coord_0 / texture_size.xy;
        n.x = n.x * (right - left) + left;
        n.y = n.y * (top - bottom) + bottom;
        edge = min(abs(vec2(right, bottom) - n), abs(vec2(left, top) - n));
        n -= crop_params_2.xy;
        vec2 t = n * texture_size.xy;
        vec4 inside = sample_layer(t, f);
        if (t.x >= 0.0 && t.x < texture_size.x && t.y >= 0.0 && t.y < texture_size.y) {
            sampled = inside;
            edge /= vec2(right - left, top - bottom);
        }
    } else if (KESA_TR_CUT) {
        vec2 t = tex_coord_0 + crop_params_2.xy * texture_size.xy;
        vec2 n = t / texture_size.xy;
        vec4 inside = sample_layer(t, f);
        bool in_crop = all(bvec4(greaterThan(n, vec2(left, bottom)), lessThan(n, vec2(right, top))));
        // A select, not a branch: no mask for the rasteriser to carry.
        sampled = in_crop ? inside : vec4(0.0);
        if (KESA_TR_SOFT)
            edge = in_crop ? min(abs(vec2(right, bottom) - n), abs(vec2(left, top) - n)) : vec2(0.0);
    }
    vec3 rgb = color_correction(sampled.rgb, bc, hsl, gamma, gain, invert, input_levels, output_levels, shadows,
                                midtones, highlights, curves_color_map, curves_color_map_options);
    float alpha = sampled.a;
    if (KESA_TR_BACKDROP) {
        // The backdrop texel under the pixel, fetched rather than filtered:
        // filtering at a pixel centre gives the same texel for several times
        // the work. Clamped to the edge as a filtered read would be.
        ivec2 back_texel = min(ivec2(gl_FragCoord.xy), textureSize(texture_back) - 1);
        vec3 blended = blend_func_custom(texelFetch(texture_back, back_texel).rgb, rgb);
        rgb = texture_back_params.x > 0.0 ? blended : rgb;
    }
    if (KESA_TR_MATTE && alpha_options.x < 0.5) {
        vec4 s = KESA_TR_MATTE_TEXTURE && alpha_options.w > 0.5 ? tex_rect(alpha_texture, m * alpha_texture_size) : sampled;
        alpha = alpha_options.y > 0.5 ? 0.333 * (s.r + s.g + s.b) : s.a;
        alpha = pow(alpha * alpha_bcg_params.y, alpha_bcg_params.z) + alpha_bcg_params.x;
        if (alpha_bcg_params.w >= 0.5)
            alpha = 1.0 - alpha;
        if (alpha_options.z > 0.5) {
            rgb = vec3(alpha);
            alpha = 1.0;
        }
    }
    if (KESA_TR_SOFT && soft > 0.0) {
        if (edge.x < soft)
            alpha *= edge.x / soft;
        if (edge.y < soft)
            alpha *= edge.y / soft;
    }
    frag_color = gl_Color * vec4(rgb, alpha);
}
)glsl";

const std::string straight_fp_source = transform_uniforms + R"glsl(
void main() { frag_color = gl_Color * tex_rect(texture, gl_TexCoord[0].xy); }
)glsl";

} // namespace
} // namespace glsl

namespace {

const std::string& plain_or_custom(const std::string& plain, const std::array<std::string, 16>& custom,
                                   std::int32_t value)
{
    return is_custom_blend_func(value) ? custom[static_cast<std::size_t>(value - first_custom_blend_func)] : plain;
}

/// The first value of each transform program, by program index.
std::int32_t program_value(std::int32_t index)
{
    if (index == 0)
        return 0;
    return first_custom_blend_func + index - 1 + (index >= transform_program_index(15) ? 1 : 0);
}

std::vector<cg_parameter_decl> transform_parameters()
{
    using d = cg_parameter_decl;
    const cg::variability u = cg::variability_uniform;
    return {
        d{"IN", cg::type_struct, cg::variability_varying},
        d{"texture", cg::type_sampler_rect, u},
        d{"alpha_texture", cg::type_sampler_rect, u},
        d{"texture_size", cg::type_float4, u},
        d{"alpha_texture_size", cg::type_float2, u},
        d{"crop_params", cg::type_float4, u},
        d{"crop_params_2", cg::type_float4, u},
        d{"texture_back", cg::type_sampler_rect, u},
        d{"texture_back_params", cg::type_float3, u},
        d{"alpha_bcg_params", cg::type_float4, u},
        d{"alpha_options", cg::type_float4, u},
        d{"bc", cg::type_float2, u},
        d{"hsl", cg::type_float3, u},
        d{"gamma", cg::type_float3, u},
        d{"gain", cg::type_float3, u},
        d{"invert", cg::type_float3, u},
        d{"input_levels", cg::type_float2, u},
        d{"output_levels", cg::type_float2, u},
        d{"shadows", cg::type_float2, u},
        d{"midtones", cg::type_float2, u},
        d{"highlights", cg::type_float2, u},
        d{"curves_color_map", cg::type_sampler_rect, u},
        d{"curves_color_map_options", cg::type_float3, u},
    };
}

/// Each switch answers whether the part it guards can change the result for
/// the values set, with the very tests the GLSL text makes (same float
/// comparisons), so a program compiled without a part draws what the whole
/// program draws.
std::vector<cg_switch> transform_switches()
{
    using v = const cg_values&;
    return {
        {"KESA_CC_HSL",
         [](v p) {
             return std::fabs(p.get("hsl", 2)) > 0.001f || p.get("hsl", 0) > 0.001f || p.get("hsl", 1) < 0.99f ||
                    p.get("hsl", 1) > 1.01f;
         }},
        {"KESA_CC_BC", [](v p) { return std::fabs(p.get("bc", 0)) > 0.001f || std::fabs(p.get("bc", 1)) > 0.001f; }},
        {"KESA_CC_GAIN",
         [](v p) { return p.get("gain", 0) != 1.0f || p.get("gain", 1) != 1.0f || p.get("gain", 2) != 1.0f; }},
        {"KESA_CC_CURVES", [](v p) { return p.get("curves_color_map_options", 0) > 0.5f; }},
        {"KESA_CC_MASTER_CURVE", [](v p) { return p.get("curves_color_map_options", 1) > 3.0f; }},
        {"KESA_CC_SHADOWS", [](v p) { return std::fabs(p.get("shadows", 1)) > 0.001f; }},
        {"KESA_CC_MIDTONES", [](v p) { return std::fabs(p.get("midtones", 1)) > 0.001f; }},
        {"KESA_CC_HIGHLIGHTS", [](v p) { return std::fabs(p.get("highlights", 1)) > 0.001f; }},
        {"KESA_CC_GAMMA",
         [](v p) {
             for (int i = 0; i < 3; ++i) {
                 const float g = p.get("gamma", i);
                 if (g < 0.999f || g > 1.001f)
                     return true;
             }
             return false;
         }},
        {"KESA_CC_INVERT",
         [](v p) { return p.get("invert", 0) > 0.5f || p.get("invert", 1) > 0.5f || p.get("invert", 2) > 0.5f; }},
        {"KESA_CC_INPUT_LEVELS", [](v p) { return p.get("input_levels", 0) > 0.0f || p.get("input_levels", 1) < 1.0f; }},
        {"KESA_CC_OUTPUT_LEVELS",
         [](v p) { return p.get("output_levels", 0) > 0.0f || p.get("output_levels", 1) < 1.0f; }},
        {"KESA_TR_DOWNSCALE",
         [](v p) { return !(p.get("texture_size", 2) <= 1.0f && p.get("texture_size", 3) <= 1.0f); }},
        {"KESA_TR_STRETCH", [](v p) { return p.get("crop_params_2", 2) > 0.5f; }},
        {"KESA_TR_CUT", [](v p) { return !(p.get("crop_params_2", 2) > 0.5f); }},
        {"KESA_TR_BACKDROP", [](v p) { return p.get("texture_back_params", 0) > 0.0f; }},
        {"KESA_TR_MATTE", [](v p) { return p.get("alpha_options", 0) < 0.5f; }},
        {"KESA_TR_MATTE_TEXTURE", [](v p) { return p.get("alpha_options", 3) > 0.5f; }},
        {"KESA_TR_SOFT", [](v p) { return p.get("crop_params_2", 3) > 0.0f; }},
    };
}

cg_translation make_straight()
{
    return {"", straight_program_source(), "straight_fp",
            glsl::glsl_library(glsl::transform_header_source + glsl::straight_fp_source), transform_parameters()};
}

template <std::int32_t Index>
cg_translation make_transform()
{
    const std::int32_t value = program_value(Index);
    const std::string& snippet = plain_or_custom(glsl::plain_snippet, glsl::custom_snippets, value);
    return {"", transform_program_source(value), "transform_fp",
            glsl::glsl_library(glsl::color_correction_source + glsl::transform_header_source + snippet +
                               glsl::transform_fp_source),
            transform_parameters(), transform_switches()};
}

template <std::int32_t... Index>
struct transform_registrars {
    cg_translation_registrar registrars[sizeof...(Index)] = {cg_translation_registrar(make_transform<Index>)...};
};

const cg_translation_registrar straight_registrar(make_straight);
const transform_registrars<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15> transform_registrar;

} // namespace

const std::string& blend_func_snippet(std::int32_t value)
{
    return plain_or_custom(blend_func_plain_snippet, blend_func_custom_snippets, value);
}

const std::string& straight_program_source()
{
    static const std::string text = transform_header_source + straight_fp_source;
    return text;
}

const std::string& transform_program_source(std::int32_t value)
{
    static const std::array<std::string, transform_program_count> texts = [] {
        std::array<std::string, transform_program_count> out;
        for (std::int32_t i = 0; i < transform_program_count; ++i)
            out[static_cast<std::size_t>(i)] = color_correction_source + transform_header_source +
                                               blend_func_snippet(program_value(i)) + transform_fp_source;
        return out;
    }();
    return texts[static_cast<std::size_t>(transform_program_index(value))];
}

} // namespace kesa::gl
