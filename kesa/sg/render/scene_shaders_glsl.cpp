// The GLSL 4.50 translations of the scene renderer's Cg programs, registered
// under the Cg texts and entry points. Vertex stages read the conventional
// attributes and write the scene source's interpolants as TEXCOORD0 (texture
// coordinate), TEXCOORD3 (normal) and TEXCOORD4 (3D position), or the
// projector source's as TEXCOORD0, 1 (screen position), 2 (3D position) and 3
// (normal); fragment stages read them from gl_TexCoord[n] and gl_Color, so
// each runs beside its vertex program or after fixed-function processing.
#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/compositing_shaders.h"
#include "kesa/sg/render/scene_shaders.h"

namespace kesa::sg::render {

namespace {

constexpr const char* version = "#version 450 compatibility\n";

const std::string scene_glsl = R"glsl(
const float shadow_map_factor = 100.0;
#if defined(VERTEX_STAGE)
out vec4 gl_TexCoord[5];
void pass_on(vec4 p, mat4 object)
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[4] = object * p;
    gl_FrontColor = gl_Color;
}
#else
layout(location = 0) out vec4 color_out;
#endif

#if defined(shadow_gl_vp)
uniform mat4 mvp;
uniform mat4 object;
uniform vec4 params;
void main()
{
    vec4 p = vec4(gl_Vertex.xyz, 1.0);
    gl_Position = mvp * p;
    pass_on(p, object);
    vec3 n = normalize(gl_Normal);
    if (params.x > 0.5)
        n = -n;
    gl_TexCoord[3] = vec4(normalize((object * vec4(n, 0.0)).xyz), 0.0);
}
#endif

#if defined(shading_gl_vp)
uniform mat4 mvp;
uniform mat4 object;
void main()
{
    vec4 p = vec4(gl_Vertex.xyz, 1.0);
    gl_Position = mvp * p;
    pass_on(p, object);
    gl_TexCoord[3] = vec4(normalize((object * vec4(normalize(gl_Normal), 0.0)).xyz), 0.0);
}
#endif

#if defined(depth_gl_vp)
uniform mat4 mvp;
uniform mat4 object;
uniform vec3 params;
void main()
{
    vec4 p = vec4(gl_Vertex.xyz, 1.0);
    gl_Position = mvp * p;
    gl_TexCoord[4] = object * p;
}
#endif

#if defined(depth_gl_fp)
uniform mat4 mvp;
uniform vec4 params;
void main()
{
    float z = (mvp * vec4(gl_TexCoord[4].xyz, 1.0)).z / shadow_map_factor;
    color_out = vec4(z, z, params.x, 1.0);
}
#endif

#if defined(texture_rendering_vp)
uniform mat4 projection;
uniform mat4 modelview;
void main()
{
    vec4 p = projection * (modelview * vec4(gl_MultiTexCoord0.xy, -0.5, 1.0));
    gl_Position = p / p.w;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
#endif

#if defined(tex_coord_fp)
void main() { color_out = vec4(gl_TexCoord[0].xy, 1.0, 1.0); }
#endif

#if defined(color_invert_fp)
uniform float alpha;
uniform vec2 texture_size;
uniform sampler2DRect texture;
void main()
{
    color_out = vec4(1.0 - texture2DRect(texture, gl_TexCoord[0].xy * texture_size).rgb, alpha);
}
#endif

#if defined(shading_gl_fp)
uniform vec3 camera_center;
uniform vec3 ambient_color;
uniform vec3 diffuse_color;
uniform vec4 specular_color;
uniform vec4 light_pos[100];
uniform vec3 light_color[100];
uniform vec4 light_params;
uniform vec4 object_params;
void main()
{
    vec3 P = gl_TexCoord[4].xyz;
    vec3 N = normalize(gl_TexCoord[3].xyz);
    if (object_params.x > 0.5)
        N = -N;
    vec4 c = vec4(ambient_color, gl_Color.a);
    vec3 E = normalize(camera_center - P);
    int n = clamp(int(light_params.w), 0, 100);
    for (int i = 0; i < n; ++i) {
        vec3 L = light_pos[i].xyz - P;
        float d = length(L);
        L /= d;
        float power = 100.0 * light_pos[i].w;
        c.rgb += light_color[i] * clamp(dot(N, L), 0.0, 1.0) * diffuse_color * power / (d * d);
        vec3 H = (L + E) * 0.5;
        c.rgb += light_color[i] * pow(clamp(dot(N, H), 0.0, 1.0), specular_color.w) * specular_color.rgb * power / (d * d);
    }
    float e = abs(dot(E, N));
    c.rgb += (diffuse_color * e + pow(e, specular_color.w) * specular_color.rgb) * 0.5;
    color_out = c;
}
#endif

#if defined(single_pass_fp)
uniform vec3 cam_center;
uniform sampler3D pj_depth_map_3d;
uniform sampler2DRect pj_pov_tex;
uniform sampler2DRect pj_params_tex;
uniform sampler2DRect video_tex;
uniform vec3 video_tex_params;
uniform vec4 global_params;
uniform vec4 study_params;
uniform vec3 ambient_color;
uniform vec3 diffuse_color;
uniform vec4 specular_color;
uniform vec4 blend_params;
uniform vec4 uv_resize_params;

vec3 hsv_to_rgb(float h, float s, float v)
{
    if (s < 0.001)
        return vec3(v);
    if (round(h) >= 360.0)
        h = 0.0;
    h /= 60.0;
    int i = int(floor(h));
    float f = h - float(i);
    float p = v * (1.0 - s);
    float q = v * (1.0 - s * f);
    float t = v * (1.0 - s * (1.0 - f));
    if (i == 0) return vec3(v, t, p);
    if (i == 1) return vec3(q, v, p);
    if (i == 2) return vec3(p, v, t);
    if (i == 3) return vec3(p, q, v);
    if (i == 4) return vec3(t, p, v);
    return vec3(v, p, q);
}

vec4 pj_param(int i, int column) { return texture2DRect(pj_params_tex, vec2(float(column) + 0.5, float(i) + 0.5)); }

/// Row r of the matrix is texel (r, i): GLSL matrices are built by columns.
mat4 pj_pov(int i)
{
    return transpose(mat4(texture2DRect(pj_pov_tex, vec2(0.5, float(i) + 0.5)),
                          texture2DRect(pj_pov_tex, vec2(1.5, float(i) + 0.5)),
                          texture2DRect(pj_pov_tex, vec2(2.5, float(i) + 0.5)),
                          texture2DRect(pj_pov_tex, vec2(3.5, float(i) + 0.5))));
}

int channel_of(int i) { return clamp(int(floor(pj_param(i, 1).x)), 0, 15); }

void main()
{
    vec3 P = gl_TexCoord[4].xyz;
    vec3 N = normalize(gl_TexCoord[3].xyz);
    int n = clamp(int(round(global_params.x)), 0, MAX_NUM_PJ);
    float heat_map = global_params.y;
    bool shadows = global_params.z > 0.0;
    bool blending = blend_params.x * global_params.w > 0.5;

    vec2 uv = mod(gl_TexCoord[0].xy, 1.0);
    vec2 t = uv * video_tex_params.xy;
    if (uv_resize_params.x != 0.0 && uv_resize_params.y != 0.0)
        t = ((uv - 0.5) / uv_resize_params.xy + (0.5 - uv_resize_params.zw)) * video_tex_params.xy;
    vec3 video = vec3(0.0);
    if (video_tex_params.z > 0.0 && all(greaterThanEqual(t, vec2(0.0))) && all(lessThan(t, video_tex_params.xy)))
        video = texture2DRect(video_tex, t).rgb * video_tex_params.z;

    vec4 result = vec4(0.0, 0.0, 0.0, gl_Color.a);
    float lux_total = 0.0;
    float min_full = study_params.x;
    float max_bright = study_params.y;
    float weight[MAX_NUM_PJ];
    float channel_sum[16];
    for (int c = 0; c < 16; ++c)
        channel_sum[c] = 0.0;
    if (blending) {
        float max_mixed = 0.0;
        for (int i = 0; i < n; ++i) {
            vec4 p = pj_pov(i) * vec4(P, 1.0);
            p /= p.w;
            float value = 0.0;
            if (p.z > 0.0 && p.z < 1.0 && abs(p.x) < 1.0 && abs(p.y) < 1.0) {
                value = min(1.0 - abs(p.x), 1.0 - abs(p.y));
                if (blend_params.z > 0.5)
                    value *= dot(N, normalize(pj_param(i, 0).xyz - P));
            }
            weight[i] = value;
            max_mixed = max(max_mixed, value);
        }
        float threshold = max_mixed * blend_params.y;
        for (int i = 0; i < n; ++i) {
            weight[i] = clamp(weight[i] - threshold, 0.0, 1.0) * pj_param(i, 2).w;
            channel_sum[channel_of(i)] += weight[i];
        }
    }
    for (int a = 0; a < n; ++a) {
        if (blending && weight[a] <= 0.0)
            continue;
        vec4 centre = pj_param(a, 0);
        vec4 p0 = pj_param(a, 1);
        vec4 p1 = pj_param(a, 2);
        vec4 p2 = pj_param(a, 3);
        vec4 p3 = pj_param(a, 4);
        vec4 p4 = pj_param(a, 5);
        vec4 q = pj_pov(a) * vec4(P, 1.0);
        q.xy /= q.w;
        if (!blending && !(abs(q.x) < 1.0 && abs(q.y) < 1.0))
            continue;
        float attenuation = 1.0;
        if (p4.w > 0.5) {
            float s = q.x * q.x + q.y * q.y;
            attenuation = s > 1.0 ? 0.0 : (s > 0.7 ? (1.0 - s) / (1.0 - 0.7) : 1.0);
        }
        q.xy = q.xy / 2.0 + 0.5;
        float shadow = 1.0;
        if (shadows && centre.w > 0.0) {
            float depth = q.z / shadow_map_factor;
            float sum = 0.0;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    vec3 at = vec3(q.xy + vec2(dx, dy) / 512.0, (p0.w + 0.5) / float(n));
                    float s = texture(pj_depth_map_3d, at).r;
                    sum += 1.0 - clamp((depth - (s + p2.w)) / p2.w, 0.0, 1.0);
                }
            }
            shadow = sum / 9.0;
        }
        if (q.z > 0.0 && shadow > 0.0) {
            vec3 c = mix(video, video * p4.xyz, p2.y);
            c = mix(p4.xyz, c, p2.z);
            float power = p1.z * p1.w;
            if (power > 0.001) {
                float d = length(centre.xyz - P);
                float height = 2.0 * d * tan(p1.x * 3.1416 / 180.0 / 2.0);
                float width = height * p1.y;
                float lux = power / (width * height);
                if (heat_map > 1.5)
                    lux *= dot(N, normalize(centre.xyz - P));
                if (blending)
                    lux *= clamp(blend_params.w * weight[a] / channel_sum[channel_of(a)], 0.0, 1.0);
                c *= clamp(lux / max_bright, 0.0, 1.0);
                lux_total += lux * shadow;
            }
            c = clamp(c * p1.w * shadow, 0.0, 1.0);
            if (p3.w > 0.0) {
                vec2 factor = (length(cam_center - P) / 200.0) / (length(centre.xyz - P) / p3.xy);
                factor.x = max(factor.x, factor.y);
                if (factor.x < 1.0 && factor.y < 1.0) {
                    vec2 g = cos(q.xy * p3.xy * 3.1416 * 2.0) / 2.0 + 0.5;
                    float grid = 1.0 - pow(max(g.x, g.y), p3.z * 10.0);
                    c *= mix(1.0, grid, p3.w * (1.0 - factor.x));
                }
            }
            vec3 L = normalize(centre.xyz - P);
            vec3 E = normalize(cam_center - P);
            c *= clamp(abs(dot(N, L)), 0.0, 1.0) * diffuse_color +
                 pow(clamp(abs(dot(N, E)), 0.0, 1.0), specular_color.w) * specular_color.rgb;
            result.rgb += c * attenuation;
        }
    }
    if (heat_map > 0.5) {
        float b = min(lux_total / max_bright, 1.0);
        result.rgb = hsv_to_rgb(mix(240.0, 0.0, b), 1.0, 1.0);
        if (lux_total < min_full)
            result.rgb *= lux_total / min_full;
    }
    color_out = result;
}
#endif

