#include "kesa/gl/cuda/gpu_histogram.h"

namespace kesa::gl::cuda {

void gpu_histogram::copy_to_host(const host_buffers& host) const
{
    const std::shared_ptr<cuda_backend> backend = get_backend();
    for (std::size_t i = 0; i < 4; ++i)
        if (device_.counts[i] && host[i])
            backend->memcpy_to_host(host[i], device_.counts[i], bytes);
}

} // namespace kesa::gl::cuda
