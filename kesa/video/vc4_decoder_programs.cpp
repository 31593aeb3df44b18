// The three block-assembly programs of the .vc4 reader ("rgb_decoder_fp",
// "uyvy_decoder_fp", "ya16_decoder_fp"): the Cg text of the decoder program
// collection and the GLSL translation that runs. Every output pixel finds its
// block, its place in the block and the texel of the staging texture (the
// read blocks laid end to end) that holds it.
#include "kesa/video/vc4_decoder_programs.h"

#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/framework_shaders.h"

namespace kesa::video {

const std::string vc4_decoder_programs_name = "vc4_decoder_programs";

namespace {

const std::string vc4_cg = R"cg(
float3 yuv_to_rgb(float3 yuv) {
  yuv += float3(-16.0 / 256.0, -0.5, -0.5);
  return float3(1.164 * yuv.x + 1.596 * yuv.z, 1.164 * yuv.x - 0.391 * yuv.y - 0.813 * yuv.z, 1.164 * yuv.x + 2.018 * yuv.y);
}
float4 fetch(samplerRECT t, float index, float4 params) {
  return texRECT(t, float2(fmod(index + 0.5, params.x), floor((index + 0.5) / params.x)) + 0.5);
}
float4 rgb_decoder_fp(float2 tc : TEXCOORD0, uniform samplerRECT texture, uniform float4 params) : COLOR {
  float n = params.z; float2 b = floor(tc / n); float2 p = floor(tc - b * n);
  float index = (b.x + b.y * params.w) * n * n + p.x + p.y * n;
  return float4(fetch(texture, index, params).rgb, 1.0);
}
float4 uyvy_decoder_fp(float2 tc : TEXCOORD0, uniform samplerRECT texture, uniform float4 params) : COLOR {
  float n = params.z; float2 b = floor(tc / n); float2 p = floor(tc - b * n);
  float index = floor(((b.x + b.y * params.w) * n * n + p.x + (n - 1.0 - p.y) * n + 0.5) / 2.0);
  float4 t = fetch(texture, index, params);
  return float4(yuv_to_rgb(float3(fmod(p.x, 2.0) < 0.5 ? t.g : t.a, t.r, t.b)), 1.0);
}
float4 ya16_decoder_fp(float2 tc : TEXCOORD0, uniform samplerRECT texture, uniform float4 params) : COLOR {
  float n = params.z; float2 b = floor(tc / n); float2 p = floor(tc - b * n);
  float index = (b.x + b.y * params.w) * n * n / 2.0 + floor(p.x / 2.0) * 2.0 + floor(p.y / 2.0) * n;
  float4 ys = fetch(texture, index, params); float4 uva = fetch(texture, index + 1.0, params);
  float2 odd = fmod(p, 2.0);
  float y = odd.y < 0.5 ? (odd.x < 0.5 ? ys.r : ys.g) : (odd.x < 0.5 ? ys.b : ys.a);
  return float4(yuv_to_rgb(float3(y, uva.r, uva.g)), uva.b);
}
)cg";

const std::string vc4_glsl = R"glsl(#version 450 compatibility
layout(location = 0) out vec4 frag_color;
uniform sampler2DRect texture;
uniform vec4 params; // staging width, staging height, block size, block columns

vec3 yuv_to_rgb(vec3 yuv)
{
    yuv += vec3(-16.0 / 256.0, -0.5, -0.5);
    return vec3(1.164 * yuv.x + 1.596 * yuv.z, 1.164 * yuv.x - 0.391 * yuv.y - 0.813 * yuv.z,
                1.164 * yuv.x + 2.018 * yuv.y);
}

vec4 fetch(int index)
{
    int w = int(params.x);
    return texelFetch(texture, ivec2(index % w, index / w));
}

void main()
{
    ivec2 o = ivec2(floor(gl_TexCoord[0].xy));
    int n = int(params.z);
    ivec2 b = o / n;
    ivec2 p = o - b * n;
    int block = b.x + b.y * int(params.w);
#if defined(rgb_decoder_fp)
    frag_color = vec4(fetch(block * n * n + p.x + p.y * n).rgb, 1.0);
#elif defined(uyvy_decoder_fp)
    vec4 t = fetch((block * n * n + p.x + (n - 1 - p.y) * n) / 2);
    frag_color = vec4(yuv_to_rgb(vec3((p.x & 1) == 0 ? t.g : t.a, t.r, t.b)), 1.0);
#else
    int index = block * n * n / 2 + (p.x / 2) * 2 + (p.y / 2) * n;
    vec4 ys = fetch(index);
    vec4 uva = fetch(index + 1);
    float y = (p.y & 1) == 0 ? ((p.x & 1) == 0 ? ys.r : ys.g) : ((p.x & 1) == 0 ? ys.b : ys.a);
    frag_color = vec4(yuv_to_rgb(vec3(y, uva.r, uva.g)), uva.b);
#endif
}
)glsl";

gl::cg_translation make(const char* entry)
{
    using d = gl::cg_parameter_decl;
    return {vc4_decoder_programs_name, vc4_cg, entry, gl::framework_shaders::select_entry_point(vc4_glsl, entry),
            {d{"IN", gl::cg::type_struct, gl::cg::variability_varying},
             d{"texture", gl::cg::type_sampler_rect, gl::cg::variability_uniform},
             d{"params", gl::cg::type_float4, gl::cg::variability_uniform}}};
}

const gl::cg_translation_registrar registrars[] = {
    gl::cg_translation_registrar([] { return make("rgb_decoder_fp"); }),
    gl::cg_translation_registrar([] { return make("uyvy_decoder_fp"); }),
    gl::cg_translation_registrar([] { return make("ya16_decoder_fp"); }),
};

} // namespace

} // namespace kesa::video
