#include "kesa/io/light_sensor_config.h"

#include "kesa/io/light_sensor_support.h"
#include "kesa/log_stream.h"

namespace kesa::io {

bool light_sensor_config::init()
{
    if (!get_yocto_enabled())
        return false;
    // The vendor's sensor library does not exist on this platform: the
    // configuration starts with no module found.
    log_info("io.light_sensor") << "Light sensor support enabled; no light sensor module found.";
    initialized_ = true;
    return true;
}

} // namespace kesa::io
