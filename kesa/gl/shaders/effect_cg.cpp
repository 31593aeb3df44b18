// The Cg texts of the generator and effect programs, and the GLSL wrappers of
// user effects. The GLSL that runs the Cg texts here is in effect_glsl.cpp.
#include "kesa/gl/effect_shaders.h"

namespace kesa::gl {

#define KESA_GENERATOR_STRUCTS(output_type)                                                                            \
    "struct vertex_to_fragment { float4 position : POSITION ; float2 tex_coord_0 : TEXCOORD0 ; float3 color : COLOR "  \
    "; } ;\nstruct fragment_output { " output_type " color : COLOR ; } ;\n"

const std::string smpte_bars_source = KESA_GENERATOR_STRUCTS("float4") R"cg(
float3 smpte_bars ( float2 tex_coord , float color_scale )
{
    float3 black = float3 ( 0.04 , 0.04 , 0.04 ) ;
    float3 blackish = float3 ( 0.08 , 0.08 , 0.08 ) ;
    float3 super_black = float3 ( 0 , 0 , 0 ) ;
    float3 super_white = float3 ( 1 , 1 , 1 ) ;
    float level = color_scale * ( 1 - 0.04 ) + 0.04 ;
    float3 red = float3 ( level , 0 , 0 ) ;
    float3 green = float3 ( 0 , level , 0 ) ;
    float3 blue = float3 ( 0 , 0 , level ) ;
    float3 white = red + green + blue ;
    float3 yellow = red + green ;
    float3 cyan = green + blue ;
    float3 magenta = red + blue ;
    float x = tex_coord.x ;
    float y = tex_coord.y ;
    float s = 1.0 / 7.0 ;
    if ( y > 0.25 )
    {
        if ( x < s ) return white ;
        if ( x < 2 * s ) return yellow ;
        if ( x < 3 * s ) return cyan ;
        if ( x < 4 * s ) return green ;
        if ( x < 5 * s ) return magenta ;
        if ( x < 6 * s ) return red ;
        return blue ;
    }
    if ( y > 0.1875 )
    {
        if ( x < s ) return blue ;
        if ( x < 2 * s ) return black ;
        if ( x < 3 * s ) return magenta ;
        if ( x < 4 * s ) return black ;
        if ( x < 5 * s ) return cyan ;
        if ( x < 6 * s ) return black ;
        return white ;
    }
    if ( x < 0.535 )
    {
        if ( x < 0.535 / 3 ) return float3 ( 0 , 0.13 , 0.3 ) ;
        if ( x < 2 * 0.535 / 3 ) return super_white ;
        return float3 ( 0.2 , 0 , 0.4 ) ;
    }
    if ( x < 1 - 2 * s ) return black ;
    if ( x < 1 - 2 * s + s / 3 ) return super_black ;
    if ( x < 1 - 2 * s + 2 * s / 3 ) return black ;
    if ( x < 1 - s ) return blackish ;
    return black ;
}
fragment_output fp_smpte_bars_75 ( vertex_to_fragment IN )
{
    fragment_output OUT ;
    OUT.color = float4 ( smpte_bars ( IN.tex_coord_0 , 0.75 ) , 1 ) ;
    return OUT ;
}
fragment_output fp_smpte_bars_100 ( vertex_to_fragment IN )
{
    fragment_output OUT ;
    OUT.color = float4 ( smpte_bars ( IN.tex_coord_0 , 1 ) , 1 ) ;
    return OUT ;
}
)cg";

const std::string solid_color_source = KESA_GENERATOR_STRUCTS("float4") R"cg(
fragment_output fp_solid_color ( vertex_to_fragment IN , uniform float4 output_color )
{
    fragment_output OUT ;
    OUT.color = output_color ;
    return OUT ;
}
)cg";

