// A joinable run of work on a thread taken from a process-wide pool, for
// work that comes and goes in numbers (one run per network connection).
// Making and ending an OS thread costs far more than such work on a busy
// server: a new stack and thread-local block are mapped and filled, and an
// ended stack is unmapped with a flush on every core the process runs on.
// Threads that finish a run wait for the next one instead, up to a bound.
#pragma once

#include <functional>
#include <memory>

#include "kesa/noncopyable.h"

namespace kesa::threading {

class pooled_thread : public noncopyable {
public:
    pooled_thread();
    /// Joins a run still going.
    ~pooled_thread();

    /// Runs `work` on a pooled thread, or on a new one when none is idle.
    /// False (nothing run) when a run was started already or no thread can
    /// be made.
    bool start(std::function<void()> work);
    /// Waits until the work has returned; does nothing when none was started
    /// or when called from the work itself.
    void join();
    bool joinable() const;

    struct run; ///< the work and its completion

private:
    std::shared_ptr<run> run_;
};

} // namespace kesa::threading
