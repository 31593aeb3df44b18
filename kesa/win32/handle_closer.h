// Closes file handles on a background thread, so that closing an input
// stream never waits for the operating system.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::threading {
class semaphore;
class thread;
} // namespace kesa::threading

namespace kesa::win32 {

/// The process-wide closer: one thread that closes queued file descriptors
/// first in, first out. It lives from its first use until process exit.
class handle_closer : public singleton<handle_closer>, public noncopyable {
public:
    /// Queues `h` (an open file descriptor) for closing.
    void close_later(int h);

private:
    friend class singleton<handle_closer>;
    class closer_thread;

    handle_closer();
    ~handle_closer();
    void run();

    std::recursive_mutex mutex_;
    std::unique_ptr<closer_thread> thread_;
    std::unique_ptr<threading::semaphore> semaphore_;
    std::deque<int> handles_;
    std::atomic<bool> stop_{false};
};

} // namespace kesa::win32
