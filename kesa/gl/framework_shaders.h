// The framework's program libraries as GLSL 4.50 (compatibility profile)
// texts: the colour-correction program, the YUV-to-RGB library of the GPU YUV
// converter and the pixel-packing library. A library holds several entry
// points; the text of one entry point is the library with the entry point's
// name defined right after the #version line (`select_entry_point`), which
// makes that entry's block the shader's main. Uniforms are declared in the
// entry point's parameter order, so parameter ids follow declaration order.
#pragma once

#include <string>
#include <vector>

namespace kesa::gl::framework_shaders {

/// Entry point color_correction_fp; calls the colour-correction function
/// that the colour-correction code links in.
extern const std::string color_correction_program;
/// Entry points in `yuv_to_rgb_entry_points`.
extern const std::string yuv_to_rgb_library;
/// The name under which the Cg program layer finds the YUV library's
/// entry points (`fragment_program::load_program` with it as the source).
extern const std::string yuv_to_rgb_program_name;
/// Entry points in `pixel_packing_entry_points` (conversion_vs is a vertex shader).
extern const std::string pixel_packing_library;

extern const std::vector<std::string> yuv_to_rgb_entry_points;
extern const std::vector<std::string> pixel_packing_entry_points;

/// The text that compiles `entry_point` of `library`.
std::string select_entry_point(const std::string& library, const std::string& entry_point);

} // namespace kesa::gl::framework_shaders
