// The one way out of the program: the quit signal and quit_application.
#pragma once

#include <cstdint>

#include "kesa/signal.h"

namespace kesa::system {

/// The process-wide quit signal. The log manager and the device managers
/// connect to it; `quit_application` emits it before the process ends. It is
/// never destroyed, so tokens released during exit stay safe.
signal<>& quit_signal();

/// Hands `graceful` to the log writer as its quit value, calls every slot of
/// the quit signal, then either posts the quit to the main loop (graceful)
/// or ends the process at once with `exit_code`.
void quit_application(std::int32_t exit_code, bool graceful);

/// True once a graceful quit was posted; `exit_code` then holds its code.
/// The main loop polls it beside its window events (an SDL_QUIT event is
/// pushed too when SDL's event queue runs).
bool get_posted_quit(std::int32_t& exit_code);

} // namespace kesa::system
