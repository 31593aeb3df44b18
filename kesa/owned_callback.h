// A callback slot that a service keeps for one owner: the owner sets it and
// removes it when it goes, so a service that outlives its client never calls
// into a freed object.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace kesa {

template <class Signature>
class owned_callback;

/// Holds at most one callback and the object that set it. Setting replaces
/// the callback; `remove` clears it only for the owner that set it, so an
/// old owner going away never removes its successor's callback.
template <class R, class... Args>
class owned_callback<R(Args...)> {
public:
    using function_type = std::function<R(Args...)>;

    void set(const void* owner, function_type f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        owner_ = owner;
        function_ = std::move(f);
    }

    void remove(const void* owner)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_ != owner)
            return;
        owner_ = nullptr;
        function_ = nullptr;
    }

    bool is_set() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<bool>(function_);
    }

    /// Calls the callback (a copy, outside the lock); without one, returns
    /// a value-initialised result.
    R operator()(Args... args) const
    {
        function_type f;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f = function_;
        }
        if (!f)
            return R();
        return f(std::forward<Args>(args)...);
    }

private:
    mutable std::mutex mutex_;
    const void* owner_ = nullptr;
    function_type function_;
};

} // namespace kesa
