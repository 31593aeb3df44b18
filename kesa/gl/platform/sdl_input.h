// The translation table from SDL events to window messages: mouse buttons
// and double clicks, the wheel, keys as virtual-key codes (with the control
// characters that key presses type) and text input as Windows-1252
// characters. Private to the GL layer; callers include SDL themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/gl/window_message.h"

union SDL_Event;

namespace kesa::gl::platform {

/// What the translation needs beyond the event itself.
struct translation_context {
    std::uint32_t window = 0;    ///< id of the native window the event is for
    int screen_x = 0;            ///< the window's client origin on the screen
    int screen_y = 0;
    std::uint32_t key_state = 0; ///< modifier keys down now (`key_` bits)
    std::uint32_t buttons = 0;   ///< SDL mouse-button mask now
};

/// Appends the messages that `event` becomes (none for events no window
/// procedure takes).
void translate_sdl_event(const SDL_Event& event, const translation_context& context,
                         std::vector<window_message>& out);

/// The virtual-key code of an SDL key (0 when it has none): by key code for
/// the keys whose meaning a layout gives, else by physical position.
std::uint32_t virtual_key_of(std::int32_t sdl_keycode, std::int32_t sdl_scancode);
/// The SDL key code of a virtual-key code (0 when it has none).
std::int32_t sdl_keycode_of(std::uint32_t virtual_key);
/// `key_` bits of an SDL modifier state.
std::uint32_t key_state_of(std::uint32_t sdl_modifiers);

} // namespace kesa::gl::platform
