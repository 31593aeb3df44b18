// Moving-light fixture tracking: the per-primitive state the editor keeps
// between passes, the angle helper that picks among equivalent pan and tilt
// positions, and the fade helpers of a moving light's three faders.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kesa::sg {

class projector;

struct fixture_tracking_state {
    bool last_tracking_enabled = false;
    double last_target_diameter = 0.0;
    /// Break group (1..8) -> its I/O mode when last looked at.
    std::map<std::int32_t, std::int32_t> io_modes;
};

/// The angle a + k 360 (k whole) inside [lo, hi] nearest `reference`; the
/// first found wins ties (upward from a, then downward); a itself when no
/// such angle lies in the range.
double nearest_angle_in_range(double a, double reference, double lo, double hi);

/// The smallest of the blocker, tracker and flip fades.
double combined_fade(const projector& p);
/// The state of the three fades as the editor's status line shows it.
std::string fade_status_text(const projector& p, bool tracking_enabled);

} // namespace kesa::sg
