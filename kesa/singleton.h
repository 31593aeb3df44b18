// Process-wide instances created on first use.
#pragma once

#include <atomic>
#include <mutex>

namespace kesa {

namespace detail {
/// The process-wide lock under which every singleton is created.
std::recursive_mutex& singleton_creation_mutex();
} // namespace detail

/// `T::instance()` creates the object on first use: an unlocked test of the
/// created flag first, then the process-wide lock and a second test. The
/// instance lives until `destroy_instance` (ordered shutdown) or process end;
/// it is never destroyed by static destructors, so late log calls from other
/// static objects stay safe.
template <class T>
class singleton {
public:
    static T& instance()
    {
        T* p = instance_.load(std::memory_order_acquire);
        if (p)
            return *p;
        std::lock_guard<std::recursive_mutex> lock(detail::singleton_creation_mutex());
        p = instance_.load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            instance_.store(p, std::memory_order_release);
        }
        return *p;
    }

    /// True once the instance exists (and has not been destroyed).
    static bool has_instance() { return instance_.load(std::memory_order_acquire) != nullptr; }

    /// Destroys the instance; the next `instance()` creates a new one.
    static void destroy_instance()
    {
        std::lock_guard<std::recursive_mutex> lock(detail::singleton_creation_mutex());
        T* p = instance_.exchange(nullptr, std::memory_order_acq_rel);
        delete p;
    }

protected:
    singleton() = default;
    ~singleton() = default;

private:
    static inline std::atomic<T*> instance_{nullptr};
};

} // namespace kesa
