// The name under which the .vc4 reader's block-assembly programs load.
#pragma once

#include <string>

namespace kesa::video {

/// Load "rgb_decoder_fp", "uyvy_decoder_fp" or "ya16_decoder_fp" from this source name.
extern const std::string vc4_decoder_programs_name;

} // namespace kesa::video
