// The GPU pass that decodes a captured structured-light stack (a 3D texture
// whose slices are the frames in capture order, ending with a white and a
// black frame) into a code map, and the code-cell analysis built on it.
#pragma once

#include <memory>

#include "kesa/calibration/dot_analysis.h"
#include "kesa/picture.h"

namespace kesa {
class structured_light;
namespace gl {
class texture;
class texture_3d;
} // namespace gl
} // namespace kesa

namespace kesa::calibration {

/// The render target of one decoding; holds its GL objects for one analysis.
/// Needs the decoding thread's GL context current.
class sl_decode_pass {
public:
    sl_decode_pass();
    ~sl_decode_pass();
    sl_decode_pass(const sl_decode_pass&) = delete;
    sl_decode_pass& operator=(const sl_decode_pass&) = delete;

    /// The code map of `stack` (width x height, channels: projector x and y
    /// code positions, contrast or validity flag); 0 x 0 for an invalid stack.
    /// `light_threshold` is the contrast a pixel needs in modes 0 to 2.
    picture_float3 decode(const gl::texture& stack, const structured_light& sequence, double light_threshold);

private:
    struct gl_objects;
    std::unique_ptr<gl_objects> gl_;
};

/// Reads slice `slice` of `stack` back as 8-bit RGB (rows from the bottom).
picture_rgb8 read_slice(const gl::texture& stack, std::int32_t slice);

/// One correspondence per code cell of the decoded stack; in the dot-grid
/// modes 5 and 6 the Gaussian-dot analysis instead.
dot_correspondences analyse_code_cells(const dot_analysis_options& options, const gl::texture& stack,
                                       const structured_light& sequence);

} // namespace kesa::calibration
