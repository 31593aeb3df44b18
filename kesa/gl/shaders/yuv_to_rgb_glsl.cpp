// The YUV-to-RGB program library of the GPU YUV converter.
#include "kesa/gl/framework_shaders.h"

namespace kesa::gl::framework_shaders {

const std::string yuv_to_rgb_library = R"glsl(#version 450 compatibility
// YCbCr and packed RGB sources to RGB(A). One text, many entry points: the
// program loader defines the entry point's name before compiling, and the
// block of that name becomes main. Uniforms are declared in parameter order.

layout(location = 0) out vec4 frag_color;

const vec3 yuv_bias = vec3(-0.0625, -0.5, -0.5);
// Coefficient rows for red, green and blue.
const vec3 bt709_r = vec3(1.164, 0.0, 1.793);
const vec3 bt709_g = vec3(1.164, -0.213, -0.534);
const vec3 bt709_b = vec3(1.164, 2.115, 0.0);
const vec3 bt601_r = vec3(1.164, 0.0, 1.5958);
const vec3 bt601_g = vec3(1.164, -0.39173, -0.81290);
const vec3 bt601_b = vec3(1.164, 2.018, 0.0);

vec3 yuv_to_rgb(vec3 yuv, float use_rec601)
{
    vec3 v = yuv + yuv_bias;
    if (use_rec601 > 0.5)
        return vec3(dot(bt601_r, v), dot(bt601_g, v), dot(bt601_b, v));
    return vec3(dot(bt709_r, v), dot(bt709_g, v), dot(bt709_b, v));
}

// The output pixel this fragment writes (x right, y as drawn).
ivec2 output_pixel()
{
    return ivec2(floor(gl_TexCoord[0].xy));
}

// Row of the source for output row y after deinterlacing, then turned upside
// down. Modes: 0 none, 1 blend with the next line (the caller reads row and
// row + 1), 2 even field, 3 odd field, 4 or more fields stored one after the other.
int source_row(int y, float height, float mode)
{
    int h = int(height);
    int row = y;
    if (mode > 1.5 && mode < 2.5)
        row = (y / 2) * 2;
    else if (mode > 2.5 && mode < 3.5)
        row = (y / 2) * 2 + 1;
    else if (mode > 3.5)
        row = y / 2 + ((y & 1) != 0 ? h / 2 : 0);
    return clamp(h - 1 - row, 0, max(h - 1, 0));
}

// Y, U and V of pixel x from a packed 4:2:2 texel pair, by format code:
// 3, 11, 15 U Y0 V Y1; 5 Y0 V Y1 U; 4, 6 Y0 U Y1 V.
vec3 pick_422(vec4 t, int x, float format)
{
    bool odd = (x & 1) != 0;
    if (format == 5.0)
        return vec3(odd ? t.b : t.r, t.a, t.g);
    if (format == 4.0 || format == 6.0)
        return vec3(odd ? t.b : t.r, t.g, t.a);
    return vec3(odd ? t.a : t.g, t.r, t.b);
}

// V210: six pixels in four 10-10-10 words (Cb0 Y0 Cr0 | Y1 Cb2 Y2 | Cr2 Y3 Cb4 | Y4 Cr4 Y5).
vec3 pick_v210(vec4 w0, vec4 w1, vec4 w2, vec4 w3, int k)
{
    if (k < 2)
        return vec3(k == 0 ? w0.g : w1.r, w0.r, w0.b);
    if (k < 4)
        return vec3(k == 2 ? w1.b : w2.g, w1.g, w2.r);
    return vec3(k == 4 ? w3.r : w3.b, w2.b, w3.g);
}

#if defined(uyvy_2_rgb_fp) || defined(uyvy_2_rgb_tex2d_fp) || defined(uyva_2_rgba_fp)
#if defined(uyvy_2_rgb_tex2d_fp)
#define packed_sampler sampler2D
#define fetch(s, p) texelFetch(s, p, 0)
#else
#define packed_sampler sampler2DRect
#define fetch(s, p) texelFetch(s, p)
#endif

vec3 packed_yuv(packed_sampler source, int x, int row, float format)
{
    if (format == 36.0) {
        int base = (x / 6) * 4;
        return pick_v210(fetch(source, ivec2(base, row)), fetch(source, ivec2(base + 1, row)),
                         fetch(source, ivec2(base + 2, row)), fetch(source, ivec2(base + 3, row)), x % 6);
    }
    return pick_422(fetch(source, ivec2(x / 2, row)), x, format);
}
#endif

#if defined(bgra_2_rgba_fp)
uniform sampler2DRect texture;
uniform vec4 params; // source width, source height, ARGB flag, BGR flag
void main()
{
    vec4 c = texelFetch(texture, output_pixel());
    if (params.w > 0.5)
        c = c.bgra;
    if (params.z > 0.5)
        c = c.gbar;
    frag_color = c;
}
#endif

#if defined(uyvy_2_rgb_fp) || defined(uyvy_2_rgb_tex2d_fp)
uniform packed_sampler texture;
uniform vec4 params; // source width, source height, format, deinterlace mode
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int row = source_row(p.y, params.y, params.w);
    vec3 yuv = packed_yuv(texture, p.x, row, params.z);
    if (params.w > 0.5 && params.w < 1.5)
        yuv = 0.5 * (yuv + packed_yuv(texture, p.x, max(row - 1, 0), params.z));
    float rec601 = params.z == 15.0 ? 0.0 : useRec601;
    frag_color = vec4(yuv_to_rgb(yuv, rec601), 1.0);
}
#endif

