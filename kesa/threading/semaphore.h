// A counting semaphore with a maximum count that refuses releases past it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kesa/noncopyable.h"

namespace kesa::threading {

/// Counts releases up to `maximum`; a release that would pass the maximum is
/// refused and changes nothing (std::counting_semaphore makes that undefined).
class semaphore : public noncopyable {
public:
    semaphore(std::int32_t initial_count, std::int32_t maximum_count);

    /// Adds `count` (at least 1); false, and nothing added, when the count
    /// would exceed the maximum.
    bool release(std::int32_t count = 1);
    /// Waits without a time limit until the count is positive, then takes one.
    void acquire();
    /// As acquire, but gives up after `timeout`; true when one was taken.
    bool try_acquire_for(std::chrono::milliseconds timeout);

    std::int32_t count() const;
    std::int32_t maximum() const { return maximum_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::int32_t count_;
    const std::int32_t maximum_;
};

} // namespace kesa::threading
