// The process-wide switch of the tracking cameras' vendor library.
#pragma once

namespace kesa::input_device {

/// On by default; "-no_camera_library" turns it off before any camera is
/// looked for.
void set_camera_library_enabled(bool enabled);
bool get_camera_library_enabled();

} // namespace kesa::input_device
