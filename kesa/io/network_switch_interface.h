// The network switch module. The control I/O issue fills it; the shell
// destroys it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::io {

/// Created on first use under its own creation lock.
class network_switch_interface : public service_singleton<network_switch_interface> {
private:
    friend class service_singleton<network_switch_interface>;
    network_switch_interface() = default;
    ~network_switch_interface() = default;
};

} // namespace kesa::io