const std::string gradient_source = KESA_GENERATOR_STRUCTS("float4") R"cg(
float4 mix ( float4 c1 , float4 c2 , float k ) { return k * c1 + ( 1 - k ) * c2 ; }
fragment_output fp_rectangular_gradient ( vertex_to_fragment IN , uniform float4 s_col , uniform float4 f_col ,
                                          uniform float2 projection_vector , uniform float projection_center )
{
    fragment_output OUT ;
    float d = dot ( projection_vector , IN.tex_coord_0 ) - projection_center ;
    OUT.color = mix ( f_col , s_col , saturate ( 0.5 + d ) ) ;
    return OUT ;
}
fragment_output fp_circular_gradient ( vertex_to_fragment IN , uniform float2 center_pos , uniform float4 start_color ,
                                       uniform float4 final_color , uniform float2 radius , uniform float offset ,
                                       uniform float scale )
{
    fragment_output OUT ;
    float d = length ( ( IN.tex_coord_0 - center_pos ) / radius ) ;
    float t = saturate ( ( d - offset ) * scale ) ;
    OUT.color = mix ( final_color , start_color , t * t ) ;
    return OUT ;
}
)cg";

const std::string delay_source = KESA_GENERATOR_STRUCTS("float3") R"cg(
fragment_output delay_fp ( vertex_to_fragment IN , uniform samplerRECT texture_1 , uniform samplerRECT texture_2 )
{
    fragment_output OUT ;
    float3 c1 = texRECT ( texture_1 , IN.tex_coord_0 ).rgb ;
    float3 c2 = texRECT ( texture_2 , IN.tex_coord_0 ).rgb ;
    float3 d = abs ( c1 - c2 ) ;
    OUT.color = ( d.r + d.g + d.b ) * 0.3333 ;
    return OUT ;
}
)cg";

#undef KESA_GENERATOR_STRUCTS

const std::string projector_homography_source = R"cg(
struct vertex_to_fragment { float4 position : POSITION ; float2 tex_coord_0 : TEXCOORD0 ; float4 color : COLOR ; } ;
struct fragment_output { float4 color : COLOR ; } ;
fragment_output projector_homography_fp ( vertex_to_fragment IN , uniform samplerRECT video_texture ,
                                          uniform float2 video_tex_ratio , uniform float soft_edge ,
                                          uniform float3x3 homography_inverse )
{
    fragment_output OUT ;
    float3 p = mul ( homography_inverse , float3 ( IN.tex_coord_0 , 1 ) ) ;
    float2 v = p.xy / ( p.z + 1e-28 ) * video_tex_ratio ;
    float4 color = texRECT ( video_texture , v ) ;
    float d = min ( min ( v.x , v.y ) , min ( video_tex_ratio.x - v.x , video_tex_ratio.y - v.y ) ) ;
    if ( d < soft_edge ) color *= d / soft_edge ;
    if ( v.x < 0 || v.y < 0 || v.x > video_tex_ratio.x || v.y > video_tex_ratio.y ) color = float4 ( 0 , 0 , 0 , 0 ) ;
    OUT.color = color ;
    return OUT ;
}
)cg";