#if defined(uyva_2_rgba_fp)
uniform sampler2DRect texture;
uniform sampler2DRect alpha_texture;
uniform vec2 params; // source width, source height
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int row = source_row(p.y, params.y, 0.0);
    vec3 yuv = packed_yuv(texture, p.x, row, 3.0);
    frag_color = vec4(yuv_to_rgb(yuv, useRec601), texelFetch(alpha_texture, ivec2(p.x, row)).r);
}
#endif

#if defined(yv12_2_rgb_fp)
uniform sampler2DRect y_texture;
uniform sampler2DRect u_texture;
uniform sampler2DRect v_texture;
uniform vec2 params; // width, height
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int row = source_row(p.y, params.y, 0.0);
    ivec2 c = ivec2(p.x / 2, row / 2);
    vec3 yuv = vec3(texelFetch(y_texture, ivec2(p.x, row)).r, texelFetch(u_texture, c).r, texelFetch(v_texture, c).r);
    frag_color = vec4(yuv_to_rgb(yuv, useRec601), 1.0);
}
#endif

#if defined(yv12_2_rgb_fp_pack)
uniform sampler2DRect y_texture;
uniform sampler2DRect vu_texture; // V plane, then U plane H / 2 rows further
uniform vec4 params;              // source width, source height, W, H
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int row = source_row(p.y, params.w, 0.0);
    ivec2 c = ivec2(p.x / 2, row / 2);
    float v = texelFetch(vu_texture, c).r;
    float u = texelFetch(vu_texture, c + ivec2(0, int(params.w) / 2)).r;
    frag_color = vec4(yuv_to_rgb(vec3(texelFetch(y_texture, ivec2(p.x, row)).r, u, v), useRec601), 1.0);
}
#endif

#if defined(yv12_2_rgb_fp_pack_single)
uniform sampler2DRect texture; // the whole YV12 buffer as RGBA texels W / 4 wide
uniform vec4 params;           // source width, source height, W, H
uniform float useRec601;

float byte_of(vec4 t, int i)
{
    return i == 0 ? t.r : (i == 1 ? t.g : (i == 2 ? t.b : t.a));
}

void main()
{
    ivec2 p = output_pixel();
    int w = int(params.z);
    int h = int(params.w);
    int row = source_row(p.y, params.w, 0.0);
    float y = byte_of(texelFetch(texture, ivec2(p.x / 4, row)), p.x % 4);
    // Chroma rows of W / 2 bytes, two per texel row: the odd one W / 8 texels further.
    int line = row / 2;
    int cx = p.x / 2;
    ivec2 at = ivec2(cx / 4 + ((line & 1) != 0 ? w / 8 : 0), h + line / 2);
    float v = byte_of(texelFetch(texture, at), cx % 4);
    float u = byte_of(texelFetch(texture, at + ivec2(0, h / 4)), cx % 4);
    frag_color = vec4(yuv_to_rgb(vec3(y, u, v), useRec601), 1.0);
}
#endif

