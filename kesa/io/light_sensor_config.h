// The light-sensor configuration: the sensor modules found and their
// settings. Light-sensor support is off unless the command line or the
// project turns it on; the control I/O issue fills in the modules.
#pragma once

#include "kesa/singleton.h"

namespace kesa::io {

class light_sensor_config : public singleton<light_sensor_config> {
public:
    /// Initialises the configuration only when light-sensor support is on;
    /// true when it did.
    bool init();
    bool is_initialized() const { return initialized_; }

private:
    friend class singleton<light_sensor_config>;
    light_sensor_config() = default;
    ~light_sensor_config() = default;

    bool initialized_ = false;
};

} // namespace kesa::io
