// The GLSL 4.50 translations of the generator and effect programs, registered
// under their Cg texts and entries. Fragment stages read the fixed-function
// outputs (gl_TexCoord[n], gl_Color); the projection vertex program reads the
// conventional attributes and writes gl_TexCoord[0..2] (TEXCOORD0..2) and the
// front colour, so that either stage runs with the other or alone.
#include "kesa/gl/effect_shaders.h"

#include "kesa/gl/cg/cg_translation.h"

namespace kesa::gl {

namespace {

constexpr const char* version = "#version 450 compatibility\n";
constexpr const char* fragment_output = "layout(location = 0) out vec4 color_out;\n";

const std::string smpte_bars_glsl = std::string(version) + fragment_output + R"glsl(
vec3 smpte_bars(vec2 tex_coord, float color_scale)
{
    vec3 black = vec3(0.04);
    vec3 blackish = vec3(0.08);
    vec3 super_black = vec3(0.0);
    vec3 super_white = vec3(1.0);
    float level = color_scale * (1.0 - 0.04) + 0.04;
    vec3 red = vec3(level, 0.0, 0.0);
    vec3 green = vec3(0.0, level, 0.0);
    vec3 blue = vec3(0.0, 0.0, level);
    vec3 white = red + green + blue;
    vec3 yellow = red + green;
    vec3 cyan = green + blue;
    vec3 magenta = red + blue;
    float x = tex_coord.x;
    float y = tex_coord.y;
    float s = 1.0 / 7.0;
    if (y > 0.25) {
        if (x < s) return white;
        if (x < 2.0 * s) return yellow;
        if (x < 3.0 * s) return cyan;
        if (x < 4.0 * s) return green;
        if (x < 5.0 * s) return magenta;
        if (x < 6.0 * s) return red;
        return blue;
    }
    if (y > 0.1875) {
        if (x < s) return blue;
        if (x < 2.0 * s) return black;
        if (x < 3.0 * s) return magenta;
        if (x < 4.0 * s) return black;
        if (x < 5.0 * s) return cyan;
        if (x < 6.0 * s) return black;
        return white;
    }
    if (x < 0.535) {
        if (x < 0.535 / 3.0) return vec3(0.0, 0.13, 0.3);
        if (x < 2.0 * 0.535 / 3.0) return super_white;
        return vec3(0.2, 0.0, 0.4);
    }
    if (x < 1.0 - 2.0 * s) return black;
    if (x < 1.0 - 2.0 * s + s / 3.0) return super_black;
    if (x < 1.0 - 2.0 * s + 2.0 * s / 3.0) return black;
    if (x < 1.0 - s) return blackish;
    return black;
}
#ifdef fp_smpte_bars_75
void main() { color_out = vec4(smpte_bars(gl_TexCoord[0].xy, 0.75), 1.0); }
#else
void main() { color_out = vec4(smpte_bars(gl_TexCoord[0].xy, 1.0), 1.0); }
#endif
)glsl";

const std::string solid_color_glsl = std::string(version) + fragment_output + R"glsl(
uniform vec4 output_color;
void main() { color_out = output_color; }
)glsl";

const std::string rectangular_gradient_glsl = std::string(version) + fragment_output + R"glsl(
uniform vec4 s_col;
uniform vec4 f_col;
uniform vec2 projection_vector;
uniform float projection_center;
void main()
{
    float d = dot(projection_vector, gl_TexCoord[0].xy) - projection_center;
    float k = clamp(0.5 + d, 0.0, 1.0);
    color_out = k * f_col + (1.0 - k) * s_col;
}
)glsl";

const std::string circular_gradient_glsl = std::string(version) + fragment_output + R"glsl(
uniform vec2 center_pos;
uniform vec4 start_color;
uniform vec4 final_color;
uniform vec2 radius;
uniform float offset;
uniform float scale;
void main()
{
    float d = length((gl_TexCoord[0].xy - center_pos) / radius);
    float t = clamp((d - offset) * scale, 0.0, 1.0);
    float k = t * t;
    color_out = k * final_color + (1.0 - k) * start_color;
}
)glsl";

// The Cg output is a float3 colour; alpha is written as 1.
const std::string delay_glsl = std::string(version) + fragment_output + R"glsl(
uniform sampler2DRect texture_1;
uniform sampler2DRect texture_2;
void main()
{
    vec3 d = abs(textureProj(texture_1, vec3(gl_TexCoord[0].xy, 1.0)).rgb -
                 textureProj(texture_2, vec3(gl_TexCoord[0].xy, 1.0)).rgb);
    color_out = vec4(vec3((d.r + d.g + d.b) * 0.3333), 1.0);
}
)glsl";

