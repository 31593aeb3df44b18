// One-shot jobs on a thread of their own, with a busy flag for the owner.
#pragma once

#include <functional>
#include <mutex>

#include "kesa/threading/thread.h"

namespace kesa {

/// A thread named "async" that runs one stored job once. Owners keep at most
/// one per kind of job: to launch, build a new one, swap it in (destroying
/// the previous one waits for its thread), `set_busy(true)`, then `start()`.
/// `run` clears busy when the job returns; a job that throws leaves it set.
class async : public threading::thread {
public:
    explicit async(std::function<void()> job);
    /// Waits for the thread to end before the job and the busy lock go.
    ~async() override;

    void on_start() override {}
    void run(void* argument) override;

    bool is_busy() const;
    void set_busy(bool busy);
    /// The lock that guards busy, for owners that test and act under it.
    std::recursive_mutex& busy_mutex() const { return busy_mutex_; }

private:
    std::function<void()> job_;
    mutable std::recursive_mutex busy_mutex_;
    bool busy_ = false;
};

} // namespace kesa
