#include "kesa/socket/wake_event.h"

#include <algorithm>

#include "kesa/timing/clock.h"

namespace kesa::socket {

void wake_event::wait(platform::wait_entry other, std::int64_t deadline_ms) const
{
    platform::wait_entry entries[2];
    entries[0].handle = handle_;
    entries[0].read = true;
    entries[1] = other;
    int timeout = -1;
    if (deadline_ms != INT64_MAX)
        timeout = static_cast<int>(std::clamp<std::int64_t>(deadline_ms - timing::get_monotonic_ms(), 0, 60000));
    // Without a wake-up handle nothing could wake the thread: look often.
    if (handle_ == invalid_socket_handle && (timeout < 0 || timeout > 1))
        timeout = 1;
    platform::wait_any(entries, 2, timeout);
}

} // namespace kesa::socket
