// The LED mapper's worker: a thread fed through a counting semaphore, with a
// stop flag. The LED issue fills in the mapping work.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "kesa/noncopyable.h"
#include "kesa/threading/semaphore.h"

namespace kesa::sg {

class led_mapper : public noncopyable {
public:
    led_mapper();
    /// Stops the worker.
    ~led_mapper();

    /// Starts the worker: it runs `job` once per `notify`, until stopped.
    void start(std::function<void()> job);
    /// Wakes the worker for one run; false when the queue of wake-ups is full.
    bool notify();
    /// Sets the stop flag, wakes the worker once and joins it.
    void stop();

    std::int32_t mode_ = 2;
    std::map<std::int32_t, std::int32_t> map_;

private:
    void run();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    threading::semaphore semaphore_{0, 1024};
    std::recursive_mutex mutex_;
    std::function<void()> job_;
};

} // namespace kesa::sg