#if defined(light_beam_fp)
uniform vec3 eye_center;
uniform vec4 PJ_center;
uniform vec4 light_params;
uniform mat4 pj0_mvp;
uniform sampler3D pj0_depth_map;
uniform vec4 shadow_params;
uniform vec4 anim_params;

float noise(vec3 p)
{
    vec3 i = floor(p);
    vec4 a = dot(i, vec3(1.0, 57.0, 21.0)) + vec4(0.0, 57.0, 21.0, 78.0);
    vec3 f = 0.5 - 0.5 * cos((p - i) * 3.14159265);
    a = mix(sin(cos(a) * a), sin(cos(1.0 + a) * (1.0 + a)), f.x);
    a.xy = mix(a.xz, a.yw, f.y);
    return mix(a.x, a.y, f.z) / 2.0 + 0.5;
}

void main()
{
    vec3 P = gl_TexCoord[4].xyz;
    vec3 N = normalize(gl_TexCoord[3].xyz);
    vec4 q = pj0_mvp * vec4(P, 1.0);
    q.xy = q.xy / q.w / 2.0 + 0.5;
    if (shadow_params.x > 0.0) {
        float d = texture(pj0_depth_map, vec3(q.xy, shadow_params.w)).r;
        if (d > 0.0 && d <= q.z / shadow_map_factor - shadow_params.z)
            discard;
    }
    float H = 2.0 * length(P - PJ_center.xyz) * tan(light_params.y / 2.0);
    float lux = light_params.x / (light_params.z * H * H);
    float brightness = (lux - 1000.0) / (10000.0 - 1000.0);
    vec3 E = normalize(eye_center - P);
    float scatter = clamp(brightness * (0.1 + pow(abs(dot(N, E)), 1.5)), 0.0, 1.0) *
                    noise(P * PJ_center.w + vec3(0.0, -anim_params.x, 0.0));
    color_out = vec4(gl_Color.rgb, scatter * light_params.w);
}
#endif

