// The packed 10-bit conversion programs: the Cg text of the row converters,
// registered with the framework's pixel-packing library as their GLSL, and
// the compute packer.
#include "kesa/gl/pixel_conversion_shaders.h"

#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/framework_shaders.h"

namespace kesa::gl {

const std::string pixel_conversion_source = R"cg(
typedef float2 vec2 ;
typedef float3 vec3 ;
typedef float4 vec4 ;
typedef uint3 uvec3 ;
typedef uint4 uvec4 ;
struct vertex_to_fragment { vec4 position : POSITION ; vec2 tex_coord_0 : TEXCOORD0 ; vec4 color : COLOR ; } ;
struct fragment_output { vec4 color : COLOR ; } ;
uint reverse_bits ( uint v , int count )
{
    uint r = 0 ;
    for ( int i = 0 ; i < count ; ++i ) r |= ( ( v >> i ) & 1 ) << ( count - 1 - i ) ;
    return r ;
}
uint pack_reversed ( vec3 c )
{
    uvec3 v = uvec3 ( round ( saturate ( c ) * 1023 ) ) ;
    return reverse_bits ( v.x , 10 ) | ( reverse_bits ( v.y , 10 ) << 10 ) | ( reverse_bits ( v.z , 10 ) << 20 ) ;
}
uint texel_word ( vec4 c )
{
    uvec4 b = uvec4 ( floor ( c * 255 ) ) ;
    return b.x | ( b.y << 8 ) | ( b.z << 16 ) | ( b.w << 24 ) ;
}
fragment_output no_conversion_fp ( vertex_to_fragment IN , uniform samplerRECT texture , uniform vec2 tex_ratio )
{
    fragment_output OUT ;
    OUT.color = saturate ( texRECT ( texture , IN.tex_coord_0 ) ) ;
    return OUT ;
}
fragment_output conversion_32_to_30_be_fp ( vertex_to_fragment IN , uniform samplerRECT texture , uniform vec2 tex_ratio )
{
    fragment_output OUT ;
    int k = int ( floor ( IN.tex_coord_0.x ) ) ;
    int p0 = ( 32 * k ) / 30 ;
    vec4 c0 = saturate ( texRECT ( texture , vec2 ( p0 + 0.5 , IN.tex_coord_0.y ) ) ) ;
    vec4 c1 = saturate ( texRECT ( texture , vec2 ( p0 + 1.5 , IN.tex_coord_0.y ) ) ) ;
    int o = ( 32 * k ) % 30 ;
    uint word = reverse_bits ( ( pack_reversed ( c0.rgb ) >> o ) | ( pack_reversed ( c1.rgb ) << ( 30 - o ) ) , 32 ) ;
    OUT.color = vec4 ( word >> 24 , ( word >> 16 ) & 255 , ( word >> 8 ) & 255 , word & 255 ) / 255 ;
    return OUT ;
}
fragment_output conversion_30_to_32_fp ( vertex_to_fragment IN , uniform samplerRECT texture , uniform vec2 tex_ratio )
{
    fragment_output OUT ;
    int x = int ( floor ( IN.tex_coord_0.x ) ) ;
    int w0 = ( 30 * x ) / 32 ;
    int w1 = ( 30 * ( x + 1 ) ) / 32 ;
    int o = ( 30 * x ) % 32 ;
    uint v = texel_word ( texRECT ( texture , vec2 ( w0 + 0.5 , IN.tex_coord_0.y ) ) ) >> o ;
    if ( w1 < tex_ratio.x && o != 0 )
        v |= texel_word ( texRECT ( texture , vec2 ( w1 + 0.5 , IN.tex_coord_0.y ) ) ) << ( 32 - o ) ;
    OUT.color = vec4 ( vec3 ( v & 1023 , ( v >> 10 ) & 1023 , ( v >> 20 ) & 1023 ) / 1023 , 1 ) ;
    return OUT ;
}
)cg";

// One invocation per output word d: the 32 stream bits from bit 32d on, taken
// from the two pixels they fall in (the image read as one run of pixels in
// row order). Loads past the image read zero; words past the buffer are not
// written.
const std::string pgroup_pack_compute_source = R"glsl(#version 460 core
layout(local_size_x = 32, local_size_y = 1, local_size_z = 1) in;
layout(binding = 0, rgba8) readonly uniform image2D src_image_rgba8;
layout(binding = 0, rgb10_a2) readonly uniform image2D src_image_rgb10_a2;
layout(binding = 0, rgba16) readonly uniform image2D src_image_rgba16;
layout(binding = 0, rgba16f) readonly uniform image2D src_image_rgba16f;
layout(binding = 0, rgba32f) readonly uniform image2D src_image_rgba32f;
layout(std430, binding = 1) buffer dst_buffer { uint dwords[]; };
layout(location = 0) uniform uint src_image_format = 0u;

ivec2 image_size()
{
    switch (src_image_format) {
    case 8u: return imageSize(src_image_rgba8);
    case 10u: return imageSize(src_image_rgb10_a2);
    case 16u: return imageSize(src_image_rgba16);
    case 0x32Fu: return imageSize(src_image_rgba32f);
    default: return imageSize(src_image_rgba16f);
    }
}

vec4 load(ivec2 p)
{
    switch (src_image_format) {
    case 8u: return imageLoad(src_image_rgba8, p);
    case 10u: return imageLoad(src_image_rgb10_a2, p);
    case 16u: return imageLoad(src_image_rgba16, p);
    case 0x32Fu: return imageLoad(src_image_rgba32f, p);
    default: return imageLoad(src_image_rgba16f, p);
    }
}

uint pixel(uint index, int width)
{
    uint w = uint(max(width, 1));
    uvec3 v = uvec3(clamp(load(ivec2(int(index % w), int(index / w))).rgb, 0.0, 1.0) * 1023.0);
    return v.r | (v.g << 10) | (v.b << 20);
}

void main()
{
    uint d = gl_GlobalInvocationID.x;
    if (d >= uint(dwords.length()))
        return;
    int width = image_size().x;
    uint p0 = (32u * d) / 30u;
    uint o = (32u * d) % 30u;
    dwords[d] = (pixel(p0 + 1u, width) << (30u - o)) | (pixel(p0, width) >> o);
}
)glsl";

std::int64_t pgroup_pack_word_count(std::int64_t width, std::int64_t height) { return width * height * 30 / 32; }

std::int64_t pgroup_pack_group_count(std::int64_t width, std::int64_t height)
{
    return (pgroup_pack_word_count(width, height) + 31) / 32;
}

namespace {

template <const char* Entry>
cg_translation make_conversion()
{
    using d = cg_parameter_decl;
    return {"",
            pixel_conversion_source,
            Entry,
            framework_shaders::select_entry_point(framework_shaders::pixel_packing_library, Entry),
            {d{"IN", cg::type_struct, cg::variability_varying}, d{"texture", cg::type_sampler_rect},
             d{"tex_ratio", cg::type_float2}}};
}

constexpr char no_conversion[] = "no_conversion_fp";
constexpr char pack_be[] = "conversion_32_to_30_be_fp";
constexpr char unpack[] = "conversion_30_to_32_fp";

const cg_translation_registrar registrars[] = {
    cg_translation_registrar(make_conversion<no_conversion>),
    cg_translation_registrar(make_conversion<pack_be>),
    cg_translation_registrar(make_conversion<unpack>),
};

} // namespace

} // namespace kesa::gl
