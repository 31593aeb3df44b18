// Shared by the GL benchmark programs: one headless window (EGL
// surfaceless) whose context stays current on the benchmark thread.
#pragma once

#include "bench/bench_support.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/platform/gl_platform.h"

namespace kesa::bench {

/// Made on first use, never destroyed.
inline gl::gl_window* headless_main_window()
{
    static gl::gl_window* window = [] {
        use_temp_log_folder();
        gl::platform::gl_platform::select(gl::platform::gl_platform::kind::headless);
        auto* w = new gl::gl_window("dummy", 0, 0, 64, 64, gl::ws_popup, false);
        w->init_gl(false, gl::rgba8, true);
        return w;
    }();
    return window;
}

/// A headless window of that size whose context is made current; the
/// shared main window is made first. Callers keep it for their run.
inline gl::gl_window* make_headless_window(const char* name, int width, int height)
{
    headless_main_window();
    auto* w = new gl::gl_window(name, 0, 0, width, height, gl::ws_popup, false);
    w->init_gl(false, gl::rgba8, true);
    return w;
}

} // namespace kesa::bench