#if defined(led_gl_fp)
uniform sampler2DRect video_tex;
uniform vec3 video_tex_params;
uniform vec4 processor_param;
uniform vec3 cam_center;
uniform vec4 coverage_bb;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec2 p = (uv - coverage_bb.xy) / coverage_bb.zw;
    vec4 c;
    if (all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)))) {
        c = texture2DRect(video_tex, p * video_tex_params.xy);
    } else {
        float s = mod(floor(abs(uv.x + uv.y / video_tex_params.y * video_tex_params.x) * 50.0), 2.0);
        c = vec4(0.5 * s, 0.0, 0.1 * s, 1.0);
    }
    vec2 m = fract(p * video_tex_params.xy) * 2.0 - 1.0;
    vec4 dot_color = c * (1.0 - (m.x * m.x + m.y * m.y));
    color_out = mix(dot_color, c, clamp(length(cam_center - gl_TexCoord[4].xyz) / (400.0 * processor_param.z), 0.0, 1.0));
}
#endif
)glsl";

const std::string projector_glsl = R"glsl(
#if defined(VERTEX_STAGE)
out vec4 gl_TexCoord[4];
#else
layout(location = 0) out vec4 color_out;
#endif

vec3 radial_distortion(vec3 p, vec2 k, bool fisheye)
{
    vec2 xy = p.xy / p.z;
    float r2 = dot(xy, xy);
    float f;
    if (fisheye) {
        float r = sqrt(r2);
        float theta = atan(r);
        float t2 = theta * theta;
        f = theta * (1.0 + k.x * t2 + k.y * t2 * t2) / max(r, 1e-4);
    } else {
        f = 1.0 + k.x * r2 + k.y * r2 * r2;
    }
    return vec3(xy * p.z * f, p.z);
}

