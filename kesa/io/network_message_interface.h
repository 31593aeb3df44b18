// The user-defined network messages module. The control I/O issue fills it;
// the shell destroys it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::io {

/// Created on first use under its own creation lock.
class network_message_interface : public service_singleton<network_message_interface> {
private:
    friend class service_singleton<network_message_interface>;
    network_message_interface() = default;
    ~network_message_interface() = default;
};

} // namespace kesa::io