const std::string projector_homography_glsl = std::string(version) + fragment_output + R"glsl(
uniform sampler2DRect video_texture;
uniform vec2 video_tex_ratio;
uniform float soft_edge;
uniform mat3 homography_inverse;
void main()
{
    vec3 p = homography_inverse * vec3(gl_TexCoord[0].xy, 1.0);
    vec2 v = p.xy / (p.z + 1e-28) * video_tex_ratio;
    vec4 color = textureProj(video_texture, vec3(v, 1.0));
    float d = min(min(v.x, v.y), min(video_tex_ratio.x - v.x, video_tex_ratio.y - v.y));
    if (d < soft_edge)
        color *= d / soft_edge;
    if (v.x < 0.0 || v.y < 0.0 || v.x > video_tex_ratio.x || v.y > video_tex_ratio.y)
        color = vec4(0.0);
    color_out = color;
}
)glsl";

const std::string pellion_common_glsl = std::string(version) + R"glsl(
const float pi = 3.14159265;
const float shadow_depth_factor = 100.0;
vec2 spherical_uv(vec3 p)
{
    vec3 v = normalize(p);
    return vec2(atan(v.z, v.x) / (2.0 * pi) + 0.5, asin(v.y) / pi + 0.5);
}
vec2 cylindrical_uv(vec3 p)
{
    vec3 v = normalize(p);
    return vec2(atan(v.z, v.x) / (2.0 * pi) + 0.5, p.y + 0.5);
}
)glsl";

const std::string swap_tex_pos_glsl = pellion_common_glsl + R"glsl(
uniform mat4 modelviewproj;
uniform mat4 modelview_it;
uniform mat4 texture_matrix;
uniform vec2 tex_ratio;
uniform vec4 params;
uniform vec4 coverage_quad;
out vec4 gl_TexCoord[3];
void main()
{
    vec4 position = vec4(gl_Vertex.xyz, 1.0);
    vec4 projection = modelviewproj * position;
    projection /= projection.w;
    vec4 normal = modelview_it * vec4(gl_Normal, 0.0);
    gl_TexCoord[2] = params.z > 0.5 ? -normal : normal;
    gl_FrontColor = gl_Color;
    gl_TexCoord[1] = position;
    gl_TexCoord[0] = vec4(0.0);
    float depth = 0.0;
    float mode = params.x;
    float d = params.w;
    if (mode <= 1.5) {
        projection.xy = projection.xy * 0.5 + 0.5;
    } else if (mode <= 2.5) {
        projection.xy = spherical_uv(projection.xyz);
    } else if (mode <= 3.5) {
        projection.xy = cylindrical_uv(projection.xyz);
    } else if (mode <= 5.5) {
        projection.xy = vec2(0.5);
    } else {
        projection.xy = projection.xy * 0.5 + 0.5;
        if (projection.x < -d || projection.x > 1.0 + d || projection.y < -d || projection.y > 1.0 + d ||
            projection.z < -1.0 - d || projection.z > d) {
            gl_Position = vec4(0.0, 0.0, 1000000.0, 1.0);
            gl_TexCoord[1] = vec4(1000000.0);
            return;
        }
        gl_TexCoord[0].z = projection.z;
        depth = projection.z;
    }
    gl_TexCoord[0].xy = projection.xy * tex_ratio;
    vec2 xy = (texture_matrix * vec4(gl_MultiTexCoord0.xy, 1.0, 1.0)).xy / tex_ratio;
    xy = (xy - coverage_quad.xy) / coverage_quad.zw;
    gl_Position = vec4(xy * 2.0 - 1.0, depth, 1.0);
}
)glsl";

const std::string pellion_fragment_common_glsl = pellion_common_glsl + fragment_output + R"glsl(
in vec4 gl_TexCoord[3];
uniform sampler2DRect texture;
uniform vec2 tex_ratio;
vec4 facing(mat4 modelview, vec4 position_3D, vec4 normal, vec4 color, float soft_edge)
{
    vec4 q = modelview * position_3D;
    vec3 e = normalize(-q.xyz / q.w);
    float f = dot(e, normalize(normal.xyz));
    if (f < 0.0)
        color = vec4(0.0);
    if (soft_edge > 0.0)
        color.a *= mix(1.0, f, soft_edge);
    return color;
}
)glsl";

