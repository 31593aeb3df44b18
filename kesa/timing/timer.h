// A thread that calls a callback every period, measured start to start.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "kesa/noncopyable.h"

namespace kesa {

/// Calls `callback` (or `on_timer` when the callback is empty) at once and
/// then every period, start to start; a call that overruns is followed at
/// once by the next, and missed periods are not made up.
class timer : public noncopyable {
public:
    explicit timer(std::int32_t period_ms);
    virtual ~timer();

    /// Set by the owner before `start_timer`.
    std::function<void()> callback;

    void start_timer();
    /// Ends the thread after the running call; must not be called from the callback.
    void stop();

    bool is_running() const;
    std::int32_t period_ms() const { return period_ms_; }

protected:
    virtual void on_timer() {}

private:
    void run(std::function<void()> fn);

    std::int32_t period_ms_;
    mutable std::mutex mutex_;
    bool stop_ = false;
    std::thread thread_;
    std::condition_variable cv_;
};

} // namespace kesa