#if defined(projector_render_vp)
uniform mat4 projection;
uniform mat4 modelview;
uniform mat4 object_transform;
uniform mat4 object_transform_it;
uniform float lens_type;
uniform vec2 radial_params;
void main()
{
    vec4 p = vec4(gl_Vertex.xyz, 1.0);
    vec4 eye = modelview * (object_transform * p);
    eye.xyz = radial_distortion(eye.xyz, radial_params, lens_type == 2.0);
    gl_Position = projection * eye;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_Position;
    gl_TexCoord[2] = object_transform * p;
    gl_TexCoord[3] = vec4(normalize((object_transform_it * vec4(gl_Normal, 0.0)).xyz), 0.0);
    gl_FrontColor = gl_Color;
}
#endif

#if defined(projector_render_fp)
uniform sampler2DRect video_texture;
uniform sampler2DRect alpha_texture;
uniform vec2 video_tex_ratio;
uniform vec2 alpha_tex_ratio;
uniform vec4 mask_color_correction;
uniform vec4 video_color_correction;
uniform vec4 split_params;
uniform vec4 projection_params;
uniform vec4 projection_params_2;
uniform vec4 blend_params;
uniform vec4 blend_params_2;
uniform vec4 blend_params_3;
uniform mat4 object_transform;
uniform vec4 pov_center[32];
uniform mat4 povs[32];
uniform mat4 povs_modelview[32];
uniform mat4 povs_projection[32];
uniform vec4 povs_radial_params[32];
uniform vec4 bbox_shadows_params;
uniform vec4 bbox_shadows[32];

