// The Cg texts of the layer compositing programs. The GLSL that runs them on
// this platform is in compositing_glsl.cpp.
#include "kesa/gl/compositing_shaders.h"

namespace kesa::gl {

const std::string color_correction_source = R"cg(
float3 hue_2_rgb ( float h )
{
    float r = abs ( h * 6 - 3 ) - 1 ;
    float g = 2 - abs ( h * 6 - 2 ) ;
    float b = 2 - abs ( h * 6 - 4 ) ;
    return saturate ( float3 ( r , g , b ) ) ;
}
float rgbcv_2_hue ( float3 rgb , float c , float v )
{
    float3 d = ( v - rgb ) / c ;
    d.rgb -= d.brg ;
    d.rgb += float3 ( 2 , 4 , 6 ) ;
    d.brg = step ( v , rgb ) * d.brg ;
    float h = max ( d.r , max ( d.g , d.b ) ) ;
    return frac ( h / 6 ) ;
}
float3 hsl_2_rgb ( float3 h )
{
    float3 c = hue_2_rgb ( h.x / 360 ) ;
    float chroma = ( 1 - abs ( 2 * h.z - 1 ) ) * h.y ;
    return ( c - 0.5 ) * chroma + h.z ;
}
float3 rgb_2_hsl ( float3 c )
{
    float v = max ( c.r , max ( c.g , c.b ) ) ;
    float m = min ( c.r , min ( c.g , c.b ) ) ;
    float l = ( v + m ) * 0.5 ;
    float chroma = v - m ;
    float3 hsl = float3 ( 0 , 0 , l ) ;
    if ( chroma != 0 )
    {
        hsl.y = chroma / ( 1 - abs ( 2 * l - 1 ) ) ;
        hsl.x = rgbcv_2_hue ( c , chroma , v ) * 360 ;
    }
    return hsl ;
}
float3 clamp_hdr ( float3 c , bool on ) { return on ? saturate ( c ) : c ; }
float3 tone_tint ( float hue ) { return hue_2_rgb ( hue / 360 ) - hue_2_rgb ( fmod ( hue + 180 , 360 ) / 360 ) ; }
float3 color_correction ( float3 color , float2 bc , float3 hsl , float3 gamma , float3 gain , float3 invert ,
                          float2 input_levels , float2 output_levels , float2 shadows , float2 midtones ,
                          float2 highlights , samplerRECT curves_color_map , float3 curves_color_map_options )
{
    bool clamp_on = curves_color_map_options.z > 0.5 ;
    if ( abs ( hsl.z ) > 0.001 || hsl.x > 0.001 || hsl.y < 0.99 || hsl.y > 1.01 )
    {
        float3 h = rgb_2_hsl ( color ) ;
        h.x = fmod ( h.x + hsl.x , 360 ) ;
        h.y *= hsl.y ;
        h.z *= 1 + hsl.z ;
        if ( clamp_on ) h.yz = saturate ( h.yz ) ;
        color = hsl_2_rgb ( h ) ;
    }
    if ( abs ( bc.x ) > 0.001 || abs ( bc.y ) > 0.001 )
    {
        color += bc.x ;
        color = ( color - 0.5 ) * max ( bc.y + 1 , 0 ) + 0.5 ;
    }
    color *= gain ;
    if ( curves_color_map_options.x > 0.5 )
    {
        color = clamp_hdr ( color , clamp_on ) ;
        float3 x = clamp ( color * 255 + 0.5 , 0 , 255 ) ;
        color = float3 ( texRECT ( curves_color_map , float2 ( x.r , 0.5 ) ).x ,
                         texRECT ( curves_color_map , float2 ( x.g , 0.5 ) ).y ,
                         texRECT ( curves_color_map , float2 ( x.b , 0.5 ) ).z ) ;
        if ( curves_color_map_options.y > 3 )
        {
            x = clamp ( color * 255 + 0.5 , 0 , 255 ) ;
            color = float3 ( texRECT ( curves_color_map , float2 ( x.r , 0.5 ) ).w ,
                             texRECT ( curves_color_map , float2 ( x.g , 0.5 ) ).w ,
                             texRECT ( curves_color_map , float2 ( x.b , 0.5 ) ).w ) ;
        }
    }
    color = clamp_hdr ( color , clamp_on ) ;
    color = invert > 0.5 ? 1 - color : color ;
    float gray = dot ( color , float3 ( 0.3 , 0.59 , 0.11 ) ) ;
    if ( abs ( shadows.y ) > 0.001 )
    {
        color += tone_tint ( shadows.x ) * ( cos ( 1.5708 * gray + 1.5708 ) + 1 ) * shadows.y / 4 ;
        color = clamp_hdr ( color , clamp_on ) ;
    }
    if ( abs ( midtones.y ) > 0.001 )
    {
        float weight = ( ( cos ( -3.14159 + 6.2832 * gray ) + 1 ) / 2 ) * midtones.y ;
        color += tone_tint ( midtones.x ) * weight / 4 ;
        color = clamp_hdr ( color , clamp_on ) ;
    }
    if ( abs ( highlights.y ) > 0.001 )
    {
        float weight = ( cos ( 1.5708 * gray + 3.14159 ) + 1 ) * highlights.y ;
        color += tone_tint ( highlights.x ) * weight / 4 ;
        color = clamp_hdr ( color , clamp_on ) ;
    }
    if ( input_levels.x > 0 || input_levels.y < 1 )
        color = ( color - input_levels.x ) / ( input_levels.y - input_levels.x ) ;
    color = ( gamma < 0.999 || gamma > 1.001 ) ? pow ( max ( color , 0 ) , gamma ) : color ;
    color = clamp_hdr ( color , clamp_on ) ;
    if ( output_levels.x > 0 || output_levels.y < 1 )
        color = color * ( output_levels.y - output_levels.x ) + output_levels.x ;
    return color ;
}
)cg";

