// Light-sensor support switch.
#include "kesa/io/light_sensor_support.h"

#include <mutex>

namespace kesa::io {

namespace {
std::mutex g_mutex;
bool g_enabled = false;
bool g_locked = false;
} // namespace

void set_yocto_enabled(bool enabled, bool lock)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_locked && !lock)
        return;
    g_enabled = enabled;
    g_locked = g_locked || lock;
}

bool get_yocto_enabled()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_enabled;
}

} // namespace kesa::io
