#include "kesa/sg/led/led_mapper.h"

namespace kesa::sg {

led_mapper::led_mapper() = default;

led_mapper::~led_mapper() { stop(); }

void led_mapper::start(std::function<void()> job)
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        job_ = std::move(job);
    }
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
}

bool led_mapper::notify() { return semaphore_.release(); }

void led_mapper::stop()
{
    if (!thread_.joinable())
        return;
    stop_.store(true);
    // Wakes the worker even when the queue of wake-ups is full: then it is
    // awake already and sees the flag after its current run.
    semaphore_.release();
    thread_.join();
}

void led_mapper::run()
{
    for (;;) {
        semaphore_.acquire();
        if (stop_.load())
            return;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (job_)
            job_();
    }
}

} // namespace kesa::sg