const std::string simple_color_correction_source = R"cg(
float3 color_correction ( float3 c , float3 correction_parameters )
{
    return pow ( c , correction_parameters.z ) * correction_parameters.y + correction_parameters.x ;
}
float color_correction ( float v , float3 correction_parameters )
{
    v = v * correction_parameters.y ;
    v = v > 0.5 ? 1 - 0.5 * pow ( 2 * ( 1 - v ) , correction_parameters.x ) : 0.5 * pow ( 2 * v , correction_parameters.x ) ;
    return pow ( v , correction_parameters.z ) ;
}
)cg";

const std::string transform_header_source = R"cg(
struct vertex_to_fragment
{
    float4 position : POSITION ;
    float2 screen_pos : WPOS ;
    float2 tex_coord_0 : TEXCOORD0 ;
    float4 color : COLOR ;
} ;
struct fragment_output
{
    float4 color : COLOR ;
} ;
float3 hue_2_rgb_x ( float h )
{
    return saturate ( float3 ( abs ( h * 6 - 3 ) - 1 , 2 - abs ( h * 6 - 2 ) , 2 - abs ( h * 6 - 4 ) ) ) ;
}
float3 hsl_2_rgb_x ( float3 h )
{
    float3 c = hue_2_rgb_x ( h.x / 360 ) ;
    float chroma = ( 1 - abs ( 2 * h.z - 1 ) ) * h.y ;
    return ( c - 0.5 ) * chroma + h.z ;
}
float3 rgb_2_hsl_x ( float3 c )
{
    float m = min ( c.r , min ( c.g , c.b ) ) ;
    float M = max ( c.r , max ( c.g , c.b ) ) ;
    float d = M - m ;
    float l = ( M + m ) / 2 ;
    if ( d < 0.01 ) return float3 ( 0 , 0 , l ) ;
    float s = 2 * d * l ;
    float3 dc = ( ( M - c ) / 6 + d / 2 ) / d ;
    float h = 0 ;
    if ( c.r == M ) h = dc.b - dc.g ;
    else if ( c.g == M ) h = 1.0 / 3.0 + dc.r - dc.b ;
    else if ( c.b == M ) h = 2.0 / 3.0 + dc.g - dc.r ;
    if ( h < 0 ) h += 1 ;
    if ( h > 1 ) h -= 1 ;
    return float3 ( h * 360 , s , l ) ;
}
float3 hsv_2_rgb ( float3 hsv )
{
    float h = hsv.x ;
    float s = hsv.y ;
    float v = hsv.z ;
    if ( s < 0.001 ) return float3 ( v , v , v ) ;
    if ( floor ( h + 0.5 ) >= 360 ) h = 0 ;
    h = h / 60 ;
    float i = floor ( h ) ;
    float f = h - i ;
    float p = v * ( 1 - s ) ;
    float q = v * ( 1 - s * f ) ;
    float t = v * ( 1 - s * ( 1 - f ) ) ;
    if ( i < 1 ) return float3 ( v , t , p ) ;
    if ( i < 2 ) return float3 ( q , v , p ) ;
    if ( i < 3 ) return float3 ( p , v , t ) ;
    if ( i < 4 ) return float3 ( p , q , v ) ;
    if ( i < 5 ) return float3 ( t , p , v ) ;
    return float3 ( v , p , q ) ;
}
float3 rgb_2_hsv ( float3 c )
{
    float M = max ( c.r , max ( c.g , c.b ) ) ;
    float m = min ( c.r , min ( c.g , c.b ) ) ;
    float s = M > 0.001 ? ( M - m ) / M : 0 ;
    if ( s < 0.001 ) return float3 ( -1 , s , M ) ;
    float d = M - m ;
    float M8 = floor ( M * 255 + 0.5 ) ;
    float h ;
    if ( floor ( c.r * 255 + 0.5 ) == M8 ) h = ( c.g - c.b ) / d ;
    else if ( floor ( c.g * 255 + 0.5 ) == M8 ) h = 2 + ( c.b - c.r ) / d ;
    else h = 4 + ( c.r - c.g ) / d ;
    h = h * 60 ;
    if ( h < 0 ) h += 360 ;
    return float3 ( h , s , M ) ;
}
)cg";

