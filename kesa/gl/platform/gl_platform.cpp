#include "kesa/gl/platform/gl_platform.h"

#include <atomic>
#include <mutex>

#include "kesa/gl/platform/backends.h"
#include "kesa/log_stream.h"

namespace kesa::gl::platform {

namespace {

std::atomic<std::uint32_t> next_window_id{1};
std::atomic<int> window_count{0};

thread_local native_context* thread_context = nullptr;
thread_local native_window* thread_window = nullptr;

struct selection {
    std::mutex mutex;
    gl_platform::kind which = gl_platform::kind::automatic;
    gl_platform* chosen = nullptr; // never destroyed: contexts may outlive static destructors
    gl_platform* sdl = nullptr;
    gl_platform* egl = nullptr;
};

selection& the_selection()
{
    static auto* s = new selection();
    return *s;
}

gl_platform* bring_up(selection& s, gl_platform::kind which)
{
    if (which != gl_platform::kind::headless) {
        if (!s.sdl)
            s.sdl = make_sdl_platform().release();
        if (s.sdl->initialize())
            return s.sdl;
        if (which == gl_platform::kind::window_system) {
            log_error("gl") << "no window system : " << s.sdl->last_error();
            return nullptr;
        }
        log_info("gl") << "no window system (" << s.sdl->last_error() << ") : GL windows are headless";
    }
    if (!s.egl)
        s.egl = make_egl_platform().release();
    if (s.egl->initialize())
        return s.egl;
    log_error("gl") << "no headless GL display : " << s.egl->last_error();
    return nullptr;
}

} // namespace

native_window::native_window(gl_platform& platform) : platform_(platform), id_(next_window_id.fetch_add(1))
{
    window_count.fetch_add(1);
}

native_window::~native_window()
{
    window_count.fetch_sub(1);
}

native_context::~native_context()
{
    if (thread_context == this) {
        thread_context = nullptr;
        thread_window = nullptr;
    }
}

gl_platform* gl_platform::get()
{
    auto& s = the_selection();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.chosen)
        s.chosen = bring_up(s, s.which);
    return s.chosen;
}

bool gl_platform::select(kind which)
{
    auto& s = the_selection();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.which == which)
        return true;
    if (window_count.load() > 0) {
        log_error("gl") << "the window system cannot change while GL windows exist";
        return false;
    }
    s.which = which;
    s.chosen = nullptr;
    return true;
}

gl_platform::kind gl_platform::selected()
{
    auto& s = the_selection();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.which;
}

bool gl_platform::make_current(native_window* window, native_context* context)
{
    const std::thread::id self = std::this_thread::get_id();
    bool claimed = false;
    if (context) {
        std::thread::id owner{};
        claimed = context->owner_.compare_exchange_strong(owner, self);
        if (!claimed && owner != self) {
            set_error("the GL context is current on another thread");
            return false;
        }
    }
    if (!do_make_current(window, context)) {
        if (claimed)
            context->owner_.store(std::thread::id{});
        return false;
    }
    set_current(context ? window : nullptr, context);
    return true;
}

native_context* gl_platform::current_context()
{
    return thread_context;
}

native_window* gl_platform::current_window()
{
    return thread_window;
}

int gl_platform::live_window_count()
{
    return window_count.load();
}

void gl_platform::set_current(native_window* window, native_context* context)
{
    if (thread_context && thread_context != context)
        thread_context->owner_.store(std::thread::id{});
    if (context)
        context->owner_.store(std::this_thread::get_id());
    thread_window = window;
    thread_context = context;
}

pixel_format_request default_pixel_format()
{
    return pixel_format_request{};
}

} // namespace kesa::gl::platform