const std::string pellion_source = R"cg(
struct vertex_input
{
    float4 position : POSITION ;
    float4 normal : NORMAL ;
    float2 tex_coord_0 : TEXCOORD0 ;
    float4 color : COLOR ;
} ;
struct vertex_to_fragment
{
    float4 position : POSITION ;
    float4 color : COLOR ;
    float3 tex_coord_0 : TEXCOORD0 ;
    float4 position_3D : TEXCOORD1 ;
    float4 normal : TEXCOORD2 ;
} ;
struct fragment_output { float4 color : COLOR ; } ;
static const float pi = 3.14159265 ;
static const float shadow_depth_factor = 100 ;
float2 spherical_uv ( float3 p )
{
    float3 v = normalize ( p ) ;
    return float2 ( atan2 ( v.z , v.x ) / ( 2 * pi ) + 0.5 , asin ( v.y ) / pi + 0.5 ) ;
}
float2 cylindrical_uv ( float3 p )
{
    float3 v = normalize ( p ) ;
    return float2 ( atan2 ( v.z , v.x ) / ( 2 * pi ) + 0.5 , p.y + 0.5 ) ;
}
vertex_to_fragment swap_tex_pos_vp ( vertex_input IN , uniform float4x4 modelviewproj , uniform float4x4 modelview_it ,
                                     uniform float4x4 texture_matrix , uniform float2 tex_ratio , uniform float4 params ,
                                     uniform float4 coverage_quad )
{
    vertex_to_fragment OUT ;
    float4 position = float4 ( IN.position.xyz , 1 ) ;
    float4 projection = mul ( modelviewproj , position ) ;
    projection /= projection.w ;
    float4 normal = mul ( modelview_it , float4 ( IN.normal.xyz , 0 ) ) ;
    OUT.normal = params.z > 0.5 ? -normal : normal ;
    OUT.color = IN.color ;
    OUT.position_3D = position ;
    OUT.tex_coord_0 = float3 ( 0 , 0 , 0 ) ;
    float depth = 0 ;
    float mode = params.x ;
    float d = params.w ;
    if ( mode <= 1.5 ) projection.xy = projection.xy * 0.5 + 0.5 ;
    else if ( mode <= 2.5 ) projection.xy = spherical_uv ( projection.xyz ) ;
    else if ( mode <= 3.5 ) projection.xy = cylindrical_uv ( projection.xyz ) ;
    else if ( mode <= 5.5 ) projection.xy = float2 ( 0.5 , 0.5 ) ;
    else
    {
        projection.xy = projection.xy * 0.5 + 0.5 ;
        if ( projection.x < -d || projection.x > 1 + d || projection.y < -d || projection.y > 1 + d ||
             projection.z < -1 - d || projection.z > d )
        {
            OUT.position = float4 ( 0 , 0 , 1000000 , 1 ) ;
            OUT.position_3D = float4 ( 1000000 , 1000000 , 1000000 , 1000000 ) ;
            return OUT ;
        }
        OUT.tex_coord_0.z = projection.z ;
        depth = projection.z ;
    }
    OUT.tex_coord_0.xy = projection.xy * tex_ratio ;
    float2 xy = mul ( texture_matrix , float4 ( IN.tex_coord_0 , 1 , 1 ) ).xy / tex_ratio ;
    xy = ( xy - coverage_quad.xy ) / coverage_quad.zw ;
    OUT.position = float4 ( xy * 2 - 1 , depth , 1 ) ;
    return OUT ;
}
float2 radial_correction ( float2 uv , float2 pixel_aspect , float4 radial_params )
{
    float k1 = radial_params.z ;
    float k2 = radial_params.w ;
    float2 o = ( uv - 0.5 ) * pixel_aspect ;
    float r0 = length ( o ) ;
    if ( r0 > 1e-8 )
    {
        float r = r0 ;
        for ( int i = 0 ; i < 5 ; ++i )
        {
            float r2 = r * r ;
            float denominator = 1 + 3 * k1 * r2 + 5 * k2 * r2 * r2 ;
            if ( abs ( denominator ) > 1e-8 ) r = ( r0 + 2 * k1 * r2 * r + 4 * k2 * r2 * r2 * r ) / denominator ;
        }
        o = o * r / r0 ;
    }
    return o / pixel_aspect + 0.5 ;
}
float4 facing ( float4x4 modelview , float4 position_3D , float4 normal , float4 color , float soft_edge )
{
    float4 q = mul ( modelview , position_3D ) ;
    float3 e = normalize ( -q.xyz / q.w ) ;
    float f = dot ( e , normalize ( normal.xyz ) ) ;
    if ( f < 0 ) color = float4 ( 0 , 0 , 0 , 0 ) ;
    if ( soft_edge > 0 ) color.a *= lerp ( 1 , f , soft_edge ) ;
    return color ;
}
fragment_output pellion_fp ( vertex_to_fragment IN , uniform samplerRECT texture , uniform float2 tex_ratio ,
                             uniform float4x4 modelviewproj , uniform float4x4 modelview , uniform float4 params ,
                             uniform sampler3D shadow_map , uniform float4 shadow_params , uniform float2 pixel_size ,
                             uniform float4 radial_params , uniform float2 params_2 )
{
    fragment_output OUT ;
    float4 color = float4 ( 1 , 1 , 1 , 1 ) ;
    float2 tc = IN.tex_coord_0.xy ;
    float mode = params.x ;
    if ( mode <= 5.5 )
    {
        float4 p = mul ( modelviewproj , IN.position_3D ) ;
        p.xyz /= p.w ;
        float2 uv = float2 ( 0.5 , 0.5 ) ;
        if ( mode <= 1.5 )
        {
            float e = max ( abs ( p.x ) - 1 , abs ( p.y ) - 1 ) ;
            if ( e >= params_2.y ) discard ;
            color.a = saturate ( ( params_2.y - e ) / ( params_2.x + params_2.y ) ) ;
            if ( mode < 0.5 && ( p.z >= 1 || p.z < 0 ) ) discard ;
            uv = p.xy * 0.5 + 0.5 ;
            if ( pixel_size.x > 0 ) uv = radial_correction ( uv , pixel_size , radial_params ) ;
            if ( shadow_params.z > 0 )
            {
                float2 s = uv * shadow_params.xy ;
                float2 lo = floor ( s ) / shadow_params.xy ;
                float2 hi = ceil ( s ) / shadow_params.xy ;
                float2 w = frac ( s ) ;
                float d00 = tex3D ( shadow_map , float3 ( lo.x , lo.y , shadow_params.z ) ).x ;
                float d10 = tex3D ( shadow_map , float3 ( hi.x , lo.y , shadow_params.z ) ).x ;
                float d01 = tex3D ( shadow_map , float3 ( lo.x , hi.y , shadow_params.z ) ).x ;
                float d11 = tex3D ( shadow_map , float3 ( hi.x , hi.y , shadow_params.z ) ).x ;
                float map_depth = lerp ( lerp ( d00 , d10 , w.x ) , lerp ( d01 , d11 , w.x ) , w.y ) ;
                float depth = p.z * p.w / shadow_depth_factor ;
                color *= 1 - saturate ( ( depth - map_depth ) / shadow_params.w ) ;
            }
        }
        else if ( mode <= 2.5 )
            uv = spherical_uv ( p.xyz ) ;
        else if ( mode <= 3.5 )
        {
            uv = cylindrical_uv ( p.xyz ) ;
            if ( uv.y < 0 || uv.y > 1 ) color = float4 ( 0 , 0 , 0 , 0 ) ;
        }
        if ( params.y > 0.5 ) uv.y = 1 - uv.y ;
        tc = uv * tex_ratio ;
    }
    color *= texRECT ( texture , tc ) ;
    if ( params.z > 0.5 || params.w > 0 )
        color = facing ( modelview , IN.position_3D , IN.normal , color , params.w ) ;
    OUT.color = color ;
    return OUT ;
}
fragment_output cubemap_fp ( vertex_to_fragment IN , uniform samplerRECT texture , uniform float2 tex_ratio ,
                             uniform float4x4 modelviewproj , uniform float4x4 modelview , uniform float4 params )
{
    fragment_output OUT ;
    float2 tc = IN.tex_coord_0.xy ;
    if ( tc.x < 0 || tc.y < 0 || tc.x > tex_ratio.x || tc.y > tex_ratio.y )
    {
        OUT.color = float4 ( 0 , 0 , 0 , 0 ) ;
        return OUT ;
    }
    float2 uv = tc / tex_ratio ;
    if ( params.x <= 5.5 )
    {
        float4 p = mul ( modelviewproj , IN.position_3D ) ;
        p /= p.w ;
        float3 v = normalize ( p.xyz ) ;
        float3 face ;
        float2 cell ;
        if ( abs ( v.y ) > abs ( v.x ) && abs ( v.y ) > abs ( v.z ) )
        {
            face = v.y > 0 ? float3 ( -p.x , -p.z , p.y ) : float3 ( p.x , -p.z , p.y ) ;
            cell = v.y > 0 ? float2 ( 1.0 / 3.0 , 0 ) : float2 ( 0 , 0 ) ;
        }
        else if ( abs ( v.x ) > abs ( v.z ) )
        {
            face = v.x > 0 ? float3 ( p.z , p.y , p.x ) : float3 ( p.z , -p.y , p.x ) ;
            cell = v.x > 0 ? float2 ( 0 , 0.5 ) : float2 ( 2.0 / 3.0 , 0.5 ) ;
        }
        else
        {
            face = v.z > 0 ? float3 ( -p.x , p.y , p.z ) : float3 ( -p.x , -p.y , p.z ) ;
            cell = v.z > 0 ? float2 ( 2.0 / 3.0 , 0 ) : float2 ( 1.0 / 3.0 , 0.5 ) ;
        }
        const float n = 0.001 ;
        const float f = 100 ;
        float4x4 projection = float4x4 ( 1 , 0 , 0 , 0 , 0 , 1 , 0 , 0 , 0 , 0 , ( n + f ) / ( n - f ) ,
                                         2 * n * f / ( n - f ) , 0 , 0 , 1 , 0 ) ;
        float4 q = mul ( projection , float4 ( face , 1 ) ) ;
        uv = ( q.xy / q.w * 0.5 + 0.5 ) * float2 ( 1.0 / 3.0 , 0.5 ) + cell ;
    }
    if ( params.y != 0 ) uv.y = 1 - uv.y ;
    float4 color = texRECT ( texture , uv * tex_ratio ) ;
    if ( params.z > 0.5 ) color = facing ( modelview , IN.position_3D , IN.normal , color , 0 ) ;
    OUT.color = color ;
    return OUT ;
}
fragment_output volumic_fp ( vertex_to_fragment IN , uniform samplerRECT texture , uniform float2 tex_ratio ,
                             uniform float3 tex_translate , uniform float3 tex_scale , uniform float mix_func )
{
    fragment_output OUT ;
    float3 q = ( IN.position_3D.xyz + tex_translate ) * tex_scale ;
    float3 c1 = texRECT ( texture , float2 ( q.x * tex_ratio.x / 3 , q.y * tex_ratio.y ) ).rgb ;
    float3 c2 = texRECT ( texture , float2 ( ( q.z + 1 ) * tex_ratio.x / 3 , q.y * tex_ratio.y ) ).rgb ;
    float3 c3 = texRECT ( texture , float2 ( ( q.z + 2 ) * tex_ratio.x / 3 , q.x * tex_ratio.y ) ).rgb ;
    float3 rgb = mix_func < 1 ? c1 * c2 * c3 : mix_func < 2 ? min ( c1 , min ( c2 , c3 ) )
               : mix_func < 3 ? max ( c1 , max ( c2 , c3 ) ) : c1 + c2 + c3 ;
    OUT.color = float4 ( rgb , 1 ) ;
    return OUT ;
}
)cg";