const std::string blend_func_plain_snippet = "float3 blend_func_custom ( float3 a , float3 b ) { return b ; }\n";

#define KESA_BLEND_SNIPPET(body) "float3 blend_func_custom ( float3 a , float3 b ) { " body " }\n"
#define KESA_HSL_SNIPPET(h, s, l)                                                                                      \
    KESA_BLEND_SNIPPET("float3 x = rgb_2_hsl_x ( a ) ; float3 y = rgb_2_hsl_x ( b ) ; return hsl_2_rgb_x ( float3 "   \
                       "( " h " , " s " , " l " ) ) ;")

const std::array<std::string, 16> blend_func_custom_snippets = {
    KESA_BLEND_SNIPPET("return a < 0.5 ? 2 * a * b : 1 - 2 * ( 1 - a ) * ( 1 - b ) ;"),
    KESA_BLEND_SNIPPET(
        "return b < 0.5 ? 2 * a * b + a * a * ( 1 - 2 * b ) : 2 * a * ( 1 - b ) + sqrt ( a ) * ( 2 * b - 1 ) ;"),
    KESA_BLEND_SNIPPET("return b < 0.5 ? 2 * a * b : 1 - 2 * ( 1 - a ) * ( 1 - b ) ;"),
    KESA_BLEND_SNIPPET("return a * b ;"),
    KESA_BLEND_SNIPPET("return a * b ;"),
    KESA_HSL_SNIPPET("y.x", "y.y", "x.z"),
    KESA_BLEND_SNIPPET("return a / ( 1 - b ) ;"),
    KESA_BLEND_SNIPPET("return 1 - ( 1 - a ) / b ;"),
    KESA_BLEND_SNIPPET("return a + b - 1 ;"),
    KESA_BLEND_SNIPPET("return a / b ;"),
    KESA_BLEND_SNIPPET("return abs ( a - b ) ;"),
    KESA_BLEND_SNIPPET("return 1 - ( 1 - b ) * ( 1 - a ) ;"),
    KESA_BLEND_SNIPPET("return 0.5 - 2 * ( b - 0.5 ) * ( a - 0.5 ) ;"),
    KESA_HSL_SNIPPET("y.x", "x.y", "x.z"),
    KESA_HSL_SNIPPET("x.x", "y.y", "x.z"),
    KESA_HSL_SNIPPET("x.x", "x.y", "y.z"),
};

#undef KESA_HSL_SNIPPET
#undef KESA_BLEND_SNIPPET

// The parameters of both entries, in the order the layer sets them.
#define KESA_TRANSFORM_PARAMETERS                                                                                      \
    "vertex_to_fragment IN , uniform samplerRECT texture , uniform samplerRECT alpha_texture , uniform float4 "        \
    "texture_size , uniform float2 alpha_texture_size , uniform float4 crop_params , uniform float4 crop_params_2 , "  \
    "uniform samplerRECT texture_back , uniform float3 texture_back_params , uniform float4 alpha_bcg_params , "       \
    "uniform float4 alpha_options , uniform float2 bc , uniform float3 hsl , uniform float3 gamma , uniform float3 "   \
    "gain , uniform float3 invert , uniform float2 input_levels , uniform float2 output_levels , uniform float2 "      \
    "shadows , uniform float2 midtones , uniform float2 highlights , uniform samplerRECT curves_color_map , uniform "  \
    "float3 curves_color_map_options"

