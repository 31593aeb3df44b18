#include "kesa/gl/ui/kglui/ui_program.h"

#include <string>

#include "kesa/gl/cg/cg_translation.h"

namespace kesa::kglui {

const char ui_program_preamble_2d[] = "\n#define KESA_USE_TEXTURE_2D 1\n"
                                      "#define samplerOstrel sampler2D\n"
                                      "#define texOstrel tex2D\n";
const char ui_program_preamble_rect[] = "\n#define KESA_USE_TEXTURE_2D 0\n"
                                        "#define samplerOstrel samplerRECT\n"
                                        "#define texOstrel texRECT\n";

const char ui_program_source[] = R"cg(
struct vertex_to_fragment {
    float4 position : POSITION;
    float2 tex_coord_0 : TEXCOORD0;
    float4 color : COLOR;
};

struct fragment_output {
    float4 color : COLOR;
};

float4 sample_kernel(samplerOstrel texture, float2 uv, float3 tex_kernel)
{
#if KESA_USE_TEXTURE_2D
    float2 texel = 1.0 / tex2Dsize(texture, 0).xy;
#else
    float2 texel = float2(1.0, 1.0);
#endif
    if (tex_kernel.z > 1.5) {
        float4 m = texOstrel(texture, uv);
        for (float i = 0; i < tex_kernel.x; i++)
            for (float j = 0; j < tex_kernel.y; j++)
                m = max(m, texOstrel(texture, uv + float2(i, j) * texel));
        return m;
    }
    float4 sum = 0;
    float weights = 0;
    for (float i = 0; i < tex_kernel.x; i++)
        for (float j = 0; j < tex_kernel.y; j++) {
            float w = saturate(tex_kernel.x - i) * saturate(tex_kernel.y - j);
            sum += w * texOstrel(texture, uv + float2(i, j) * texel);
            weights += w;
        }
    return sum / max(weights, 1e-6);
}

fragment_output kglui_fp(vertex_to_fragment IN, out fragment_output OUT,
    uniform samplerOstrel texture, uniform float colorize, uniform float global_brightness,
    uniform float color_brightness, uniform float intensity, uniform float ignore_global_brightness,
    uniform float sdf_filter_size, uniform float sdf_premultiplied, uniform float3 tex_kernel)
{
    float4 t = tex_kernel.z > 0.5 ? sample_kernel(texture, IN.tex_coord_0, tex_kernel)
                                  : texOstrel(texture, IN.tex_coord_0);
    float4 c = IN.color;
    float4 r;
    if (colorize > 5.5) {
        float w = fwidth(IN.tex_coord_0.x) * sdf_filter_size;
#if !KESA_USE_TEXTURE_2D
        w /= texRECTsize(texture, 0).x;
#endif
        float f = clamp((t.a - (0.5 - w)) / (2 * w), 0, 1);
        r.a = c.a * f;
        r.rgb = c.rgb * (sdf_premultiplied > 0 ? r.a : 1);
    } else if (colorize > 4.5) {
        r = float4(c.rgb, t.a * c.a);
    } else if (colorize > 3.5) {
        r = c;
    } else if (colorize > 2.5) {
        r = float4(c.rgb * color_brightness, c.a);
    } else if (colorize > 1.5) {
        r = t * c;
        r.rgb *= color_brightness;
    } else if (colorize > 0.5) {
        float p = dot(t.rgb, 0.333);
        float3 blended = t.rgb * c.rgb * color_brightness;
        r.rgb = p < 0.85 && intensity > 0.5 ? lerp(blended, t.rgb, (p - 0.5) / (0.85 - 0.5))
                                            : (p <= 0.5 ? blended : t.rgb);
        r.a = t.a * c.a;
    } else {
        r = float4(t.rgb, t.a * c.a);
    }
    if (ignore_global_brightness < 0.5)
        r.rgb *= global_brightness;
    r.rgb *= intensity;
    OUT.color = r;
    return OUT;
}
)cg";

