// The projector control module. The projector and router control issue fills
// it; the shell destroys it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::io::projector {

/// Created on first use under its own creation lock.
class projector_device_manager : public service_singleton<projector_device_manager> {
private:
    friend class service_singleton<projector_device_manager>;
    projector_device_manager() = default;
    ~projector_device_manager() = default;
};

} // namespace kesa::io::projector
