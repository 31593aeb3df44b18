// The process-wide switch of the (deprecated) light-sensor support.
#pragma once

namespace kesa::io {

/// Sets light-sensor support. A call with `lock` set is remembered: later
/// calls without it (the advanced options, a loaded project) change nothing,
/// so the command line wins whatever the order.
void set_yocto_enabled(bool enabled, bool lock);
bool get_yocto_enabled();

} // namespace kesa::io
