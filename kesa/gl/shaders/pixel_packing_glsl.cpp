// The pixel-packing program library (30-bit RGB and big-endian packed rows).
#include "kesa/gl/framework_shaders.h"

namespace kesa::gl::framework_shaders {

const std::string pixel_packing_library = R"glsl(#version 450 compatibility
// Packing RGB into bit streams and back: 30-bit RGB in little-endian words,
// and big-endian byte streams (most significant bit first) of RGB or YCbCr
// at 8, 10 or 12 bits. One text, many entry points: the program loader
// defines the entry point's name before compiling, and the block of that name
// becomes main. Fragment entries take the uniforms texture and tex_ratio (and
// y_coeff, the luma coefficients, for YCbCr); an RGBA8 texel holds 4 bytes.

#if defined(conversion_vs)
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
#else

layout(location = 0) out vec4 frag_color;
uniform sampler2DRect texture;
uniform vec2 tex_ratio;
#if defined(pack_RGB_to_YCbCr444_8b_be_fp) || defined(unpack_YCbCr444_8b_be_to_RGB_fp) ||                          \
    defined(pack_RGB_to_YCbCr444_10b_be_fp) || defined(unpack_YCbCr444_10b_be_to_RGB_fp) ||                        \
    defined(pack_RGB_to_YCbCr422_8b_be_fp) || defined(unpack_YCbCr422_8b_be_to_RGB_fp) ||                          \
    defined(pack_RGB_to_YCbCr422_10b_be_fp) || defined(unpack_YCbCr422_10b_be_to_RGB_fp)
uniform vec3 y_coeff;
#define HAS_Y_COEFF 1
#endif

ivec2 output_pixel()
{
    return ivec2(floor(gl_TexCoord[0].xy));
}

vec4 source(int x, int y)
{
    return clamp(texelFetch(texture, ivec2(x, y)), 0.0, 1.0);
}

uint texel_word(vec4 c)
{
    uvec4 b = uvec4(floor(c * 255.0));
    return b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
}

vec4 word_texel(uint w)
{
    return vec4(w & 255u, (w >> 8) & 255u, (w >> 16) & 255u, w >> 24) / 255.0;
}

// Ten bits per channel, red lowest and blue in the high bits.
uint pack30(vec3 c)
{
    uvec3 v = uvec3(round(clamp(c, 0.0, 1.0) * 1023.0));
    return v.r | (v.g << 10) | (v.b << 20);
}

vec3 unpack30(uint v)
{
    return vec3(v & 1023u, (v >> 10) & 1023u, (v >> 20) & 1023u) / 1023.0;
}

#ifdef HAS_Y_COEFF
vec3 rgb_to_ycbcr(vec3 rgb)
{
    float y = dot(rgb, y_coeff);
    return vec3(y, (rgb.b - y) / (2.0 * (1.0 - y_coeff.b)) + 0.5, (rgb.r - y) / (2.0 * (1.0 - y_coeff.r)) + 0.5);
}

vec3 ycbcr_to_rgb(vec3 ycc)
{
    float r = ycc.x + 2.0 * (1.0 - y_coeff.r) * (ycc.z - 0.5);
    float b = ycc.x + 2.0 * (1.0 - y_coeff.b) * (ycc.y - 0.5);
    float g = (ycc.x - y_coeff.r * r - y_coeff.b * b) / y_coeff.g;
    return clamp(vec3(r, g, b), 0.0, 1.0);
}
#endif

// ---- big-endian bit streams ----
// A stream of units (a pixel, or a pair of pixels for 4:2:2), each of
// `components` values of `bits` bits, most significant bit first.

// Component `c` of unit `u` of row `y`, in 0..1.
float unit_component(int u, int c, int y);

uint component_value(int u, int c, int y, int bits)
{
    return uint(round(unit_component(u, c, y) * float((1 << bits) - 1)));
}

// Output texel k of a packed row: stream bytes 4k to 4k + 3 in R, G, B, A.
vec4 pack_be(int k, int y, int components, int bits)
{
    int unit_bits = components * bits;
    uint word = 0u;
    for (int i = 0; i < 32; ++i) {
        int s = 32 * k + i;
        int u = s / unit_bits;
        int r = s % unit_bits;
        uint value = component_value(u, r / bits, y, bits);
        uint bit = (value >> uint(bits - 1 - r % bits)) & 1u;
        word |= bit << uint(31 - i);
    }
    return vec4(word >> 24, (word >> 16) & 255u, (word >> 8) & 255u, word & 255u) / 255.0;
}

// Stream bit s of row y of a packed source.
uint stream_bit(int s, int y)
{
    vec4 t = texelFetch(texture, ivec2(s / 32, y));
    int byte_index = (s / 8) % 4;
    float b = byte_index == 0 ? t.r : (byte_index == 1 ? t.g : (byte_index == 2 ? t.b : t.a));
    return (uint(round(b * 255.0)) >> uint(7 - s % 8)) & 1u;
}

// Component c of unit u read from a packed row, in 0..1.
float unpack_be(int u, int c, int y, int components, int bits)
{
    int first = (u * components + c) * bits;
    uint value = 0u;
    for (int i = 0; i < bits; ++i)
        value = (value << 1) | stream_bit(first + i, y);
    return float(value) / float((1 << bits) - 1);
}

#if defined(no_conversion_fp)
float unit_component(int u, int c, int y) { return 0.0; }
void main()
{
    ivec2 p = output_pixel();
    frag_color = source(p.x, p.y);
}
#endif

#if defined(conversion_32_to_30_fp) || defined(conversion_32_to_30_be_fp)
float unit_component(int u, int c, int y) { return 0.0; }

uint reverse_bits(uint v, int count)
{
    return bitfieldReverse(v) >> uint(32 - count);
}

void main()
{
    ivec2 p = output_pixel();
    int p0 = (32 * p.x) / 30;
    vec3 c0 = source(p0, p.y).rgb;
    vec3 c1 = source(p0 + 1, p.y).rgb;
    int o = (32 * p.x) % 30;
#if defined(conversion_32_to_30_fp)
    uint word = (pack30(c0) >> uint(o)) | (pack30(c1) << uint(30 - o));
    frag_color = word_texel(word);
#else
    uvec3 r0 = uvec3(round(c0 * 1023.0));
    uvec3 r1 = uvec3(round(c1 * 1023.0));
    uint pix0 = reverse_bits(r0.r, 10) | (reverse_bits(r0.g, 10) << 10) | (reverse_bits(r0.b, 10) << 20);
    uint pix1 = reverse_bits(r1.r, 10) | (reverse_bits(r1.g, 10) << 10) | (reverse_bits(r1.b, 10) << 20);
    uint word = bitfieldReverse((pix0 >> uint(o)) | (pix1 << uint(30 - o)));
    frag_color = vec4(word >> 24, (word >> 16) & 255u, (word >> 8) & 255u, word & 255u) / 255.0;
#endif
}
#endif

#if defined(conversion_30_to_32_fp)
float unit_component(int u, int c, int y) { return 0.0; }
void main()
{
    ivec2 p = output_pixel();
    int w0 = (30 * p.x) / 32;
    int w1 = (30 * (p.x + 1)) / 32;
    int o = (30 * p.x) % 32;
    uint v = texel_word(texelFetch(texture, ivec2(w0, p.y))) >> uint(o);
    if (float(w1) < tex_ratio.x && o != 0)
        v |= texel_word(texelFetch(texture, ivec2(w1, p.y))) << uint(32 - o);
    frag_color = vec4(unpack30(v), 1.0);
}
#endif

#if defined(conversion_30_be_to_32_fp)
float unit_component(int u, int c, int y) { return 0.0; }
void main()
{
    ivec2 p = output_pixel();
    frag_color = vec4(unpack_be(p.x, 0, p.y, 3, 10), unpack_be(p.x, 1, p.y, 3, 10), unpack_be(p.x, 2, p.y, 3, 10), 1.0);
}
#endif

// RGB and YCbCr 4:4:4: one unit per pixel, three components.
#if defined(pack_RGB_to_RGB_8b_be_fp) || defined(pack_RGB_to_RGB_10b_be_fp) || defined(pack_RGB_to_RGB_12b_be_fp) ||  \
    defined(pack_RGB_to_YCbCr444_8b_be_fp) || defined(pack_RGB_to_YCbCr444_10b_be_fp)
float unit_component(int u, int c, int y)
{
    vec3 rgb = source(u, y).rgb;
#ifdef HAS_Y_COEFF
    vec3 ycc = rgb_to_ycbcr(rgb);
    // Stream order Cb, Y, Cr.
    return c == 0 ? ycc.y : (c == 1 ? ycc.x : ycc.z);
#else
    return c == 0 ? rgb.r : (c == 1 ? rgb.g : rgb.b);
#endif
}

void main()
{
#if defined(pack_RGB_to_RGB_8b_be_fp) || defined(pack_RGB_to_YCbCr444_8b_be_fp)
    const int bits = 8;
#elif defined(pack_RGB_to_RGB_12b_be_fp)
    const int bits = 12;
#else
    const int bits = 10;
#endif
    ivec2 p = output_pixel();
    frag_color = pack_be(p.x, p.y, 3, bits);
}
#endif

#if defined(unpack_RGB_8b_be_to_RGB_fp) || defined(unpack_RGB_10b_be_to_RGB_fp) ||                                 \
    defined(unpack_YCbCr444_8b_be_to_RGB_fp) || defined(unpack_YCbCr444_10b_be_to_RGB_fp)
float unit_component(int u, int c, int y) { return 0.0; }
void main()
{
#if defined(unpack_RGB_8b_be_to_RGB_fp) || defined(unpack_YCbCr444_8b_be_to_RGB_fp)
    const int bits = 8;
#else
    const int bits = 10;
#endif
    ivec2 p = output_pixel();
    vec3 v = vec3(unpack_be(p.x, 0, p.y, 3, bits), unpack_be(p.x, 1, p.y, 3, bits), unpack_be(p.x, 2, p.y, 3, bits));
#ifdef HAS_Y_COEFF
    frag_color = vec4(ycbcr_to_rgb(vec3(v.y, v.x, v.z)), 1.0);
#else
    frag_color = vec4(v, 1.0);
#endif
}
#endif

// YCbCr 4:2:2: one unit per pair of pixels, Cb Y0 Cr Y1 (chroma of the pair averaged).
#if defined(pack_RGB_to_YCbCr422_8b_be_fp) || defined(pack_RGB_to_YCbCr422_10b_be_fp)
float unit_component(int u, int c, int y)
{
    vec3 a = rgb_to_ycbcr(source(2 * u, y).rgb);
    vec3 b = rgb_to_ycbcr(source(2 * u + 1, y).rgb);
    return c == 0 ? 0.5 * (a.y + b.y) : (c == 1 ? a.x : (c == 2 ? 0.5 * (a.z + b.z) : b.x));
}

void main()
{
#if defined(pack_RGB_to_YCbCr422_8b_be_fp)
    const int bits = 8;
#else
    const int bits = 10;
#endif
    ivec2 p = output_pixel();
    frag_color = pack_be(p.x, p.y, 4, bits);
}
#endif

#if defined(unpack_YCbCr422_8b_be_to_RGB_fp) || defined(unpack_YCbCr422_10b_be_to_RGB_fp)
float unit_component(int u, int c, int y) { return 0.0; }
void main()
{
#if defined(unpack_YCbCr422_8b_be_to_RGB_fp)
    const int bits = 8;
#else
    const int bits = 10;
#endif
    ivec2 p = output_pixel();
    int u = p.x / 2;
    float luma = unpack_be(u, (p.x & 1) != 0 ? 3 : 1, p.y, 4, bits);
    vec3 ycc = vec3(luma, unpack_be(u, 0, p.y, 4, bits), unpack_be(u, 2, p.y, 4, bits));
    frag_color = vec4(ycbcr_to_rgb(ycc), 1.0);
}
#endif

#endif
)glsl";

} // namespace kesa::gl::framework_shaders
