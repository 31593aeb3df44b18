// Keyboard keys as mappable events. The parameter mapping issue fills it;
// the shell destroys it.
#pragma once

#include "kesa/service_singleton.h"

namespace kesa::io::keyboard {

/// Created on first use under its own creation lock.
class keyboard_mappable_module : public service_singleton<keyboard_mappable_module> {
private:
    friend class service_singleton<keyboard_mappable_module>;
    keyboard_mappable_module() = default;
    ~keyboard_mappable_module() = default;
};

} // namespace kesa::io::keyboard
