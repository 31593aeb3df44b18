// The video router control module. The projector and router control issue
// fills it; the shell destroys it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::io::matrix_switcher {

/// Created on first use under its own creation lock.
class matrix_switcher_device_manager : public service_singleton<matrix_switcher_device_manager> {
private:
    friend class service_singleton<matrix_switcher_device_manager>;
    matrix_switcher_device_manager() = default;
    ~matrix_switcher_device_manager() = default;
};

} // namespace kesa::io::matrix_switcher
