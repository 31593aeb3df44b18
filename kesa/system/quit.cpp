// Quitting: slots first, then the main loop's quit or an immediate end.
#include "kesa/system/quit.h"

#include <atomic>

#include <unistd.h>

#include <SDL.h>

#include "kesa/log_manager.h"

namespace kesa::system {

namespace {
std::atomic<bool> g_quit_posted{false};
std::atomic<std::int32_t> g_quit_code{0};
} // namespace

signal<>& quit_signal()
{
    static signal<>* const instance = new signal<>();
    return *instance;
}

void quit_application(std::int32_t exit_code, bool graceful)
{
    // No taskbar to show again here: the desktop is left as it is.
    log_manager::instance().set_graceful_quit(graceful);
    quit_signal().emit();
    if (!graceful) {
        ::_exit(exit_code);
    }
    g_quit_code.store(exit_code);
    g_quit_posted.store(true);
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event event {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
}

bool get_posted_quit(std::int32_t& exit_code)
{
    if (!g_quit_posted.load())
        return false;
    exit_code = g_quit_code.load();
    return true;
}

} // namespace kesa::system
