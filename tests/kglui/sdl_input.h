// Window-system input for the toolkit tests on a real window: SDL mouse
// events pushed for one window, and the pending window messages dispatched
// the way the main loop does.
#pragma once

#include <SDL2/SDL.h>

#include "kesa/gl/gl_window.h"
#include "kesa/gl/window_message.h"

namespace kesa::test {

inline void pump_window_messages()
{
    gl::window_message m;
    for (int i = 0; i < 1000 && gl::peek_message(m); ++i)
        if (m.message != gl::wm_quit)
            gl::dispatch_message(m);
}

inline void push_sdl_button(Uint32 window, bool down, int x, int y, Uint8 button)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

/// A pointer move with the buttons of `state` (SDL_BUTTON_LMASK, ...) held.
inline void push_sdl_motion(Uint32 window, int x, int y, Uint32 state)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    SDL_PushEvent(&e);
}

} // namespace kesa::test
