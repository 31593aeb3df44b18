// The GL manager: the process-wide owner of the layer's shared program
// state, created during the GL start-up and deleted at shutdown.
#pragma once

#include <mutex>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

class manager : public singleton<manager>, public noncopyable {
public:
    /// Guards the shared program state.
    std::recursive_mutex& get_mutex() { return mutex_; }

private:
    friend class singleton<manager>;
    manager();
    virtual ~manager();

    std::recursive_mutex mutex_;
};

} // namespace kesa::gl
