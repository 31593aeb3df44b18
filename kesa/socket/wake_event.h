// A handle that a network thread waits on beside its sockets, so that other
// threads can wake it when there is work (a frame queued, room for messages,
// a stop) instead of the thread looking every millisecond.
#pragma once

#include <cstdint>

#include "kesa/noncopyable.h"
#include "kesa/socket/socket_platform.h"

namespace kesa::socket {

/// Any thread may `signal`; the waiting thread `clear`s before it looks for
/// work, so that a signal given while it works wakes its next wait.
class wake_event : public noncopyable {
public:
    wake_event() : handle_(platform::open_wake_event()) {}
    ~wake_event()
    {
        if (handle_ != invalid_socket_handle)
            platform::close(handle_);
    }

    void signal() const
    {
        if (handle_ != invalid_socket_handle)
            platform::signal_wake_event(handle_);
    }
    void clear() const
    {
        if (handle_ != invalid_socket_handle)
            platform::clear_wake_event(handle_);
    }
    socket_handle handle() const { return handle_; }

    /// Waits until the event is signalled, `other` is ready (when it names
    /// a handle) or the monotonic clock reaches `deadline_ms` (INT64_MAX:
    /// no deadline).
    void wait(platform::wait_entry other, std::int64_t deadline_ms) const;

private:
    socket_handle handle_;
};

} // namespace kesa::socket
