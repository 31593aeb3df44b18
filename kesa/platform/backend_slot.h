// The process-wide slot that holds the back end of one platform interface:
// the stand-in until another is installed (tests install fakes).
#pragma once

#include <memory>
#include <mutex>

namespace kesa::platform {

/// Holds a back end of type `Interface`; the stand-in is made with
/// `make_standin` on first use when none is installed.
template <class Interface>
class backend_slot {
public:
    using maker = std::shared_ptr<Interface> (*)();
    explicit backend_slot(maker make_standin) : make_standin_(make_standin) {}

    std::shared_ptr<Interface> get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!backend_)
            backend_ = make_standin_();
        return backend_;
    }

    /// Null puts the stand-in back.
    void set(std::shared_ptr<Interface> backend)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        backend_ = std::move(backend);
    }

private:
    maker make_standin_;
    std::mutex mutex_;
    std::shared_ptr<Interface> backend_;
};

} // namespace kesa::platform