float box_distance(int i, int b, vec2 p)
{
    vec2 lo = vec2(1e30);
    vec2 hi = vec2(-1e30);
    for (int k = 0; k < 8; ++k) {
        vec4 c = povs[i] * vec4(bbox_shadows[b * 8 + k].xyz, 1.0);
        c /= c.w;
        lo = min(lo, c.xy);
        hi = max(hi, c.xy);
    }
    vec2 d = max(lo - p, p - hi);
    bool in_x = d.x <= 0.0;
    bool in_y = d.y <= 0.0;
    if (in_x && in_y)
        return 0.0;
    return in_x ? d.y : (in_y ? d.x : max(d.x, d.y));
}

vec2 compute_blend(vec3 P, vec3 N)
{
    int local = int(round(blend_params_3.x));
    int count = clamp(int(blend_params_3.z), 0, 32);
    if (blend_params_2.y > 0.5)
        N = -N;
    bool z_check = blend_params_3.w >= 0.5;
    float values[32];
    float max_value = 0.0;
    for (int i = 0; i < count; ++i) {
        vec4 p;
        if (povs_radial_params[i].x > 0.5 && projection_params_2.x > 0.5) {
            vec4 e = transpose(povs_modelview[i]) * vec4(P, 1.0);
            e.xyz = radial_distortion(e.xyz, povs_radial_params[i].zw, povs_radial_params[i].y > 0.5);
            p = transpose(povs_projection[i]) * e;
        } else {
            p = povs[i] * vec4(P, 1.0);
        }
        p /= p.w;
        values[i] = 0.0;
        if ((!z_check || (p.z > 0.0 && p.z < 1.0)) && pov_center[i].w > 0.0 && abs(p.x) < 1.0 && abs(p.y) < 1.0) {
            float shadow = 1.0;
            if (bbox_shadows_params.y > 0.5) {
                vec2 r = alpha_tex_ratio / vec2(bbox_shadows_params.y, 1.0);
                vec2 t = (p.xy + 1.0) / 2.0 * r + vec2(float(i) * r.x, 0.0);
                shadow = length(texture2DRect(alpha_texture, t).xy / r);
            } else {
                int boxes = clamp(int(bbox_shadows_params.x), 0, 4);
                for (int b = 0; b < boxes; ++b)
                    shadow = min(shadow, box_distance(i, b, p.xy));
            }
            float value = min(1.0 - abs(p.x), 1.0 - abs(p.y)) * pov_center[i].w * shadow;
            if (blend_params.z > 0.5)
                value *= dot(N, normalize(pov_center[i].xyz - P));
            values[i] = value;
            max_value = max(max_value, value);
        }
    }
    float threshold = max_value * blend_params.w;
    float sum = 0.0;
    float local_value = 0.0;
    float positive = 0.0;
    for (int i = 0; i < count; ++i) {
        if (values[i] > 0.0) {
            float v = max(values[i] - threshold, 0.0) * pov_center[i].w;
            sum += v;
            positive += 1.0;
            if (i == local)
                local_value = v;
        }
    }
    return vec2(sum > 0.0 && sum >= local_value ? clamp(local_value / sum, 0.0, 1.0) : 0.0, positive);
}