const std::string pellion_fp_glsl = pellion_fragment_common_glsl + R"glsl(
uniform mat4 modelviewproj;
uniform mat4 modelview;
uniform vec4 params;
uniform sampler3D shadow_map;
uniform vec4 shadow_params;
uniform vec2 pixel_size;
uniform vec4 radial_params;
uniform vec2 params_2;
vec2 radial_correction(vec2 uv, vec2 pixel_aspect)
{
    float k1 = radial_params.z;
    float k2 = radial_params.w;
    vec2 o = (uv - 0.5) * pixel_aspect;
    float r0 = length(o);
    if (r0 > 1e-8) {
        float r = r0;
        for (int i = 0; i < 5; ++i) {
            float r2 = r * r;
            float denominator = 1.0 + 3.0 * k1 * r2 + 5.0 * k2 * r2 * r2;
            if (abs(denominator) > 1e-8)
                r = (r0 + 2.0 * k1 * r2 * r + 4.0 * k2 * r2 * r2 * r) / denominator;
        }
        o = o * r / r0;
    }
    return o / pixel_aspect + 0.5;
}
float shadow_depth(vec2 at) { return textureLod(shadow_map, vec3(at, shadow_params.z), 0.0).x; }
void main()
{
    vec4 position_3D = gl_TexCoord[1];
    vec4 color = vec4(1.0);
    vec2 tc = gl_TexCoord[0].xy;
    float mode = params.x;
    if (mode <= 5.5) {
        vec4 p = modelviewproj * position_3D;
        p.xyz /= p.w;
        vec2 uv = vec2(0.5);
        if (mode <= 1.5) {
            float e = max(abs(p.x) - 1.0, abs(p.y) - 1.0);
            if (e >= params_2.y)
                discard;
            color.a = clamp((params_2.y - e) / (params_2.x + params_2.y), 0.0, 1.0);
            if (mode < 0.5 && (p.z >= 1.0 || p.z < 0.0))
                discard;
            uv = p.xy * 0.5 + 0.5;
            if (pixel_size.x > 0.0)
                uv = radial_correction(uv, pixel_size);
            if (shadow_params.z > 0.0) {
                vec2 s = uv * shadow_params.xy;
                vec2 lo = floor(s) / shadow_params.xy;
                vec2 hi = ceil(s) / shadow_params.xy;
                vec2 w = fract(s);
                float map_depth = mix(mix(shadow_depth(lo), shadow_depth(vec2(hi.x, lo.y)), w.x),
                                      mix(shadow_depth(vec2(lo.x, hi.y)), shadow_depth(hi), w.x), w.y);
                float depth = p.z * p.w / shadow_depth_factor;
                color *= 1.0 - clamp((depth - map_depth) / shadow_params.w, 0.0, 1.0);
            }
        } else if (mode <= 2.5) {
            uv = spherical_uv(p.xyz);
        } else if (mode <= 3.5) {
            uv = cylindrical_uv(p.xyz);
            if (uv.y < 0.0 || uv.y > 1.0)
                color = vec4(0.0);
        }
        if (params.y > 0.5)
            uv.y = 1.0 - uv.y;
        tc = uv * tex_ratio;
    }
    color *= textureProj(texture, vec3(tc, 1.0));
    if (params.z > 0.5 || params.w > 0.0)
        color = facing(modelview, position_3D, gl_TexCoord[2], color, params.w);
    color_out = color;
}
)glsl";

