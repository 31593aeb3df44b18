// The input device manager as the show meets it: the device-event callback.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/noncopyable.h"
#include "kesa/owned_callback.h"
#include "kesa/singleton.h"

namespace kesa::input_device {

/// The process-wide input device manager. It outlives the show, which
/// removes its callback when it is destroyed.
class input_device_manager : public singleton<input_device_manager>, public noncopyable {
public:
    /// Device events: a device name and an int.
    owned_callback<void(const std::string&, std::int32_t)> device_event_callback;

private:
    friend class singleton<input_device_manager>;
    input_device_manager() = default;
    ~input_device_manager() = default;
};

} // namespace kesa::input_device
