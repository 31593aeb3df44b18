#include "kesa/gl/pbo_buffers.h"

#include <GL/glew.h>

#include <atomic>
#include <cstdio>

#include "kesa/config_singleton.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"

namespace kesa::gl {

namespace {

// The last report of a failed fence wait, of any set (0: none yet).
std::atomic<std::uint64_t> last_wait_failure_ms{0};
constexpr std::uint64_t wait_failure_period_ms = 10000;

} // namespace

pbo_buffers::pbo_buffers(std::int32_t count)
    : buffer_ids_(static_cast<std::size_t>(count > 0 ? count : 0), 0),
      buffer_ptrs_(buffer_ids_.size(), nullptr), fences_(buffer_ids_.size())
{
}

pbo_buffers::~pbo_buffers()
{
    if (!valid_)
        return;
    if (platform::gl_platform::current_context()) {
        glDeleteBuffers(static_cast<GLsizei>(buffer_ids_.size()), buffer_ids_.data());
        return;
    }
    // No context on this thread: the names (and the fences, by their own
    // path) go to the manager's next collection.
    if (auto* manager = tex_manager::get_if_alive()) {
        manager->defer_delete_buffers(buffer_ids_);
        for (auto& fence : fences_)
            if (fence.is_pending())
                manager->defer_delete(std::move(fence));
    }
    for (auto& fence : fences_)
        fence.abandon();
}

std::uint32_t pbo_buffers::buffer_id(std::int32_t index) const
{
    if (!report_assertion(valid_ && index >= 0 && static_cast<std::size_t>(index) < buffer_ids_.size(),
                          "valid_ && buffer_idx >= 0 && buffer_idx < buffer_ids_.size()", __FILE__, __LINE__))
        return 0;
    return buffer_ids_[static_cast<std::size_t>(index)];
}

std::uint64_t pbo_buffers::total_bytes() const
{
    return static_cast<std::uint64_t>(buffer_ids_.size()) * static_cast<std::uint64_t>(size_ > 0 ? size_ : 0);
}

bool pbo_buffers::wait(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= fences_.size())
        return false;
    gl_fence_sync& fence = fences_[static_cast<std::size_t>(index)];
    if (!fence.is_pending())
        return false;
    const double start = timing::get_performance_time_ms();
    const std::uint32_t result = fence.client_wait_for(GL_TIMEOUT_IGNORED);
    const double elapsed = timing::get_performance_time_ms() - start;
    switch (result) {
    case GL_ALREADY_SIGNALED:
        return false;
    case GL_TIMEOUT_EXPIRED:
    case GL_CONDITION_SATISFIED:
        if (config_singleton::get_toggle(menu_cs_dev_mode_debug)) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "PERF> PBO waited for %0.3f ms. Increasing number of PBO buffers may fix this.",
                          static_cast<float>(elapsed));
            log_warning() << text;
        }
        return result == GL_CONDITION_SATISFIED;
    default: {
        const std::uint64_t now = timing::get_time_ms();
        std::uint64_t last = last_wait_failure_ms.load();
        if ((last == 0 || now - last >= wait_failure_period_ms) && last_wait_failure_ms.compare_exchange_strong(last, now))
            log_error() << "Failed to wait for GL fence (client_wait())\n"
                        << "(Note: This issue may have been triggered several times.)";
        return false;
    }
    }
}

void pbo_buffers::advance()
{
    const std::int32_t n = count();
    index_ = n > 0 ? (index_ + 1) % n : 0;
}

} // namespace kesa::gl
