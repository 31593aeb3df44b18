// "shader_alpha_fp": the H.264 decoder's pass from the NV12 surface (a
// one-channel rectangle texture, luma rows above interleaved Cb/Cr rows) and
// the optional alpha plane to RGB(A), BT.601 limited range. The Cg text the
// program is known by and the GLSL translation that runs.
#include "kesa/video/h264_conversion_program.h"

#include "kesa/gl/cg/cg_translation.h"

namespace kesa::video {

const std::string h264_conversion_program_name = "h264_conversion_program";

namespace {

const std::string conversion_cg = R"cg(
struct vertex_input { float4 position : POSITION; float3 normal : NORMAL; float2 tex_coord_0 : TEXCOORD0; };
struct vertex_to_fragment { float4 position : POSITION; float2 tex_coord_0 : TEXCOORD0; float4 color : COLOR0; };
struct fragment_output { float4 color : COLOR; };

fragment_output shader_alpha_fp(vertex_to_fragment IN, uniform samplerRECT texture, uniform samplerRECT texture_alpha,
                                uniform float2 size, uniform float2 native_size, uniform float2 alpha_size)
{
  fragment_output OUT;
  float2 p = IN.tex_coord_0;
  float y = texRECT(texture, p).r - 16.0 / 256.0;
  float2 c = float2(floor(p.x / 2.0) * 2.0, floor(p.y / 2.0) + size.y) + 0.5;
  float cb = texRECT(texture, c).r;
  float cr = texRECT(texture, c + float2(1.0, 0.0)).r;
  if (fmod(floor(p.y), 2.0) > 0.5) {
    cb = 0.5 * (cb + texRECT(texture, c + float2(0.0, 1.0)).r);
    cr = 0.5 * (cr + texRECT(texture, c + float2(1.0, 1.0)).r);
  }
  cb -= 0.5;
  cr -= 0.5;
  OUT.color.r = saturate(1.1644 * y + 1.5960 * cr);
  OUT.color.g = saturate(1.1644 * y - 0.3918 * cb - 0.8130 * cr);
  OUT.color.b = saturate(1.1644 * y + 2.0172 * cb);
  OUT.color.a = 1.0;
  if (alpha_size.x > 0.0 && alpha_size.y > 0.0) {
    float2 a = p / native_size * alpha_size;
    OUT.color.a = texRECT(texture_alpha, float2(a.x, alpha_size.y - a.y)).r;
  }
  return OUT;
}
)cg";

// texelFetch and textureGather only: the uniform named `texture` hides
// GLSL's texture(). Reads past the surface's last row are clamped to it, as
// the Cg text's clamped rectangle sampler reads them.
const std::string conversion_glsl = R"glsl(#version 450 compatibility
layout(location = 0) out vec4 frag_color;
uniform sampler2DRect texture;
uniform sampler2DRect texture_alpha;
uniform vec2 size;
uniform vec2 native_size;
uniform vec2 alpha_size;

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    ivec2 o = ivec2(floor(p));
    ivec2 last = textureSize(texture) - 1;
    float y = texelFetch(texture, clamp(o, ivec2(0), last)).r - 16.0 / 256.0;
    ivec2 c = ivec2((o.x / 2) * 2, o.y / 2 + int(size.y));
    // The 2 x 2 chroma texels (Cb Cr of this row pair and of the next) in one
    // gather; the rectangle's edge clamp repeats the last row past the end.
    vec4 g = textureGather(texture, vec2(c) + 1.0);
    vec2 row = g.wz;
    vec2 next = g.xy;
    vec2 chroma = (o.y & 1) == 1 ? 0.5 * (row + next) : row;
    float cb = chroma.x - 0.5;
    float cr = chroma.y - 0.5;
    vec4 colour = vec4(clamp(1.1644 * y + 1.5960 * cr, 0.0, 1.0),
                       clamp(1.1644 * y - 0.3918 * cb - 0.8130 * cr, 0.0, 1.0),
                       clamp(1.1644 * y + 2.0172 * cb, 0.0, 1.0), 1.0);
    if (alpha_size.x > 0.0 && alpha_size.y > 0.0) {
        vec2 a = p / native_size * alpha_size;
        ivec2 t = ivec2(floor(vec2(a.x, alpha_size.y - a.y)));
        colour.a = texelFetch(texture_alpha, clamp(t, ivec2(0), textureSize(texture_alpha) - 1)).r;
    }
    frag_color = colour;
}
)glsl";

const gl::cg_translation_registrar registrar([] {
    using d = gl::cg_parameter_decl;
    return gl::cg_translation{h264_conversion_program_name,
                              conversion_cg,
                              "shader_alpha_fp",
                              conversion_glsl,
                              {d{"IN", gl::cg::type_struct, gl::cg::variability_varying},
                               d{"texture", gl::cg::type_sampler_rect, gl::cg::variability_uniform},
                               d{"texture_alpha", gl::cg::type_sampler_rect, gl::cg::variability_uniform},
                               d{"size", gl::cg::type_float2, gl::cg::variability_uniform},
                               d{"native_size", gl::cg::type_float2, gl::cg::variability_uniform},
                               d{"alpha_size", gl::cg::type_float2, gl::cg::variability_uniform}}};
});

} // namespace

} // namespace kesa::video