namespace {

/// The GLSL form of the program; `2D` chooses the texture target.
std::string glsl_source(bool texture_2d)
{
    std::string text = "#version 450 compatibility\n";
    text += texture_2d ? "#define KESA_USE_TEXTURE_2D 1\n"
                         "uniform sampler2D texture;\n"
                         "vec4 fetch(vec2 uv) { return texture2D(texture, uv); }\n"
                         "vec2 texel_step() { return 1.0 / vec2(textureSize(texture, 0)); }\n"
                       : "#define KESA_USE_TEXTURE_2D 0\n"
                         "uniform sampler2DRect texture;\n"
                         "vec4 fetch(vec2 uv) { return texture2DRect(texture, uv); }\n"
                         "vec2 texel_step() { return vec2(1.0); }\n";
    text += R"glsl(
uniform float colorize;
uniform float global_brightness;
uniform float color_brightness;
uniform float intensity;
uniform float ignore_global_brightness;
uniform float sdf_filter_size;
uniform float sdf_premultiplied;
uniform vec3 tex_kernel;

vec4 sample_kernel(vec2 uv)
{
    vec2 step = texel_step();
    if (tex_kernel.z > 1.5) {
        vec4 m = fetch(uv);
        for (float i = 0.0; i < tex_kernel.x; i += 1.0)
            for (float j = 0.0; j < tex_kernel.y; j += 1.0)
                m = max(m, fetch(uv + vec2(i, j) * step));
        return m;
    }
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (float i = 0.0; i < tex_kernel.x; i += 1.0)
        for (float j = 0.0; j < tex_kernel.y; j += 1.0) {
            float w = clamp(tex_kernel.x - i, 0.0, 1.0) * clamp(tex_kernel.y - j, 0.0, 1.0);
            sum += w * fetch(uv + vec2(i, j) * step);
            weights += w;
        }
    return sum / max(weights, 1e-6);
}

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 t = tex_kernel.z > 0.5 ? sample_kernel(uv) : fetch(uv);
    vec4 c = gl_Color;
    vec4 r;
    if (colorize > 5.5) {
        float w = fwidth(uv.x) * sdf_filter_size;
#if !KESA_USE_TEXTURE_2D
        w /= float(textureSize(texture).x);
#endif
        float f = clamp((t.a - (0.5 - w)) / (2.0 * w), 0.0, 1.0);
        r.a = c.a * f;
        r.rgb = c.rgb * (sdf_premultiplied > 0.0 ? r.a : 1.0);
    } else if (colorize > 4.5) {
        r = vec4(c.rgb, t.a * c.a);
    } else if (colorize > 3.5) {
        r = c;
    } else if (colorize > 2.5) {
        r = vec4(c.rgb * color_brightness, c.a);
    } else if (colorize > 1.5) {
        r = t * c;
        r.rgb *= color_brightness;
    } else if (colorize > 0.5) {
        float p = dot(t.rgb, vec3(0.333));
        vec3 blended = t.rgb * c.rgb * color_brightness;
        if (p < 0.85 && intensity > 0.5)
            r.rgb = mix(blended, t.rgb, (p - 0.5) / (0.85 - 0.5));
        else
            r.rgb = p <= 0.5 ? blended : t.rgb;
        r.a = t.a * c.a;
    } else {
        r = vec4(t.rgb, t.a * c.a);
    }
    if (ignore_global_brightness < 0.5)
        r.rgb *= global_brightness;
    r.rgb *= intensity;
    gl_FragColor = r;
}
)glsl";
    return text;
}

template <bool Texture2d>
gl::cg_translation make_ui_program()
{
    using d = gl::cg_parameter_decl;
    const char* preamble = Texture2d ? ui_program_preamble_2d : ui_program_preamble_rect;
    return {"",
            std::string(preamble) + ui_program_source,
            ui_program_entry,
            glsl_source(Texture2d),
            {d{"texture", Texture2d ? gl::cg::type_sampler2d : gl::cg::type_sampler_rect},
             d{"colorize"}, d{"global_brightness"}, d{"color_brightness"}, d{"intensity"},
             d{"ignore_global_brightness"}, d{"sdf_filter_size"}, d{"sdf_premultiplied"},
             d{"tex_kernel", gl::cg::type_float3}}};
}

const gl::cg_translation_registrar registrars[] = {
    gl::cg_translation_registrar(make_ui_program<true>),
    gl::cg_translation_registrar(make_ui_program<false>),
};

} // namespace

} // namespace kesa::kglui
