// The OSC module. The control I/O issue fills it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::io {

/// Created on first use under its own creation lock.
class osc_interface : public service_singleton<osc_interface> {
private:
    friend class service_singleton<osc_interface>;
    osc_interface() = default;
    ~osc_interface() = default;
};

} // namespace kesa::io
