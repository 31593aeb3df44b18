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

} // namespace kesa::bench
