// A GL fence that lets one context wait for work submitted on another of
// its share group: the writer inserts it after its commands, the reader
// waits on it before using the object.
#pragma once

#include <cstdint>

struct __GLsync;

namespace kesa::gl {

/// One GL sync object, or none. All operations need a GL context current.
class gl_fence_sync {
public:
    gl_fence_sync() = default;
    /// Deletes a pending fence.
    ~gl_fence_sync();
    gl_fence_sync(const gl_fence_sync&) = delete;
    gl_fence_sync& operator=(const gl_fence_sync&) = delete;
    gl_fence_sync(gl_fence_sync&& other) noexcept : fence_id_(other.fence_id_) { other.fence_id_ = nullptr; }
    gl_fence_sync& operator=(gl_fence_sync&& other) noexcept;

    /// Fences the commands issued so far; with a fence still pending, the
    /// assertion is reported and the pending fence kept.
    void insert();
    /// Makes the current context's GPU wait for the fence (the thread does
    /// not wait) and drops it; false when no fence is pending.
    bool wait();
    /// Blocks the calling thread until the fence is signalled, then drops
    /// it; a failed wait keeps it.
    void client_wait();
    /// Blocks up to `timeout_ns` nanoseconds (all ones: without a limit)
    /// until the fence is signalled, dropping it once it is. The GL result
    /// (GL_ALREADY_SIGNALED, GL_CONDITION_SATISFIED, GL_TIMEOUT_EXPIRED or
    /// GL_WAIT_FAILED); 0 without a fence.
    std::uint32_t client_wait_for(std::uint64_t timeout_ns);

    bool is_pending() const { return fence_id_ != nullptr; }
    /// Forgets a pending fence without any GL call (for a thread without a
    /// context, once nothing can delete it any more).
    void abandon() { fence_id_ = nullptr; }

private:
    void drop();

    __GLsync* fence_id_ = nullptr;
};

} // namespace kesa::gl
