// The stage-automation input of the scene.
#pragma once

#include <mutex>

namespace kesa::sg {

class automation {
public:
    /// Held by the scene update only to copy the axis values.
    std::mutex& mutex() { return mutex_; }

private:
    std::mutex mutex_;
};

} // namespace kesa::sg
