// The GPU kernel the system launches: the four 256-bin histograms (luminance,
// red, green, blue) of an RGBA 8-bit picture held in a registered GL pixel buffer.
#pragma once

#include <cstdint>

#include "kesa/gl/cuda/cuda_backend.h"

namespace kesa::gl::cuda {

/// Threads per block side of the histogram launch.
inline constexpr std::uint32_t histogram_block_side = 16;

/// Counts the `width` x `height` RGBA pixels of the registered buffer
/// `resource` into the record's four device arrays: luminance bin
/// trunc(0.59 G + 0.3 R + 0.11 B) mod 256, and red, green and blue bins by
/// value. Does nothing for a null resource or an empty picture. Failures are
/// printed to the standard output; the launch is not waited for.
void color_correction_histogram_entry_point(graphics_resource resource, std::uint32_t width, std::uint32_t height,
                                            const color_correction_histogram* record);

/// The grid of the launch: whole 16 x 16 blocks covering the picture.
launch_config histogram_launch_config(std::uint32_t width, std::uint32_t height);

} // namespace kesa::gl::cuda