#if defined(ya14_2_rgb_fp)
uniform sampler2DRect y_texture;
uniform sampler2DRect u_texture;
uniform sampler2DRect v_texture;
uniform sampler2DRect a_texture;
uniform vec2 params; // width, height
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int row = source_row(p.y, params.y, 0.0);
    ivec2 c = ivec2(p.x / 2, row / 2);
    vec3 yuv = vec3(texelFetch(y_texture, ivec2(p.x, row)).r, texelFetch(u_texture, c).r, texelFetch(v_texture, c).r);
    frag_color = vec4(yuv_to_rgb(yuv, useRec601), texelFetch(a_texture, ivec2(p.x, row)).r);
}
#endif

#if defined(ya14_2_rgb_fp_2)
uniform sampler2DRect ya_texture; // Y and alpha per pixel
uniform sampler2DRect uv_texture; // U and V per 2 x 2 block
uniform vec2 params;              // width, height
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int row = source_row(p.y, params.y, 0.0);
    vec2 ya = texelFetch(ya_texture, ivec2(p.x, row)).rg;
    vec2 uv = texelFetch(uv_texture, ivec2(p.x / 2, row / 2)).rg;
    frag_color = vec4(yuv_to_rgb(vec3(ya.x, uv), useRec601), ya.y);
}
#endif

#if defined(ya14_2_rgb_fp_pack)
uniform sampler2DRect y_texture;
uniform sampler2DRect vua_texture; // V plane, U plane H / 2 rows and alpha H rows further
uniform vec4 params;               // source width, source height, W, H
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int h = int(params.w);
    int row = source_row(p.y, params.w, 0.0);
    ivec2 c = ivec2(p.x / 2, clamp(row / 2, 1, max(h / 2 - 1, 1)));
    float v = texelFetch(vua_texture, c).r;
    float u = texelFetch(vua_texture, c + ivec2(0, h / 2)).r;
    float a = texelFetch(vua_texture, c + ivec2(0, h)).r;
    frag_color = vec4(yuv_to_rgb(vec3(texelFetch(y_texture, ivec2(p.x, row)).r, u, v), useRec601), a);
}
#endif

#if defined(ya16_2_rgb_fp_pack)
uniform sampler2DRect texture; // 2 x 2 blocks as two RGBA texels: four Y, then U V A
uniform vec4 params;           // source width, source height, W, H
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    ivec2 block = ivec2((p.x / 2) * 2, p.y / 2);
    vec4 ys = texelFetch(texture, block);
    vec4 uva = texelFetch(texture, block + ivec2(1, 0));
    int i = (p.x & 1) + ((p.y & 1) != 0 ? 2 : 0);
    float y = i == 0 ? ys.r : (i == 1 ? ys.g : (i == 2 ? ys.b : ys.a));
    frag_color = vec4(yuv_to_rgb(vec3(y, uva.r, uva.g), useRec601), uva.b);
}
#endif

#if defined(p016_2_rgb_fp_pack)
uniform sampler2DRect texture; // 16-bit luma rows, then interleaved chroma rows from row H
uniform vec4 params;           // source width, source height, W, H
uniform float useRec601;
void main()
{
    ivec2 p = output_pixel();
    int h = int(params.w);
    int row = source_row(p.y, params.w, 0.0);
    ivec2 c = ivec2((p.x / 2) * 2, row / 2 + h);
    vec3 yuv = vec3(texelFetch(texture, ivec2(p.x, row)).r, texelFetch(texture, c).r,
                    texelFetch(texture, c + ivec2(1, 0)).r);
    frag_color = vec4(yuv_to_rgb(yuv, useRec601), 1.0);
}
#endif
)glsl";

} // namespace kesa::gl::framework_shaders