void main()
{
    if (projection_params.y > 0.5) {
        color_out = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 uv = gl_TexCoord[0].xy;
    vec4 texel = vec4(gl_Color.rgb, 1.0);
    if (video_tex_ratio.x > 0.0 && video_tex_ratio.y > 0.0) {
        vec2 v;
        if (projection_params.w > 1.5) {
            v = mod((uv - 0.5) / split_params.xy + (0.5 - split_params.zw), 1.0001) * video_tex_ratio;
        } else if (projection_params.w > 0.5) {
            v = mod(uv * split_params.xy - split_params.zw + split_params.xy, split_params.xy);
        } else {
            v = uv * video_tex_ratio;
            if (projection_params.z > 0.5)
                v = mod(v + video_tex_ratio, video_tex_ratio);
        }
        bool inside = all(greaterThanEqual(v, vec2(0.0))) && all(lessThan(v, video_tex_ratio));
        texel = inside ? texture2DRect(video_texture, v) : vec4(0.0);
    }
    vec3 video = color_correction(texel.rgb, video_color_correction.xyz);
    vec4 result = vec4(gl_Color.rgb * video, gl_Color.a);
    if (blend_params_2.z > 0.5)
        result.a *= texel.a;
    if (projection_params.x > 0.5) {
        float convergence = blend_params.y;
        vec2 blend;
        if (blend_params_3.y > 0.0) {
            blend = compute_blend(gl_TexCoord[2].xyz, normalize(gl_TexCoord[3].xyz));
        } else {
            vec2 screen = gl_TexCoord[1].xy / gl_TexCoord[1].w / 2.0 + 0.5;
            blend = texture2DRect(alpha_texture, screen * alpha_tex_ratio).rg;
        }
        if (mask_color_correction.z < 0.0) {
            result.r = clamp(blend.x, 0.0, 1.0);
            result.g = blend.y;
        } else {
            float alpha = color_correction(blend.x, mask_color_correction.xyz) * convergence;
            result.rgb *= clamp(alpha, 0.0, 1.0);
            if (blend.y > 0.0 && blend.y < video_color_correction.w)
                result.rgb = max(result.rgb, vec3(mask_color_correction.w / blend.y));
        }
    }
    if (projection_params.z < 0.5 && (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))))
        result.rgb = vec3(0.0);
    color_out = result;
}
#endif
)glsl";

const std::string led_processor_glsl = R"glsl(
layout(location = 0) out vec4 color_out;
uniform sampler2DRect texture;
uniform vec2 tex_size;
uniform float brightness;
uniform float contrast;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    uv.x = mod(uv.x + tex_size.x, tex_size.x);
    vec4 c = gl_Color * texture2DRect(texture, uv);
    c.rgb += brightness;
    c.rgb *= contrast;
    color_out = c;
}
)glsl";

const std::string float_texture_display_glsl = R"glsl(
layout(location = 0) out vec4 color_out;
uniform sampler2DRect texture;
void main()
{
    float r = texture2DRect(texture, gl_TexCoord[0].xy).r;
    color_out = vec4(r, r, r, 1.0);
}
)glsl";

using gl::cg_parameter_decl;
using decl = cg_parameter_decl;
namespace cg = gl::cg;
constexpr auto uniform = cg::variability_uniform;
const decl in_struct{"IN", cg::type_struct, cg::variability_varying};

decl f1(const char* n) { return {n, cg::type_float, uniform}; }
decl f2(const char* n) { return {n, cg::type_float2, uniform}; }
decl f3(const char* n) { return {n, cg::type_float3, uniform}; }
decl f4(const char* n) { return {n, cg::type_float4, uniform}; }
decl m4(const char* n) { return {n, cg::type_float4x4, uniform}; }
decl rect(const char* n) { return {n, cg::type_sampler_rect, uniform}; }
decl s3d(const char* n) { return {n, cg::type_sampler3d, uniform}; }

std::string scene_entry(const char* entry, bool vertex)
{
    std::string text = version;
    text += "#define MAX_NUM_PJ " + std::to_string(max_num_pj) + "\n";
    if (vertex)
        text += "#define VERTEX_STAGE\n";
    return text + "#define " + entry + "\n" + scene_glsl;
}

gl::cg_translation scene(const char* entry, bool vertex, std::vector<decl> parameters)
{
    parameters.insert(parameters.begin(), in_struct);
    return {"", scene_source(), entry, scene_entry(entry, vertex), std::move(parameters)};
}

gl::cg_translation projector(const char* entry, bool vertex, std::vector<decl> parameters)
{
    std::string text = std::string(version) + (vertex ? "#define VERTEX_STAGE\n" : "") + "#define " + entry + "\n" +
                       gl::glsl::simple_color_correction_source + projector_glsl;
    parameters.insert(parameters.begin(), in_struct);
    return {"", projector_source(), entry, std::move(text), std::move(parameters)};
}

