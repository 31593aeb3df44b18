// The event an exposed parameter hands to the callback of its owner.
#pragma once

#include <cstdint>

namespace kesa {

/// What happened to an exposed parameter (its kind and a value).
struct exposable_callback_event {
    std::int32_t type = 0;
    double value = 0.0;
};

} // namespace kesa
