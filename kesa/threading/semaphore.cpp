#include "kesa/threading/semaphore.h"

#include <algorithm>

namespace kesa::threading {

semaphore::semaphore(std::int32_t initial_count, std::int32_t maximum_count)
    : count_(std::clamp(initial_count, 0, std::max(maximum_count, 0))), maximum_(std::max(maximum_count, 0))
{
}

bool semaphore::release(std::int32_t count)
{
    if (count < 1)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count > maximum_ - count_)
            return false;
        count_ += count;
    }
    if (count == 1)
        cv_.notify_one();
    else
        cv_.notify_all();
    return true;
}

void semaphore::acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool semaphore::try_acquire_for(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

std::int32_t semaphore::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

} // namespace kesa::threading
