// The colour-correction program (entry point color_correction_fp).
#include "kesa/gl/framework_shaders.h"

namespace kesa::gl::framework_shaders {

const std::string color_correction_program = R"glsl(#version 450 compatibility
// Colour correction of a rectangle texture as it is drawn: the texel times
// the vertex colour, passed through the colour-correction function, which
// the colour-correction code links in from its own shader text.

layout(location = 0) out vec4 frag_color;

vec3 color_correction(vec3 rgb, vec2 bc, vec3 hsl, vec3 gamma, vec3 gain, vec3 invert, vec2 input_levels,
                      vec2 output_levels, vec2 shadows, vec2 midtones, vec2 highlights, sampler2DRect curves_color_map,
                      vec3 curves_color_map_options);

#if defined(color_correction_fp)
uniform sampler2DRect texture;
uniform vec2 bc;
uniform vec3 hsl;
uniform vec3 gamma;
uniform vec3 gain;
uniform vec3 invert;
uniform vec2 input_levels;
uniform vec2 output_levels;
uniform vec2 shadows;
uniform vec2 midtones;
uniform vec2 highlights;
uniform sampler2DRect curves_color_map;
uniform vec3 curves_color_map_options;

void main()
{
    vec4 color = textureProj(texture, vec3(gl_TexCoord[0].xy, 1.0)) * gl_Color;
    color.rgb = color_correction(color.rgb, bc, hsl, gamma, gain, invert, input_levels, output_levels, shadows,
                                 midtones, highlights, curves_color_map, curves_color_map_options);
    frag_color = color;
}
#endif
)glsl";

} // namespace kesa::gl::framework_shaders