gl::cg_translation shadow_vp() { return scene("shadow_gl_vp", true, {m4("mvp"), m4("object"), f4("params")}); }
gl::cg_translation shading_vp() { return scene("shading_gl_vp", true, {m4("mvp"), m4("object")}); }
gl::cg_translation depth_vp() { return scene("depth_gl_vp", true, {m4("mvp"), m4("object"), f3("params")}); }
gl::cg_translation depth_fp() { return scene("depth_gl_fp", false, {m4("mvp"), f4("params")}); }
gl::cg_translation texture_rendering() { return scene("texture_rendering_vp", true, {m4("projection"), m4("modelview")}); }
gl::cg_translation tex_coord() { return scene("tex_coord_fp", false, {}); }
gl::cg_translation color_invert()
{
    return scene("color_invert_fp", false, {f1("alpha"), f2("texture_size"), rect("texture")});
}
gl::cg_translation shading_fp()
{
    return scene("shading_gl_fp", false,
                 {f3("camera_center"), f3("ambient_color"), f3("diffuse_color"), f4("specular_color"), f4("light_pos"),
                  f3("light_color"), f4("light_params"), f4("object_params")});
}
gl::cg_translation single_pass()
{
    return scene("single_pass_fp", false,
                 {f3("cam_center"), s3d("pj_depth_map_3d"), rect("pj_pov_tex"), rect("pj_params_tex"), rect("video_tex"),
                  f3("video_tex_params"), f4("global_params"), f4("study_params"), f3("ambient_color"),
                  f3("diffuse_color"), f4("specular_color"), f4("blend_params"), f4("uv_resize_params")});
}
gl::cg_translation light_beam()
{
    return scene("light_beam_fp", false,
                 {f3("eye_center"), f4("PJ_center"), f4("light_params"), m4("pj0_mvp"), s3d("pj0_depth_map"),
                  f4("shadow_params"), f4("anim_params")});
}
gl::cg_translation led_gl()
{
    return scene("led_gl_fp", false,
                 {rect("video_tex"), f3("video_tex_params"), f4("processor_param"), f3("cam_center"), f4("coverage_bb")});
}
gl::cg_translation projector_vp()
{
    return projector("projector_render_vp", true,
                     {m4("projection"), m4("modelview"), m4("object_transform"), m4("object_transform_it"),
                      f1("lens_type"), f2("radial_params")});
}
gl::cg_translation projector_fp()
{
    return projector("projector_render_fp", false,
                     {rect("video_texture"), rect("alpha_texture"), f2("video_tex_ratio"), f2("alpha_tex_ratio"),
                      f4("mask_color_correction"), f4("video_color_correction"), f4("split_params"),
                      f4("projection_params"), f4("projection_params_2"), f4("blend_params"), f4("blend_params_2"),
                      f4("blend_params_3"), m4("object_transform"), f4("pov_center"), m4("povs"), m4("povs_modelview"),
                      m4("povs_projection"), f4("povs_radial_params"), f4("bbox_shadows_params"), f4("bbox_shadows")});
}
gl::cg_translation led_processor()
{
    return {"",
            led_processor_source(),
            "led_processor_render_fp",
            std::string(version) + gl::glsl::simple_color_correction_source + led_processor_glsl,
            {in_struct, rect("texture"), f2("tex_size"), f1("brightness"), f1("contrast")}};
}
gl::cg_translation float_display()
{
    return {"", float_texture_display_source, "display_float_tex_fp",
            std::string(version) + float_texture_display_glsl, {in_struct, rect("texture")}};
}

const gl::cg_translation_registrar registrars[] = {
    gl::cg_translation_registrar(shadow_vp),         gl::cg_translation_registrar(shading_vp),
    gl::cg_translation_registrar(depth_vp),          gl::cg_translation_registrar(depth_fp),
    gl::cg_translation_registrar(texture_rendering), gl::cg_translation_registrar(tex_coord),
    gl::cg_translation_registrar(color_invert),      gl::cg_translation_registrar(shading_fp),
    gl::cg_translation_registrar(single_pass),       gl::cg_translation_registrar(light_beam),
    gl::cg_translation_registrar(led_gl),            gl::cg_translation_registrar(projector_vp),
    gl::cg_translation_registrar(projector_fp),      gl::cg_translation_registrar(led_processor),
    gl::cg_translation_registrar(float_display),
};

} // namespace

} // namespace kesa::sg::render
