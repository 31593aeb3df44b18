// Refinement of a structured-light code map inside each code step from the
// shift frames that follow the coded frames of each axis (pattern mode 1).
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/picture.h"

namespace kesa {
class structured_light;
namespace gl {
class texture;
}
} // namespace kesa

namespace kesa::calibration {

/// Settings of the shift refinement.
struct shift_refinement_settings {
    /// Averaging radius in camera pixels before it is divided by the shift
    /// count; negative: from the median code-cell size.
    std::int32_t radius = -1;
    /// The light threshold of the decoding pass.
    double contrast_threshold = 0.1;
};

/// The code map of `stack` with channels 0 and 1 refined by the brightest
/// shift frame around each pixel; an empty picture when the pass yields none.
picture_float3 decode_shifted_patterns(const shift_refinement_settings& settings, const gl::texture& stack,
                                       const structured_light& sequence);

/// The same refinement on a code map and frames already read back
/// (`frames[i]` is frame i of the sequence).
picture_float3 refine_shifts(const shift_refinement_settings& settings, const picture_float3& code_map,
                             const std::vector<picture_rgb8>& frames, const structured_light& sequence);

} // namespace kesa::calibration