const std::string transform_fp_source = R"cg(
float4 sample_layer ( samplerRECT texture , float2 t , float2 f )
{
    if ( f.x <= 1 && f.y <= 1 ) return texRECT ( texture , t ) ;
    float4 sum = float4 ( 0 , 0 , 0 , 0 ) ;
    for ( float j = 0 ; j < f.y ; j += 1 )
        for ( float i = 0 ; i < f.x ; i += 1 )
            sum += saturate ( f.x - i ) * saturate ( f.y - j ) * texRECT ( texture , t + float2 ( i , j ) ) ;
    return sum * ( 1 / ( f.x * f.y ) ) ;
}
fragment_output transform_fp ( )cg" KESA_TRANSFORM_PARAMETERS R"cg( )
{
    fragment_output OUT ;
    float2 m = IN.tex_coord_0 / texture_size.xy ;
    float2 f = texture_size.zw ;
    float4 sampled = float4 ( 0 , 0 , 0 , 0 ) ;
    float soft = crop_params_2.w ;
    float left = crop_params.x ;
    float right = crop_params.y ;
    float top = crop_params.z ;
    float bottom = crop_params.w ;
    float2 edge = float2 ( 0 , 0 ) ;
    if ( crop_params_2.z > 0.5 )
    {
        float2 n = IN.tex_coord_0 / texture_size.xy ;
        n.x = n.x * ( right - left ) + left ;
        n.y = n.y * ( top - bottom ) + bottom ;
        edge = min ( abs ( float2 ( right , bottom ) - n ) , abs ( float2 ( left , top ) - n ) ) ;
        n -= crop_params_2.xy ;
        float2 t = n * texture_size.xy ;
        if ( t.x >= 0 && t.x < texture_size.x && t.y >= 0 && t.y < texture_size.y )
        {
            sampled = sample_layer ( texture , t , f ) ;
            edge /= float2 ( right - left , top - bottom ) ;
        }
    }
    else
    {
        float2 t = IN.tex_coord_0 + crop_params_2.xy * texture_size.xy ;
        float2 n = t / texture_size.xy ;
        if ( n.x > left && n.x < right && n.y > bottom && n.y < top )
        {
            sampled = sample_layer ( texture , t , f ) ;
            edge = min ( abs ( float2 ( right , bottom ) - n ) , abs ( float2 ( left , top ) - n ) ) ;
        }
    }
    float3 rgb = color_correction ( sampled.rgb , bc , hsl , gamma , gain , invert , input_levels , output_levels ,
                                    shadows , midtones , highlights , curves_color_map , curves_color_map_options ) ;
    float alpha = sampled.a ;
    if ( texture_back_params.x > 0 )
        rgb = blend_func_custom ( texRECT ( texture_back , IN.screen_pos ).rgb , rgb ) ;
    if ( alpha_options.x < 0.5 )
    {
        float4 s = alpha_options.w > 0.5 ? texRECT ( alpha_texture , m * alpha_texture_size ) : sampled ;
        alpha = alpha_options.y > 0.5 ? 0.333 * ( s.r + s.g + s.b ) : s.a ;
        alpha = pow ( alpha * alpha_bcg_params.y , alpha_bcg_params.z ) + alpha_bcg_params.x ;
        if ( alpha_bcg_params.w >= 0.5 ) alpha = 1 - alpha ;
        if ( alpha_options.z > 0.5 )
        {
            rgb = float3 ( alpha , alpha , alpha ) ;
            alpha = 1 ;
        }
    }
    if ( soft > 0 )
    {
        if ( edge.x < soft ) alpha *= edge.x / soft ;
        if ( edge.y < soft ) alpha *= edge.y / soft ;
    }
    OUT.color = IN.color * float4 ( rgb , alpha ) ;
    return OUT ;
}
)cg";

const std::string straight_fp_source = R"cg(
fragment_output straight_fp ( )cg" KESA_TRANSFORM_PARAMETERS R"cg( )
{
    fragment_output OUT ;
    OUT.color = IN.color * texRECT ( texture , IN.tex_coord_0 ) ;
    return OUT ;
}
)cg";

#undef KESA_TRANSFORM_PARAMETERS

} // namespace kesa::gl