const std::string auto_fx_cg_vertex_source = R"cg(
struct vs_in { float3 pos : POSITION ; float4 col : COLOR ; float2 tex : TEXCOORD ; } ;
struct vs_out { float4 pos : POSITION ; float4 col : COLOR ; float2 tex : TEXCOORD ; } ;
vs_out main ( vs_in IN , uniform float4x4 modelViewProj , uniform float2 vs_tex_scale )
{
    vs_out OUT ;
    OUT.pos = mul ( modelViewProj , float4 ( IN.pos , 1 ) ) ;
    OUT.col = IN.col ;
    OUT.tex = IN.tex * vs_tex_scale ;
    return OUT ;
}
)cg";

const std::string auto_fx_glsl_vertex_source = R"glsl(#version 460
layout(location = 0) in vec3 iPos;
layout(location = 3) in vec4 iCol;
layout(location = 8) in vec2 iTex;
layout(location = 0) uniform mat4 modelViewProj;
layout(location = 0) out vec2 TexCoord0;
layout(location = 1) out vec4 Color0;
layout(location = 2) out vec3 Normal0;
void main()
{
    gl_Position = modelViewProj * vec4(iPos, 1.0);
    Color0 = iCol;
    TexCoord0 = iTex;
}
)glsl";

const std::string auto_fx_glsl_header_source = R"glsl(#version 460
layout(location = 0) in vec2 TexCoord0;
layout(location = 1) in vec4 Color0;
layout(location = 2) in vec3 Normal0;
out vec4 FragColor;
)glsl";

const std::string auto_fx_glsl_footer_source = R"glsl(
void main() { FragColor = auto_fx_entry_point(); }
)glsl";

std::string auto_fx_glsl_fragment_source(const std::string& user_text)
{
    return auto_fx_glsl_header_source + user_text + "\n" + auto_fx_glsl_footer_source;
}

} // namespace kesa::gl