// The face projection is written row by row as in the Cg text, hence the transpose.
const std::string cubemap_fp_glsl = pellion_fragment_common_glsl + R"glsl(
uniform mat4 modelviewproj;
uniform mat4 modelview;
uniform vec4 params;
void main()
{
    vec2 tc = gl_TexCoord[0].xy;
    if (tc.x < 0.0 || tc.y < 0.0 || tc.x > tex_ratio.x || tc.y > tex_ratio.y) {
        color_out = vec4(0.0);
        return;
    }
    vec2 uv = tc / tex_ratio;
    if (params.x <= 5.5) {
        vec4 p = modelviewproj * gl_TexCoord[1];
        p /= p.w;
        vec3 v = normalize(p.xyz);
        vec3 face;
        vec2 cell;
        if (abs(v.y) > abs(v.x) && abs(v.y) > abs(v.z)) {
            face = v.y > 0.0 ? vec3(-p.x, -p.z, p.y) : vec3(p.x, -p.z, p.y);
            cell = v.y > 0.0 ? vec2(1.0 / 3.0, 0.0) : vec2(0.0);
        } else if (abs(v.x) > abs(v.z)) {
            face = v.x > 0.0 ? vec3(p.z, p.y, p.x) : vec3(p.z, -p.y, p.x);
            cell = v.x > 0.0 ? vec2(0.0, 0.5) : vec2(2.0 / 3.0, 0.5);
        } else {
            face = v.z > 0.0 ? vec3(-p.x, p.y, p.z) : vec3(-p.x, -p.y, p.z);
            cell = v.z > 0.0 ? vec2(2.0 / 3.0, 0.0) : vec2(1.0 / 3.0, 0.5);
        }
        const float n = 0.001;
        const float f = 100.0;
        mat4 projection = transpose(mat4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, (n + f) / (n - f),
                                         2.0 * n * f / (n - f), 0.0, 0.0, 1.0, 0.0));
        vec4 q = projection * vec4(face, 1.0);
        uv = (q.xy / q.w * 0.5 + 0.5) * vec2(1.0 / 3.0, 0.5) + cell;
    }
    if (params.y != 0.0)
        uv.y = 1.0 - uv.y;
    vec4 color = textureProj(texture, vec3(uv * tex_ratio, 1.0));
    if (params.z > 0.5)
        color = facing(modelview, gl_TexCoord[1], gl_TexCoord[2], color, 0.0);
    color_out = color;
}
)glsl";

const std::string volumic_fp_glsl = pellion_fragment_common_glsl + R"glsl(
uniform vec3 tex_translate;
uniform vec3 tex_scale;
uniform float mix_func;
vec3 texel(vec2 at) { return textureProj(texture, vec3(at, 1.0)).rgb; }
void main()
{
    vec3 q = (gl_TexCoord[1].xyz + tex_translate) * tex_scale;
    vec3 c1 = texel(vec2(q.x * tex_ratio.x / 3.0, q.y * tex_ratio.y));
    vec3 c2 = texel(vec2((q.z + 1.0) * tex_ratio.x / 3.0, q.y * tex_ratio.y));
    vec3 c3 = texel(vec2((q.z + 2.0) * tex_ratio.x / 3.0, q.x * tex_ratio.y));
    vec3 rgb = mix_func < 1.0   ? c1 * c2 * c3
               : mix_func < 2.0 ? min(c1, min(c2, c3))
               : mix_func < 3.0 ? max(c1, max(c2, c3))
                                : c1 + c2 + c3;
    color_out = vec4(rgb, 1.0);
}
)glsl";

const std::string auto_fx_cg_vertex_glsl = std::string(version) + R"glsl(
layout(location = 0) in vec3 pos;
layout(location = 3) in vec4 col;
layout(location = 8) in vec2 tex;
uniform mat4 modelViewProj;
uniform vec2 vs_tex_scale;
void main()
{
    gl_Position = modelViewProj * vec4(pos, 1.0);
    gl_FrontColor = col;
    gl_TexCoord[0] = vec4(tex * vs_tex_scale, 0.0, 1.0);
}
)glsl";

using decl = cg_parameter_decl;
const cg::variability uniform = cg::variability_uniform;
const decl in_struct{"IN", cg::type_struct, cg::variability_varying};

cg_translation bars_75()
{
    return {"", smpte_bars_source, "fp_smpte_bars_75", std::string(version) + "#define fp_smpte_bars_75\n" +
                                                            smpte_bars_glsl.substr(std::string(version).size()),
            {in_struct}};
}
cg_translation bars_100() { return {"", smpte_bars_source, "fp_smpte_bars_100", smpte_bars_glsl, {in_struct}}; }

cg_translation solid_color()
{
    return {"", solid_color_source, "fp_solid_color", solid_color_glsl,
            {in_struct, decl{"output_color", cg::type_float4, uniform}}};
}

cg_translation rectangular_gradient()
{
    return {"",
            gradient_source,
            "fp_rectangular_gradient",
            rectangular_gradient_glsl,
            {in_struct, decl{"s_col", cg::type_float4, uniform}, decl{"f_col", cg::type_float4, uniform},
             decl{"projection_vector", cg::type_float2, uniform}, decl{"projection_center", cg::type_float, uniform}}};
}

