// The program texts the layer compositing is made of, as process-wide
// constants: the colour-correction functions (full and simple), the layer
// transform and straight programs and the per-mode blend snippets. They are
// Cg texts that the consumers concatenate in a fixed order (each part uses
// names the earlier ones declare) and load through the Cg program classes,
// which run the GLSL 4.50 translation registered for each composition made
// here. Uniform names are the programs' interface: parameters are set by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kesa/gl/blend_func.h"

namespace kesa::gl {

/// hue_2_rgb, rgbcv_2_hue, hsl_2_rgb, rgb_2_hsl and color_correction.
extern const std::string color_correction_source;
/// color_correction (float3 or float, correction_parameters): the projector
/// and LED-processor renderers' gamma, gain and offset.
extern const std::string simple_color_correction_source;
/// vertex_to_fragment, fragment_output and the "_x" HSL conversions of the
/// blend snippets.
extern const std::string transform_header_source;
/// The snippet of every value outside 10..25: blend_func_custom returns the layer colour.
extern const std::string blend_func_plain_snippet;
/// One blend_func_custom (a = backdrop, b = layer) per value 10..25, in value
/// order (13 and 14 hold the same formula).
extern const std::array<std::string, 16> blend_func_custom_snippets;
/// Entry transform_fp: crop, downscale, colour correction, backdrop blend, matte, soft edge.
extern const std::string transform_fp_source;
/// Entry straight_fp: the texel times the vertex colour.
extern const std::string straight_fp_source;

/// The snippet a value's transform program is built with.
const std::string& blend_func_snippet(std::int32_t value);
/// transform_header_source + straight_fp_source (entry straight_fp).
const std::string& straight_program_source();
/// color_correction_source + transform_header_source + the value's snippet +
/// transform_fp_source (entry transform_fp); the same text for values that
/// share a program.
const std::string& transform_program_source(std::int32_t value);

/// The GLSL translations of the function sources, for consumers that register
/// the translation of their own compositions. Each piece starts after the
/// version line; `glsl_library` makes a piece a compilable shader.
namespace glsl {
/// The functions of color_correction_source, with the same signatures
/// (color_correction takes the curves map as a sampler2DRect).
extern const std::string color_correction_source;
extern const std::string simple_color_correction_source;
/// The structures and the HSL and HSV conversions of transform_header_source.
extern const std::string transform_header_source;
/// "#version 450 compatibility" and the piece.
std::string glsl_library(const std::string& piece);
} // namespace glsl

} // namespace kesa::gl
