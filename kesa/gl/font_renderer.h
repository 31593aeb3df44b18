// The GL side of the font manager: atlas textures and text drawing.
#pragma once

#include <cstdint>
#include <functional>

namespace kesa::gl {

/// Makes the UI toolkit's shader mode `mode` current and returns the one
/// that was; distance-field text is drawn in mode 3 (the toolkit's
/// distance-field text program).
using shader_mode_switch = std::function<std::int32_t(std::int32_t mode)>;

/// Set by the UI toolkit (null: none, and distance-field atlases are drawn
/// as plain textures).
void set_shader_mode_switch(shader_mode_switch change);

/// Hands the GL upload and drawing to the font manager (done once, when the
/// first GL context is made).
void install_font_renderer();

} // namespace kesa::gl
