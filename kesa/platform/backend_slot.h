// The process-wide slot that holds the back end of one platform interface:
// the stand-in until another is installed (tests install fakes).
#pragma once

#include <memory>
#include <mutex>

namespace kesa::platform {

/// Holds a back end of type `Interface`; `Standin` is made on first use when
/// none is installed.
template <class Interface, class Standin>
class backend_slot {
public:
    std::shared_ptr<Interface> get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!backend_)
            backend_ = std::make_shared<Standin>();
        return backend_;
    }

    /// Null puts the stand-in back.
    void set(std::shared_ptr<Interface> backend)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        backend_ = std::move(backend);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Interface> backend_;
};

} // namespace kesa::platform
