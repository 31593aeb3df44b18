#include "kesa/gl/gl_fence_sync.h"

#include <GL/glew.h>

#include "kesa/kesa_utils.h"

namespace kesa::gl {

gl_fence_sync::~gl_fence_sync()
{
    drop();
}

gl_fence_sync& gl_fence_sync::operator=(gl_fence_sync&& other) noexcept
{
    if (this != &other) {
        drop();
        fence_id_ = other.fence_id_;
        other.fence_id_ = nullptr;
    }
    return *this;
}

void gl_fence_sync::drop()
{
    if (fence_id_ && glDeleteSync)
        glDeleteSync(fence_id_);
    fence_id_ = nullptr;
}

void gl_fence_sync::insert()
{
    if (KESA_ASSERT(fence_id_ == 0))
        fence_id_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool gl_fence_sync::wait()
{
    if (!fence_id_)
        return false;
    glWaitSync(fence_id_, 0, GL_TIMEOUT_IGNORED);
    drop();
    return true;
}

void gl_fence_sync::client_wait()
{
    client_wait_for(GL_TIMEOUT_IGNORED);
}

std::uint32_t gl_fence_sync::client_wait_for(std::uint64_t timeout_ns)
{
    if (!fence_id_)
        return 0;
    const GLenum result = glClientWaitSync(fence_id_, 0, timeout_ns);
    if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED)
        drop();
    return result;
}

} // namespace kesa::gl
