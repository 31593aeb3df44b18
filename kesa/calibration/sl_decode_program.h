// The name under which the structured-light decoding program is loaded, and
// the positions of its parameters.
#pragma once

namespace kesa::calibration {

inline constexpr const char* decode_program_name = "sl_decode_fp";

enum decode_parameter : int {
    decode_input_tex_3d = 0,
    decode_input_tex_size = 1,
    decode_params = 2,
    decode_white_black_iteration = 3,
};

} // namespace kesa::calibration
