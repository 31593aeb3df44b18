#include "kesa/timing/timer.h"

#include <algorithm>
#include <chrono>

#include <pthread.h>

#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"

namespace kesa {

timer::timer(std::int32_t period_ms) : period_ms_(period_ms) {}

timer::~timer()
{
    stop();
}

bool timer::is_running() const
{
    return thread_.joinable();
}

void timer::start_timer()
{
    if (thread_.joinable()) {
        log_error() << "timer::start_timer() : thread already running, could not start timer.";
        return;
    }
    std::function<void()> fn = callback ? callback : std::function<void()>([this] { on_timer(); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    // std::system_error (resource unavailable) reaches the caller when the
    // thread cannot be created.
    thread_ = std::thread([this, fn = std::move(fn)]() mutable { run(std::move(fn)); });
}

void timer::run(std::function<void()> fn)
{
    pthread_setname_np(pthread_self(), "timer");
    std::int64_t begin = timing::get_monotonic_ms();
    for (;;) {
        fn();
        const std::int64_t now = timing::get_monotonic_ms();
        std::unique_lock<std::mutex> lock(mutex_);
        const std::int64_t wait = std::max<std::int64_t>(period_ms_ + begin - now, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        if (cv_.wait_until(lock, deadline, [this] { return stop_; }))
            return;
        lock.unlock();
        begin = timing::get_monotonic_ms();
    }
}

void timer::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

} // namespace kesa
