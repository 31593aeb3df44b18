#include "kesa/video/safety_bars.h"

#include <cstdlib>

#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/ui/kglui/event.h"

namespace kesa::video {

const std::string safety_bars_program_source = R"cg(
bool on_line(float c, float l, float t) { return l - t < c && c < l + t; }
float4 main(float2 tc : TEXCOORD0, uniform float4 circle, uniform float4 ellipse, uniform float4 title_safe,
            uniform float4 middle_cross, uniform float4 border, uniform float4 thirds, uniform float4 background,
            uniform float2 u_resolution, uniform float thickness_offset, uniform samplerRECT texture) : COLOR {
  float W = u_resolution.x; float H = u_resolution.y; float t = thickness_offset;
  float4 c = background.a != 0 ? float4(background.rgb, 1) : texRECT(texture, tc);
  if (title_safe.a != 0 && (on_line(tc.x, 0.05 * W, t) || on_line(tc.x, 0.1 * W, t) || on_line(tc.x, 0.9 * W, t) ||
      on_line(tc.x, 0.95 * W, t) || on_line(tc.y, 0.05 * H, t) || on_line(tc.y, 0.1 * H, t) ||
      on_line(tc.y, 0.9 * H, t) || on_line(tc.y, 0.95 * H, t))) c = float4(title_safe.rgb, 1);
  if (middle_cross.a != 0 && (on_line(tc.x, 0.5 * W, t) || on_line(tc.y, 0.5 * H, t))) c = float4(middle_cross.rgb, 1);
  if (thirds.a != 0 && (on_line(tc.x, W / 3, t) || on_line(tc.x, 2 * W / 3, t))) c = float4(thirds.rgb, 1);
  float d = distance(tc, float2(W / 2, H / 2));
  if (circle.a != 0 && H / 2 - 2 * t <= d && d <= H / 2) c = float4(circle.rgb, 1);
  float2 uv = tc - float2(W / 2, H / 2);
  if (ellipse.a != 0 && dot(uv * uv, 1 / float2(W * W / 4, H * H / 4)) <= 1 &&
      dot(uv * uv, 1 / ((float2(W / 2, H / 2) - 2 * t) * (float2(W / 2, H / 2) - 2 * t))) >= 1) c = float4(ellipse.rgb, 1);
  if (border.a != 0 && (tc.x <= 2 * t || tc.x >= W - 2 * t || tc.y <= 2 * t || tc.y >= H - 2 * t)) c = float4(border.rgb, 1);
  return c;
}
)cg";

namespace {

const std::string safety_bars_glsl = R"glsl(#version 450 compatibility
layout(location = 0) out vec4 frag_color;
uniform vec4 circle;
uniform vec4 ellipse;
uniform vec4 title_safe;
uniform vec4 middle_cross;
uniform vec4 border;
uniform vec4 thirds;
uniform vec4 background;
uniform vec2 u_resolution;
uniform float thickness_offset;
uniform sampler2DRect texture;

bool on_line(float c, float l, float t) { return l - t < c && c < l + t; }

void main()
{
    vec2 p = gl_TexCoord[0].xy;
    float W = u_resolution.x;
    float H = u_resolution.y;
    float t = thickness_offset;
    vec4 c = background.a != 0.0 ? vec4(background.rgb, 1.0) : texelFetch(texture, ivec2(floor(p)));
    if (title_safe.a != 0.0 &&
        (on_line(p.x, 0.05 * W, t) || on_line(p.x, 0.1 * W, t) || on_line(p.x, 0.9 * W, t) ||
         on_line(p.x, 0.95 * W, t) || on_line(p.y, 0.05 * H, t) || on_line(p.y, 0.1 * H, t) ||
         on_line(p.y, 0.9 * H, t) || on_line(p.y, 0.95 * H, t)))
        c = vec4(title_safe.rgb, 1.0);
    if (middle_cross.a != 0.0 && (on_line(p.x, 0.5 * W, t) || on_line(p.y, 0.5 * H, t)))
        c = vec4(middle_cross.rgb, 1.0);
    if (thirds.a != 0.0 && (on_line(p.x, W / 3.0, t) || on_line(p.x, 2.0 * W / 3.0, t)))
        c = vec4(thirds.rgb, 1.0);
    float d = distance(p, vec2(W / 2.0, H / 2.0));
    if (circle.a != 0.0 && H / 2.0 - 2.0 * t <= d && d <= H / 2.0)
        c = vec4(circle.rgb, 1.0);
    vec2 uv = p - vec2(W / 2.0, H / 2.0);
    vec2 outer = vec2(W / 2.0, H / 2.0);
    vec2 inner = outer - 2.0 * t;
    if (ellipse.a != 0.0 && dot(uv * uv, 1.0 / (outer * outer)) <= 1.0 && dot(uv * uv, 1.0 / (inner * inner)) >= 1.0)
        c = vec4(ellipse.rgb, 1.0);
    if (border.a != 0.0 && (p.x <= 2.0 * t || p.x >= W - 2.0 * t || p.y <= 2.0 * t || p.y >= H - 2.0 * t))
        c = vec4(border.rgb, 1.0);
    frag_color = c;
}
)glsl";

gl::cg_translation safety_bars_translation()
{
    using d = gl::cg_parameter_decl;
    auto f4 = [](const char* name) { return d{name, gl::cg::type_float4, gl::cg::variability_uniform}; };
    return {"", safety_bars_program_source, "main", safety_bars_glsl,
            {d{"IN", gl::cg::type_struct, gl::cg::variability_varying}, f4("circle"), f4("ellipse"),
             f4("title_safe"), f4("middle_cross"), f4("border"), f4("thirds"), f4("background"),
             d{"u_resolution", gl::cg::type_float2, gl::cg::variability_uniform},
             d{"thickness_offset", gl::cg::type_float, gl::cg::variability_uniform},
             d{"texture", gl::cg::type_sampler_rect, gl::cg::variability_uniform}}};
}

const gl::cg_translation_registrar registrar(safety_bars_translation);

} // namespace

const char* safety_bars::element_name(int index)
{
    static const char* const names[] = {"Circle", "Ellipse", "Title Safe", "Middle Cross", "Border", "Thirds",
                                        "Background"};
    return index >= 0 && index < 7 ? names[index] : "";
}

safety_bars::safety_bars()
{
    for (int i = 0; i < 7; ++i)
        elements[i].name = element_name(i);
}

void safety_bars::on_event(const kglui::event& e)
{
    const int d = e.id - base_id_;
    if (d == 1) {
        enabled = e.b_value;
    } else if (d >= 2 && d <= 8) {
        // A colour change arriving from the network must not open a pop-up here.
        if (e.network_event)
            return;
        element& el = elements[d - 2];
        if (open_picker_)
            open_picker_(el.name, el.color, base_id_ + 17, std::to_string(d - 2), base_id_ + d, e.s_value);
    } else if (d >= 9 && d <= 15) {
        elements[d - 9].enabled = e.b_value ? 1 : 0;
    } else if (d == 16) {
        line_thickness = static_cast<float>(e.d_value);
    } else if (d == 17) {
        char* end = nullptr;
        const long index = std::strtol(e.string_id.c_str(), &end, 10);
        // An answer without an element number changes no element.
        if (end == e.string_id.c_str())
            return;
        elements[static_cast<int>(index)].color = {e.a_data, e.b_data, e.c_data, 1.0};
    } else if (d == 18) {
        display_ident = e.b_value;
    }
}

} // namespace kesa::video
