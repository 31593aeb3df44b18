// What takes a view's frame instead of its usual content: the structured-
// light engine holding the main view while it projects its patterns, and
// an output's identification picture.
#pragma once

#include <cstdint>

namespace kesa {

class data;
struct sivrel_data;
struct sivrel_output;

/// When the calibration engine holds the frame, draws its queued requests
/// and answers true: the main view then draws nothing else this frame.
bool structured_light_takes_frame();

/// Whether the output shows its identification picture instead of its
/// content: the toggle 61 set, the scene's "Display Ident" switch on, the
/// output's own flag or the manager's force option on, and no calibration
/// running (its patterns must reach the projectors unchanged).
bool output_shows_ident(data& project, const sivrel_output& output);

/// Draws the identification picture into the current viewport when the
/// output shows it; answers whether it drew.
bool draw_output_ident(data& project, const sivrel_data& local, const sivrel_output& output, std::int32_t width,
                       std::int32_t height);

} // namespace kesa
