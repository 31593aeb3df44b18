// The Cg texts of the scene renderer. They are the keys under which the GLSL
// translations (scene_shaders_glsl.cpp) are registered, and the texts a Cg
// runtime would compile.
#include "kesa/sg/render/scene_shaders.h"

#include "kesa/gl/compositing_shaders.h"

namespace kesa::sg::render {

const std::string scene_source_template = R"cg(
#define shadow_map_factor 100.0
struct vertex_input { float4 position : POSITION ; float4 normal : NORMAL ; float2 tex_coord : TEXCOORD0 ; float4 color : COLOR ; } ;
struct vertex_output { float4 position : POSITION ; float2 tex_coord : TEXCOORD0 ; float4 pj_position : TEXCOORD1 ; float3 cam_vector : TEXCOORD2 ; float3 normal : TEXCOORD3 ; float3 position_3d : TEXCOORD4 ; float4 color : COLOR ; } ;
struct fragment_output { float4 color : COLOR ; } ;
vertex_output shadow_gl_vp ( vertex_input IN , uniform float4x4 mvp , uniform float4x4 object , uniform float4 params )
{
    vertex_output OUT ; float4 p = float4 ( IN.position.xyz , 1 ) ; OUT.position = mul ( mvp , p ) ;
    OUT.position_3d = mul ( object , p ).xyz ; OUT.tex_coord = IN.tex_coord ; OUT.color = IN.color ;
    float3 n = normalize ( IN.normal.xyz ) ; if ( params.x > 0.5 ) n = -n ;
    OUT.normal = normalize ( mul ( object , float4 ( n , 0 ) ).xyz ) ; OUT.pj_position = OUT.position ; OUT.cam_vector = 0 ;
    return OUT ;
}
vertex_output shading_gl_vp ( vertex_input IN , uniform float4x4 mvp , uniform float4x4 object )
{
    vertex_output OUT ; float4 p = float4 ( IN.position.xyz , 1 ) ; OUT.position = mul ( mvp , p ) ;
    OUT.position_3d = mul ( object , p ).xyz ; OUT.tex_coord = IN.tex_coord ; OUT.color = IN.color ;
    OUT.normal = normalize ( mul ( object , float4 ( normalize ( IN.normal.xyz ) , 0 ) ).xyz ) ; OUT.pj_position = OUT.position ; OUT.cam_vector = 0 ;
    return OUT ;
}
vertex_output depth_gl_vp ( vertex_input IN , uniform float4x4 mvp , uniform float4x4 object , uniform float3 params )
{
    vertex_output OUT ; float4 p = float4 ( IN.position.xyz , 1 ) ; OUT.position = mul ( mvp , p ) ;
    OUT.position_3d = mul ( object , p ).xyz ; OUT.tex_coord = 0 ; OUT.color = 0 ; OUT.normal = 0 ; OUT.pj_position = 0 ; OUT.cam_vector = 0 ;
    return OUT ;
}
fragment_output depth_gl_fp ( vertex_output IN , uniform float4x4 mvp , uniform float4 params )
{
    fragment_output OUT ; float z = mul ( mvp , float4 ( IN.position_3d , 1 ) ).z ;
    OUT.color = float4 ( z / shadow_map_factor , z / shadow_map_factor , params.x , 1 ) ; return OUT ;
}
vertex_output texture_rendering_vp ( vertex_input IN , uniform float4x4 projection , uniform float4x4 modelview )
{
    vertex_output OUT ; float4 p = float4 ( IN.tex_coord.x , IN.tex_coord.y , -0.5 , 1 ) ;
    p = mul ( projection , mul ( modelview , p ) ) ; OUT.position = p / p.w ;
    OUT.tex_coord = IN.tex_coord ; OUT.color = IN.color ; OUT.normal = 0 ; OUT.position_3d = 0 ; OUT.pj_position = 0 ; OUT.cam_vector = 0 ;
    return OUT ;
}
fragment_output tex_coord_fp ( vertex_output IN )
{
    fragment_output OUT ; OUT.color = float4 ( IN.tex_coord , 1 , 1 ) ; return OUT ;
}
fragment_output color_invert_fp ( vertex_output IN , uniform float alpha , uniform float2 texture_size , uniform samplerRECT texture )
{
    fragment_output OUT ; OUT.color.rgb = 1 - texRECT ( texture , IN.tex_coord * texture_size ).rgb ; OUT.color.a = alpha ; return OUT ;
}
fragment_output shading_gl_fp ( vertex_output IN , uniform float3 camera_center , uniform float3 ambient_color , uniform float3 diffuse_color , uniform float4 specular_color , uniform float4 light_pos [ 100 ] , uniform float3 light_color [ 100 ] , uniform float4 light_params , uniform float4 object_params )
{
    fragment_output OUT ; float3 P = IN.position_3d ; float3 N = normalize ( IN.normal ) ;
    if ( object_params.x > 0.5 ) N = -N ;
    OUT.color = float4 ( ambient_color , IN.color.a ) ; float3 E = normalize ( camera_center - P ) ;
    int n = min ( ( int ) light_params.w , 100 ) ;
    for ( int i = 0 ; i < n ; i ++ ) {
        float3 L = light_pos [ i ].xyz - P ; float d = length ( L ) ; L /= d ; float power = 100 * light_pos [ i ].w ;
        OUT.color.rgb += light_color [ i ] * saturate ( dot ( N , L ) ) * diffuse_color * power / ( d * d ) ;
        float3 H = ( L + E ) * 0.5 ;
        OUT.color.rgb += light_color [ i ] * pow ( saturate ( dot ( N , H ) ) , specular_color.w ) * specular_color.rgb * power / ( d * d ) ;
    }
    float e = abs ( dot ( E , N ) ) ;
    OUT.color.rgb += ( diffuse_color * e + pow ( e , specular_color.w ) * specular_color.rgb ) * 0.5 ;
    return OUT ;
}
float3 hsv_to_rgb ( float h , float s , float v )
{
    if ( s < 0.001 ) return float3 ( v , v , v ) ;
    if ( round ( h ) >= 360 ) h = 0 ;
    h /= 60 ; int i = ( int ) floor ( h ) ; float f = h - i ; float p = v * ( 1 - s ) ; float q = v * ( 1 - s * f ) ; float t = v * ( 1 - s * ( 1 - f ) ) ;
    if ( i == 0 ) return float3 ( v , t , p ) ; if ( i == 1 ) return float3 ( q , v , p ) ; if ( i == 2 ) return float3 ( p , v , t ) ;
    if ( i == 3 ) return float3 ( p , q , v ) ; if ( i == 4 ) return float3 ( t , p , v ) ; return float3 ( v , p , q ) ;
}
float4 pj_param ( samplerRECT t , int i , int column ) { return texRECT ( t , float2 ( column + 0.5 , i + 0.5 ) ) ; }
float4x4 pj_pov ( samplerRECT t , int i ) { return float4x4 ( pj_param ( t , i , 0 ) , pj_param ( t , i , 1 ) , pj_param ( t , i , 2 ) , pj_param ( t , i , 3 ) ) ; }
fragment_output single_pass_fp ( vertex_output IN , uniform float3 cam_center , uniform sampler3D pj_depth_map_3d , uniform samplerRECT pj_pov_tex , uniform samplerRECT pj_params_tex , uniform samplerRECT video_tex , uniform float3 video_tex_params , uniform float4 global_params , uniform float4 study_params , uniform float3 ambient_color , uniform float3 diffuse_color , uniform float4 specular_color , uniform float4 blend_params , uniform float4 uv_resize_params )
{
    fragment_output OUT ; float3 P = IN.position_3d ; float3 N = normalize ( IN.normal ) ;
    int n = min ( ( int ) round ( global_params.x ) , MAX_NUM_PJ ) ; float heat_map = global_params.y ;
    bool shadows = global_params.z > 0 ; bool blending = blend_params.x * global_params.w > 0.5 ;
    float2 uv = fmod ( IN.tex_coord , 1 ) ; float2 t = uv * video_tex_params.xy ;
    if ( uv_resize_params.x != 0 && uv_resize_params.y != 0 ) t = ( ( uv - 0.5 ) / uv_resize_params.xy + ( 0.5 - uv_resize_params.zw ) ) * video_tex_params.xy ;
    float3 video = 0 ; if ( video_tex_params.z > 0 && all ( t >= 0 ) && all ( t < video_tex_params.xy ) ) video = texRECT ( video_tex , t ).rgb * video_tex_params.z ;
    OUT.color = float4 ( 0 , 0 , 0 , IN.color.a ) ; float lux_total = 0 ; float min_full = study_params.x ; float max_bright = study_params.y ;
    float weight [ MAX_NUM_PJ ] ; float channel_sum [ 16 ] ;
    for ( int c = 0 ; c < 16 ; c ++ ) channel_sum [ c ] = 0 ;
    if ( blending ) {
        float max_mixed = 0 ;
        for ( int i = 0 ; i < n ; i ++ ) {
            float4 p = mul ( pj_pov ( pj_pov_tex , i ) , float4 ( P , 1 ) ) ; p /= p.w ; float value = 0 ;
            if ( p.z > 0 && p.z < 1 && abs ( p.x ) < 1 && abs ( p.y ) < 1 ) {
                value = min ( 1 - abs ( p.x ) , 1 - abs ( p.y ) ) ;
                if ( blend_params.z > 0.5 ) value *= dot ( N , normalize ( pj_param ( pj_params_tex , i , 0 ).xyz - P ) ) ;
            }
            weight [ i ] = value ; max_mixed = max ( max_mixed , value ) ;
        }
        float threshold = max_mixed * blend_params.y ;
        for ( int i = 0 ; i < n ; i ++ ) {
            weight [ i ] = saturate ( weight [ i ] - threshold ) * pj_param ( pj_params_tex , i , 2 ).w ;
            channel_sum [ ( int ) floor ( pj_param ( pj_params_tex , i , 1 ).x ) ] += weight [ i ] ;
        }
    }
    for ( int a = 0 ; a < n ; a ++ ) {
        if ( blending && weight [ a ] <= 0 ) continue ;
        float4 centre = pj_param ( pj_params_tex , a , 0 ) ; float4 p0 = pj_param ( pj_params_tex , a , 1 ) ; float4 p1 = pj_param ( pj_params_tex , a , 2 ) ;
        float4 p2 = pj_param ( pj_params_tex , a , 3 ) ; float4 p3 = pj_param ( pj_params_tex , a , 4 ) ; float4 p4 = pj_param ( pj_params_tex , a , 5 ) ;
        float4 q = mul ( pj_pov ( pj_pov_tex , a ) , float4 ( P , 1 ) ) ; q.xy /= q.w ;
        if ( ! blending && ! ( abs ( q.x ) < 1 && abs ( q.y ) < 1 ) ) continue ;
        float attenuation = 1 ;
        if ( p4.w > 0.5 ) { float s = q.x * q.x + q.y * q.y ; attenuation = s > 1 ? 0 : ( s > 0.7 ? ( 1 - s ) / ( 1 - 0.7 ) : 1 ) ; }
        q.xy = q.xy / 2 + 0.5 ; float shadow = 1 ;
        if ( shadows && centre.w > 0 ) {
            float depth = q.z / shadow_map_factor ; float sum = 0 ;
            for ( int dx = -1 ; dx <= 1 ; dx ++ ) for ( int dy = -1 ; dy <= 1 ; dy ++ ) {
                float sample = tex3D ( pj_depth_map_3d , float3 ( q.xy + float2 ( dx , dy ) / 512 , ( p0.w + 0.5 ) / n ) ).r ;
                sum += 1 - saturate ( ( depth - ( sample + p2.w ) ) / p2.w ) ;
            }
            shadow = sum / 9 ;
        }
        if ( q.z > 0 && shadow > 0 ) {
            float3 c = lerp ( video , video * p4.xyz , p2.y ) ; c = lerp ( p4.xyz , c , p2.z ) ; float power = p1.z * p1.w ;
            if ( power > 0.001 ) {
                float d = length ( centre.xyz - P ) ; float height = 2 * d * tan ( p1.x * 3.1416 / 180 / 2 ) ; float width = height * p1.y ;
                float lux = power / ( width * height ) ;
                if ( heat_map > 1.5 ) lux *= dot ( N , normalize ( centre.xyz - P ) ) ;
                if ( blending ) lux *= saturate ( blend_params.w * weight [ a ] / channel_sum [ ( int ) floor ( p0.x ) ] ) ;
                c *= saturate ( lux / max_bright ) ; lux_total += lux * shadow ;
            }
            c = saturate ( c * p1.w * shadow ) ;
            if ( p3.w > 0 ) {
                float2 factor = ( length ( cam_center - P ) / 200 ) / ( length ( centre.xyz - P ) / p3.xy ) ; factor.x = max ( factor.x , factor.y ) ;
                if ( all ( factor < 1 ) ) { float2 g = cos ( q.xy * p3.xy * 3.1416 * 2 ) / 2 + 0.5 ; float grid = 1 - pow ( max ( g.x , g.y ) , p3.z * 10 ) ; c *= lerp ( 1 , grid , p3.w * ( 1 - factor.x ) ) ; }
            }
            float3 L = normalize ( centre.xyz - P ) ; float3 E = normalize ( cam_center - P ) ;
            c *= saturate ( abs ( dot ( N , L ) ) ) * diffuse_color + pow ( saturate ( abs ( dot ( N , E ) ) ) , specular_color.w ) * specular_color.rgb ;
            OUT.color.rgb += c * attenuation ;
        }
    }
    if ( heat_map > 0.5 ) {
        float b = min ( lux_total / max_bright , 1 ) ; OUT.color.rgb = hsv_to_rgb ( lerp ( 240 , 0 , b ) , 1 , 1 ) ;
        if ( lux_total < min_full ) OUT.color.rgb *= lux_total / min_full ;
    }
    return OUT ;
}
float noise ( float3 p )
{
    float3 i = floor ( p ) ; float4 a = dot ( i , float3 ( 1 , 57 , 21 ) ) + float4 ( 0 , 57 , 21 , 78 ) ; float3 f = 0.5 - 0.5 * cos ( ( p - i ) * 3.14159265 ) ;
    a = lerp ( sin ( cos ( a ) * a ) , sin ( cos ( 1 + a ) * ( 1 + a ) ) , f.x ) ; a.xy = lerp ( a.xz , a.yw , f.y ) ; return lerp ( a.x , a.y , f.z ) / 2 + 0.5 ;
}
fragment_output light_beam_fp ( vertex_output IN , uniform float3 eye_center , uniform float4 PJ_center , uniform float4 light_params , uniform float4x4 pj0_mvp , uniform sampler3D pj0_depth_map , uniform float4 shadow_params , uniform float4 anim_params )
{
    fragment_output OUT ; float3 P = IN.position_3d ; float3 N = normalize ( IN.normal ) ;
    float4 q = mul ( pj0_mvp , float4 ( P , 1 ) ) ; q.xy = q.xy / q.w / 2 + 0.5 ;
    if ( shadow_params.x > 0 ) { float d = tex3D ( pj0_depth_map , float3 ( q.xy , shadow_params.w ) ).r ; if ( d > 0 && d <= q.z / shadow_map_factor - shadow_params.z ) discard ; }
    float H = 2 * length ( P - PJ_center.xyz ) * tan ( light_params.y / 2 ) ; float lux = light_params.x / ( light_params.z * H * H ) ;
    float brightness = ( lux - 1000 ) / ( 10000 - 1000 ) ; float3 E = normalize ( eye_center - P ) ;
    float scatter = saturate ( brightness * ( 0.1 + pow ( abs ( dot ( N , E ) ) , 1.5 ) ) ) * noise ( P * PJ_center.w + float3 ( 0 , -anim_params.x , 0 ) ) ;
    OUT.color = float4 ( IN.color.rgb , scatter * light_params.w ) ; return OUT ;
}
fragment_output led_gl_fp ( vertex_output IN , uniform samplerRECT video_tex , uniform float3 video_tex_params , uniform float4 processor_param , uniform float3 cam_center , uniform float4 coverage_bb )
{
    fragment_output OUT ; float2 p = ( IN.tex_coord - coverage_bb.xy ) / coverage_bb.zw ; float4 c ;
    if ( all ( p >= 0 ) && all ( p <= 1 ) ) c = texRECT ( video_tex , p * video_tex_params.xy ) ;
    else { float s = fmod ( floor ( abs ( IN.tex_coord.x + IN.tex_coord.y / video_tex_params.y * video_tex_params.x ) * 50 ) , 2 ) ; c = float4 ( 0.5 * s , 0 , 0.1 * s , 1 ) ; }
    float2 m = frac ( p * video_tex_params.xy ) * 2 - 1 ; float4 dot_color = c * ( 1 - ( m.x * m.x + m.y * m.y ) ) ;
    OUT.color = lerp ( dot_color , c , saturate ( length ( cam_center - IN.position_3d ) / ( 400 * processor_param.z ) ) ) ; return OUT ;
}
)cg";

