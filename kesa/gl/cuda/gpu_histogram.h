// Read-back of the colour correction's four GPU histograms into host memory.
#pragma once

#include <array>
#include <cstdint>

#include "kesa/gl/cuda/cuda_backend.h"

namespace kesa::gl::cuda {

/// The four 256-bin histograms (luminance, red, green, blue) on the device.
class gpu_histogram {
public:
    static constexpr std::size_t bins = 256;
    static constexpr std::size_t bytes = bins * sizeof(std::uint32_t);
    using host_buffers = std::array<std::uint32_t*, 4>;

    explicit gpu_histogram(const color_correction_histogram& device) : device_(device) {}

    /// Copies each histogram whose device and host buffers both exist,
    /// synchronously; a missing buffer on either side skips that one.
    void copy_to_host(const host_buffers& host) const;

private:
    color_correction_histogram device_;
};

} // namespace kesa::gl::cuda
