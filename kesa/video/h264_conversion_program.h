// The name under which the H.264 decoder's NV12-to-RGB(A) program loads.
#pragma once

#include <string>

namespace kesa::video {

/// Load the entry "shader_alpha_fp" from this source name.
extern const std::string h264_conversion_program_name;

} // namespace kesa::video
