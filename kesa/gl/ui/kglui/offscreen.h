// Sizes and file names of the toolkit's off-screen pictures (widget
// screenshots, cached pictures, GL widget contents).
#pragma once

#include <string>

#include "kesa/gl/ui/kglui/event.h"

namespace kesa::kglui {

/// Longest title part of a screenshot file name, in bytes.
constexpr std::size_t max_screenshot_title_bytes = 200;

/// prefix + "_" + title + ".png", the title made safe as one file name:
/// separators, ':', blanks and control characters become '_', a leading '.'
/// too, and it is cut (on a character boundary) to at most
/// `max_screenshot_title_bytes`.
std::string screenshot_file_name(const std::string& prefix, const std::string& title);

/// `size` limited to what GL can allocate for a texture and a framebuffer
/// (no limit is known before the first context). False, with a log line
/// naming `what`, when nothing is left to allocate.
bool clamp_offscreen_size(point& size, const char* what);

} // namespace kesa::kglui