cg_translation circular_gradient()
{
    return {"",
            gradient_source,
            "fp_circular_gradient",
            circular_gradient_glsl,
            {in_struct, decl{"center_pos", cg::type_float2, uniform}, decl{"start_color", cg::type_float4, uniform},
             decl{"final_color", cg::type_float4, uniform}, decl{"radius", cg::type_float2, uniform},
             decl{"offset", cg::type_float, uniform}, decl{"scale", cg::type_float, uniform}}};
}

cg_translation delay()
{
    return {"",
            delay_source,
            "delay_fp",
            delay_glsl,
            {in_struct, decl{"texture_1", cg::type_sampler_rect, uniform},
             decl{"texture_2", cg::type_sampler_rect, uniform}}};
}

cg_translation projector_homography()
{
    return {"",
            projector_homography_source,
            "projector_homography_fp",
            projector_homography_glsl,
            {in_struct, decl{"video_texture", cg::type_sampler_rect, uniform},
             decl{"video_tex_ratio", cg::type_float2, uniform}, decl{"soft_edge", cg::type_float, uniform},
             decl{"homography_inverse", cg::type_float3x3, uniform}}};
}

cg_translation swap_tex_pos()
{
    return {"",
            pellion_source,
            "swap_tex_pos_vp",
            swap_tex_pos_glsl,
            {in_struct, decl{"modelviewproj", cg::type_float4x4, uniform},
             decl{"modelview_it", cg::type_float4x4, uniform}, decl{"texture_matrix", cg::type_float4x4, uniform},
             decl{"tex_ratio", cg::type_float2, uniform}, decl{"params", cg::type_float4, uniform},
             decl{"coverage_quad", cg::type_float4, uniform}}};
}

cg_translation pellion()
{
    return {"",
            pellion_source,
            "pellion_fp",
            pellion_fp_glsl,
            {in_struct, decl{"texture", cg::type_sampler_rect, uniform}, decl{"tex_ratio", cg::type_float2, uniform},
             decl{"modelviewproj", cg::type_float4x4, uniform}, decl{"modelview", cg::type_float4x4, uniform},
             decl{"params", cg::type_float4, uniform}, decl{"shadow_map", cg::type_sampler3d, uniform},
             decl{"shadow_params", cg::type_float4, uniform}, decl{"pixel_size", cg::type_float2, uniform},
             decl{"radial_params", cg::type_float4, uniform}, decl{"params_2", cg::type_float2, uniform}}};
}

cg_translation cubemap()
{
    return {"",
            pellion_source,
            "cubemap_fp",
            cubemap_fp_glsl,
            {in_struct, decl{"texture", cg::type_sampler_rect, uniform}, decl{"tex_ratio", cg::type_float2, uniform},
             decl{"modelviewproj", cg::type_float4x4, uniform}, decl{"modelview", cg::type_float4x4, uniform},
             decl{"params", cg::type_float4, uniform}}};
}

cg_translation volumic()
{
    return {"",
            pellion_source,
            "volumic_fp",
            volumic_fp_glsl,
            {in_struct, decl{"texture", cg::type_sampler_rect, uniform}, decl{"tex_ratio", cg::type_float2, uniform},
             decl{"tex_translate", cg::type_float3, uniform}, decl{"tex_scale", cg::type_float3, uniform},
             decl{"mix_func", cg::type_float, uniform}}};
}

cg_translation auto_fx_vertex()
{
    return {"",
            auto_fx_cg_vertex_source,
            "main",
            auto_fx_cg_vertex_glsl,
            {in_struct, decl{"modelViewProj", cg::type_float4x4, uniform},
             decl{"vs_tex_scale", cg::type_float2, uniform}}};
}

const cg_translation_registrar registrars[] = {
    cg_translation_registrar(bars_75),     cg_translation_registrar(bars_100),
    cg_translation_registrar(solid_color), cg_translation_registrar(rectangular_gradient),
    cg_translation_registrar(circular_gradient), cg_translation_registrar(delay),
    cg_translation_registrar(projector_homography), cg_translation_registrar(swap_tex_pos),
    cg_translation_registrar(pellion),     cg_translation_registrar(cubemap),
    cg_translation_registrar(volumic),     cg_translation_registrar(auto_fx_vertex),
};

} // namespace

} // namespace kesa::gl
