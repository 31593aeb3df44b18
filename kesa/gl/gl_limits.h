// The GL limits of the board, read once when the first context is made.
#pragma once

#include <cstdint>

namespace kesa::gl {

/// Reads and logs the texture and framebuffer size limits of the current
/// context (the first context's initialisation does it, once).
void read_limits();

/// The stored limits; 0 before `read_limits`.
std::int32_t max_texture_width();
std::int32_t max_texture_height();
std::int32_t max_framebuffer_width();
std::int32_t max_framebuffer_height();

} // namespace kesa::gl
