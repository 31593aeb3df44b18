#include "kesa/gl/cuda/cuda_backend.h"

#include "kesa/platform/backend_slot.h"

namespace kesa::gl::cuda {

namespace {
platform::backend_slot<cuda_backend> slot(&make_standin_backend);
}

std::shared_ptr<cuda_backend> get_backend()
{
    return slot.get();
}

void set_backend(std::shared_ptr<cuda_backend> backend)
{
    slot.set(std::move(backend));
}

} // namespace kesa::gl::cuda
