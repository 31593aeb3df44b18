#include "kesa/input_device/camera_library.h"

#include <atomic>

namespace kesa::input_device {

namespace {
std::atomic<bool> g_enabled{true};
}

void set_camera_library_enabled(bool enabled) { g_enabled.store(enabled); }
bool get_camera_library_enabled() { return g_enabled.load(); }

} // namespace kesa::input_device