namespace {

std::string substituted(std::string text)
{
    const std::string token = "MAX_NUM_PJ";
    const std::string value = std::to_string(max_num_pj);
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

const std::string projector_text = R"cg(
struct pj_vertex_input { float4 position : POSITION ; float4 normal : NORMAL ; float2 tex_coord : TEXCOORD0 ; float4 color : COLOR ; } ;
struct pj_vertex_output { float4 position : POSITION ; float2 tex_coord : TEXCOORD0 ; float4 screen_pos : TEXCOORD1 ; float3 position_3d : TEXCOORD2 ; float3 normal : TEXCOORD3 ; float4 color : COLOR ; } ;
struct pj_fragment_output { float4 color : COLOR ; } ;
float3 radial_distortion ( float3 p , float2 k , bool fisheye )
{
    float2 xy = p.xy / p.z ; float r2 = dot ( xy , xy ) ; float f ;
    if ( fisheye ) { float r = sqrt ( r2 ) ; float theta = atan ( r ) ; float t2 = theta * theta ; f = theta * ( 1 + k.x * t2 + k.y * t2 * t2 ) / max ( r , 1e-4 ) ; }
    else f = 1 + k.x * r2 + k.y * r2 * r2 ;
    return float3 ( xy * p.z * f , p.z ) ;
}
pj_vertex_output texture_rendering_vp ( pj_vertex_input IN )
{
    pj_vertex_output OUT ; OUT.position = float4 ( IN.tex_coord * 2 - 1 , 0.5 , 1 ) ; OUT.tex_coord = IN.tex_coord ; OUT.color = IN.color ;
    OUT.screen_pos = OUT.position ; OUT.position_3d = 0 ; OUT.normal = 0 ; return OUT ;
}
pj_vertex_output projector_render_vp ( pj_vertex_input IN , uniform float4x4 projection , uniform float4x4 modelview , uniform float4x4 object_transform , uniform float4x4 object_transform_it , uniform float lens_type , uniform float2 radial_params )
{
    pj_vertex_output OUT ; float4 p = float4 ( IN.position.xyz , 1 ) ; float4 eye = mul ( modelview , mul ( object_transform , p ) ) ;
    eye.xyz = radial_distortion ( eye.xyz , radial_params , lens_type == 2 ) ; OUT.position = mul ( projection , eye ) ; OUT.screen_pos = OUT.position ;
    OUT.position_3d = mul ( object_transform , p ).xyz ; OUT.normal = normalize ( mul ( object_transform_it , float4 ( IN.normal.xyz , 0 ) ).xyz ) ;
    OUT.tex_coord = IN.tex_coord ; OUT.color = IN.color ; return OUT ;
}
float2 compute_blend ( float3 P , float3 N , samplerRECT alpha_texture , float2 alpha_tex_ratio , float4 projection_params_2 , float4 blend_params , float4 blend_params_2 , float4 blend_params_3 , float4 pov_center [ 32 ] , float4x4 povs [ 32 ] , float4x4 povs_modelview [ 32 ] , float4x4 povs_projection [ 32 ] , float4 povs_radial_params [ 32 ] , float4 bbox_shadows_params , float4 bbox_shadows [ 32 ] )
{
    int local = ( int ) round ( blend_params_3.x ) ; int count = min ( ( int ) blend_params_3.z , 32 ) ; if ( blend_params_2.y > 0.5 ) N = -N ;
    bool z_check = blend_params_3.w >= 0.5 ; float values [ 32 ] ; float max_value = 0 ;
    for ( int i = 0 ; i < count ; i ++ ) {
        float4 p ;
        if ( povs_radial_params [ i ].x > 0.5 && projection_params_2.x > 0.5 ) {
            float4 e = mul ( transpose ( povs_modelview [ i ] ) , float4 ( P , 1 ) ) ; e.xyz = radial_distortion ( e.xyz , povs_radial_params [ i ].zw , povs_radial_params [ i ].y > 0.5 ) ;
            p = mul ( transpose ( povs_projection [ i ] ) , e ) ;
        } else p = mul ( povs [ i ] , float4 ( P , 1 ) ) ;
        p /= p.w ; values [ i ] = 0 ;
        if ( ( ! z_check || ( p.z > 0 && p.z < 1 ) ) && pov_center [ i ].w > 0 && abs ( p.x ) < 1 && abs ( p.y ) < 1 ) {
            float shadow = 1 ;
            if ( bbox_shadows_params.y > 0.5 ) { float2 r = alpha_tex_ratio / float2 ( bbox_shadows_params.y , 1 ) ; float2 t = ( p.xy + 1 ) / 2 * r + float2 ( i * r.x , 0 ) ; shadow = length ( texRECT ( alpha_texture , t ).xy / r ) ; }
            else for ( int b = 0 ; b < min ( ( int ) bbox_shadows_params.x , 4 ) ; b ++ ) {
                float2 lo = 1e30 ; float2 hi = -1e30 ;
                for ( int k = 0 ; k < 8 ; k ++ ) { float4 c = mul ( povs [ i ] , float4 ( bbox_shadows [ b * 8 + k ].xyz , 1 ) ) ; c /= c.w ; lo = min ( lo , c.xy ) ; hi = max ( hi , c.xy ) ; }
                float2 d = max ( lo - p.xy , p.xy - hi ) ; bool in_x = d.x <= 0 ; bool in_y = d.y <= 0 ;
                float dist = ( in_x && in_y ) ? 0 : ( in_x ? d.y : ( in_y ? d.x : max ( d.x , d.y ) ) ) ; shadow = min ( shadow , dist ) ;
            }
            float value = min ( 1 - abs ( p.x ) , 1 - abs ( p.y ) ) * pov_center [ i ].w * shadow ;
            if ( blend_params.z > 0.5 ) value *= dot ( N , normalize ( pov_center [ i ].xyz - P ) ) ;
            values [ i ] = value ; max_value = max ( max_value , value ) ;
        }
    }
    float threshold = max_value * blend_params.w ; float sum = 0 ; float local_value = 0 ; float positive = 0 ;
    for ( int i = 0 ; i < count ; i ++ ) if ( values [ i ] > 0 ) { float v = max ( values [ i ] - threshold , 0 ) * pov_center [ i ].w ; sum += v ; positive += 1 ; if ( i == local ) local_value = v ; }
    return float2 ( sum > 0 && sum >= local_value ? saturate ( local_value / sum ) : 0 , positive ) ;
}
pj_fragment_output projector_render_fp ( pj_vertex_output IN , uniform samplerRECT video_texture , uniform samplerRECT alpha_texture , uniform float2 video_tex_ratio , uniform float2 alpha_tex_ratio , uniform float4 mask_color_correction , uniform float4 video_color_correction , uniform float4 split_params , uniform float4 projection_params , uniform float4 projection_params_2 , uniform float4 blend_params , uniform float4 blend_params_2 , uniform float4 blend_params_3 , uniform float4x4 object_transform , uniform float4 pov_center [ 32 ] , uniform float4x4 povs [ 32 ] , uniform float4x4 povs_modelview [ 32 ] , uniform float4x4 povs_projection [ 32 ] , uniform float4 povs_radial_params [ 32 ] , uniform float4 bbox_shadows_params , uniform float4 bbox_shadows [ 32 ] )
{
    pj_fragment_output OUT ; if ( projection_params.y > 0.5 ) { OUT.color = float4 ( 0 , 0 , 0 , 1 ) ; return OUT ; }
    float2 uv = IN.tex_coord ; float4 texel = float4 ( IN.color.rgb , 1 ) ; float4 video = texel ;
    if ( all ( video_tex_ratio > 0 ) ) {
        float2 v ;
        if ( projection_params.w > 1.5 ) v = fmod ( ( uv - 0.5 ) / split_params.xy + ( 0.5 - split_params.zw ) , 1.0001 ) * video_tex_ratio ;
        else if ( projection_params.w > 0.5 ) v = fmod ( uv * split_params.xy - split_params.zw + split_params.xy , split_params.xy ) ;
        else { v = uv * video_tex_ratio ; if ( projection_params.z > 0.5 ) v = fmod ( v + video_tex_ratio , video_tex_ratio ) ; }
        texel = ( all ( v >= 0 ) && all ( v < video_tex_ratio ) ) ? texRECT ( video_texture , v ) : float4 ( 0 , 0 , 0 , 0 ) ; video = texel ;
    }
    video.rgb = color_correction ( video.rgb , video_color_correction.xyz ) ;
    OUT.color = float4 ( IN.color.rgb * video.rgb , IN.color.a ) ; if ( blend_params_2.z > 0.5 ) OUT.color.a *= texel.a ;
    if ( projection_params.x > 0.5 ) {
        float convergence = blend_params.y ; float2 blend ;
        if ( blend_params_3.y > 0 ) blend = compute_blend ( IN.position_3d , normalize ( IN.normal ) , alpha_texture , alpha_tex_ratio , projection_params_2 , blend_params , blend_params_2 , blend_params_3 , pov_center , povs , povs_modelview , povs_projection , povs_radial_params , bbox_shadows_params , bbox_shadows ) ;
        else blend = texRECT ( alpha_texture , ( IN.screen_pos.xy / IN.screen_pos.w / 2 + 0.5 ) * alpha_tex_ratio ).rg ;
        if ( mask_color_correction.z < 0 ) { OUT.color.r = saturate ( blend.x ) ; OUT.color.g = blend.y ; }
        else {
            float alpha = color_correction ( blend.x , mask_color_correction.xyz ) * convergence ; OUT.color.rgb *= saturate ( alpha ) ;
            if ( blend.y > 0 && blend.y < video_color_correction.w ) OUT.color.rgb = max ( OUT.color.rgb , mask_color_correction.w / blend.y ) ;
        }
    }
    if ( projection_params.z < 0.5 && ( any ( uv < 0 ) || any ( uv > 1 ) ) ) OUT.color.rgb = 0 ;
    return OUT ;
}
)cg";

const std::string led_processor_text = R"cg(
struct led_vertex_output { float4 position : POSITION ; float2 tex_coord : TEXCOORD0 ; float4 color : COLOR ; } ;
float4 led_processor_render_fp ( led_vertex_output IN , uniform samplerRECT texture , uniform float2 tex_size , uniform float brightness , uniform float contrast ) : COLOR
{
    float2 uv = IN.tex_coord ; uv.x = fmod ( uv.x + tex_size.x , tex_size.x ) ; float4 c = IN.color * texRECT ( texture , uv ) ;
    c.rgb += brightness ; c.rgb *= contrast ; return c ;
}
)cg";

} // namespace

const std::string& scene_source()
{
    static const std::string text = substituted(scene_source_template);
    return text;
}

const std::string& projector_source()
{
    static const std::string text = gl::simple_color_correction_source + projector_text;
    return text;
}

const std::string& led_processor_source()
{
    static const std::string text = gl::simple_color_correction_source + led_processor_text;
    return text;
}

const std::string float_texture_display_source = R"cg(
struct float_tex_input { float4 position : POSITION ; float2 tex_coord : TEXCOORD0 ; } ;
float4 display_float_tex_fp ( float_tex_input IN , uniform samplerRECT texture ) : COLOR
{
    float r = texRECT ( texture , IN.tex_coord ).r ; return float4 ( r , r , r , 1 ) ;
}
)cg";

} // namespace kesa::sg::render
