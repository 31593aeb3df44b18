// Process-wide services created on first use under a creation lock of their
// own, for the services whose first creation must not wait behind every other
// singleton's (they are asked for from device and network threads).
#pragma once

#include <atomic>
#include <mutex>

namespace kesa {

/// Like `singleton`, but each service class has its own recursive creation
/// lock, a static object that exists before `main` runs.
template <class T>
class service_singleton {
public:
    /// Tests the created flag without the lock; when clear, takes the
    /// service's lock and creates the instance unless another thread did.
    static T& instance()
    {
        if (created_.load(std::memory_order_acquire))
            return *instance_.load(std::memory_order_acquire);
        std::lock_guard<std::recursive_mutex> lock(creation_lock_);
        if (!instance_.load(std::memory_order_relaxed)) {
            instance_.store(new T(), std::memory_order_release);
            created_.store(true, std::memory_order_release);
        }
        return *instance_.load(std::memory_order_acquire);
    }

    static bool has_instance() { return created_.load(std::memory_order_acquire); }

    /// Deletes the instance when it exists; the next `instance()` makes a new one.
    static void destroy_instance()
    {
        std::lock_guard<std::recursive_mutex> lock(creation_lock_);
        created_.store(false, std::memory_order_release);
        delete instance_.exchange(nullptr, std::memory_order_acq_rel);
    }

    /// The service's own creation lock.
    static std::recursive_mutex& creation_lock() { return creation_lock_; }

protected:
    service_singleton() = default;
    ~service_singleton() = default;

private:
    static inline std::recursive_mutex creation_lock_;
    static inline std::atomic<T*> instance_{nullptr};
    static inline std::atomic<bool> created_{false};
};

} // namespace kesa
