// The window-system layer under the GL windows and contexts: one interface,
// one back end on SDL2 windows with GLX contexts, one headless back end on
// EGL (surfaceless display, pbuffer-backed windows). A later WGL back end
// goes beside them. No window-system header is included here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kesa/gl/window_message.h"

namespace kesa::gl::platform {

/// What a pixel format must give; sizes are minimums, as pixel-format
/// attribute lists state them.
struct pixel_format_request {
    int red_bits = 8;
    int green_bits = 8;
    int blue_bits = 8;
    int alpha_bits = 8;
    int depth_bits = 16;
    int stencil_bits = 0;
    bool double_buffer = true;
    int samples = 0; ///< 0: no multisample buffer
    bool floating_point = false;

    bool operator==(const pixel_format_request&) const = default;
};

/// A window's pixel format as read back; fields the window system does not
/// report stay 0.
struct pixel_format_description {
    std::uint32_t format = 0;
    std::uint32_t color_bits = 0;
    std::uint32_t alpha_bits = 0;
    std::uint32_t depth_bits = 0;
    std::uint32_t stencil_bits = 0;
    std::uint32_t pixel_type = 0; ///< 0 RGBA, 1 floating-point RGBA
    std::uint32_t red_bits = 0;
    std::uint32_t red_shift = 0;
    std::uint32_t green_bits = 0;
    std::uint32_t green_shift = 0;
    std::uint32_t blue_bits = 0;
    std::uint32_t blue_shift = 0;
    std::uint32_t alpha_shift = 0;
    std::uint32_t accum_bits = 0;
    std::uint32_t accum_red_bits = 0;
    std::uint32_t accum_green_bits = 0;
    std::uint32_t accum_blue_bits = 0;
    std::uint32_t accum_alpha_bits = 0;
    std::uint32_t aux_buffers = 0;
    std::uint32_t layer_type = 0;
    std::uint32_t samples = 0;
};

/// The GL context asked for. Without `versioned` the window system's plain
/// (legacy) context is made.
struct context_request {
    bool versioned = true;
    int major = 4;
    int minor = 6;
    bool debug = false;
};

struct window_params {
    std::string title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t style = 0; ///< `ws_` styles
    bool show = false;
};

class gl_platform;

/// One native window. Shared ownership: the GL contexts made on it keep it
/// (a worker context keeps drawing on the window it was made on).
class native_window : public std::enable_shared_from_this<native_window> {
public:
    virtual ~native_window();
    native_window(const native_window&) = delete;
    native_window& operator=(const native_window&) = delete;

    /// Unique in the process; messages name their window by it.
    std::uint32_t id() const { return id_; }
    gl_platform& platform() const { return platform_; }

    virtual void show(int command) = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    /// Moves and sizes the window as the `swp_` flags allow.
    virtual void set_position(int x, int y, int width, int height, std::uint32_t flags) = 0;
    /// Top-left corner of the client area in screen coordinates.
    virtual void get_screen_position(int& x, int& y) const = 0;
    virtual void set_focus() = 0;
    /// Raises the window and gives it the input focus; false when refused.
    virtual bool bring_to_front() = 0;
    virtual bool is_foreground() const = 0;
    virtual void capture_mouse(bool on) = 0;
    /// Moves the pointer to client coordinates of the window.
    virtual void warp_pointer(int x, int y) = 0;

    /// Gives the window pixel format `index`. A window takes one format:
    /// asking again for the same one succeeds, another one fails.
    virtual bool set_pixel_format(int index) = 0;
    /// The format read back from the window system.
    virtual bool describe_pixel_format(pixel_format_description& out) const = 0;
    /// Presents the back buffer of the calling thread's context on the window.
    virtual bool swap_buffers() = 0;

protected:
    explicit native_window(gl_platform& platform);

private:
    gl_platform& platform_;
    std::uint32_t id_;
};

/// One GL context; destroying it deletes the GL context.
class native_context {
public:
    /// Also forgets it as the calling thread's current context.
    virtual ~native_context();
    native_context(const native_context&) = delete;
    native_context& operator=(const native_context&) = delete;

    gl_platform& platform() const { return platform_; }

protected:
    explicit native_context(gl_platform& platform) : platform_(platform) {}

private:
    friend class gl_platform;
    gl_platform& platform_;
    /// The thread the context is current on (default id: none).
    std::atomic<std::thread::id> owner_{};
};

/// A window system that gives windows and GL contexts. Every context a
/// back end makes belongs to one share group, chosen at creation.
class gl_platform {
public:
    enum class kind {
        automatic,     ///< the window system when one answers, otherwise headless
        window_system, ///< SDL2 windows with GLX contexts
        headless,      ///< EGL surfaceless display; windows are pbuffers
    };

    /// The back end in use; chosen at the first call (or by `select`).
    /// Null when no back end can be brought up.
    static gl_platform* get();
    /// Chooses the back end; refused (false, logged) while native windows exist.
    static bool select(kind which);
    /// The back end that `get` would use, without creating one.
    static kind selected();

    virtual ~gl_platform() = default;
    virtual const char* name() const = 0;

    /// Brings the window system up; false with `last_error`.
    virtual bool initialize() = 0;
    /// The time within which a second click makes a double click.
    virtual void set_double_click_time(std::uint32_t ms) = 0;

    virtual std::shared_ptr<native_window> create_window(const window_params& params) = 0;

    /// Index of a pixel format that gives `request`, or -1.
    virtual int check_format(const pixel_format_request& request) = 0;
    /// Index of the format closest to `request` (the system's own choice).
    virtual int choose_format(const pixel_format_request& request) = 0;

    /// A new context on `window`, in the back end's share group, left
    /// current on the calling thread. Null with `last_error`.
    virtual std::unique_ptr<native_context> create_context(native_window& window, const context_request& request) = 0;
    /// Makes `context` current on the calling thread with `window`'s
    /// drawable; (null, null) releases the thread's context. A context
    /// current on another thread is refused, whatever the window system
    /// would allow: a context is current on one thread at most.
    bool make_current(native_window* window, native_context* context);

    virtual bool has_swap_control() const = 0;
    /// Swap interval of the calling thread's current context.
    virtual bool set_swap_interval(int interval) = 0;
    virtual int get_swap_interval() const = 0;

    virtual void* get_proc_address(const char* name) const = 0;
    /// Text of the calling thread's last window-system failure.
    virtual std::string last_error() const = 0;

    /// Appends the messages of the window-system events waiting.
    virtual void poll_messages(std::vector<window_message>& out) = 0;

    /// The resolutions (width, height) of each attached display, in order.
    virtual std::vector<std::vector<std::pair<int, int>>> display_resolutions() = 0;

    /// Where one attached display sits on the desktop.
    struct display_bounds {
        int x = 0, y = 0, width = 0, height = 0;
        /// The part of it left to windows (without panels and docks).
        int usable_x = 0, usable_y = 0, usable_width = 0, usable_height = 0;
    };
    /// The attached displays in the window system's order; none without one.
    virtual std::vector<display_bounds> displays() { return {}; }

    /// The context and drawable made current on the calling thread through
    /// this layer (null when none).
    static native_context* current_context();
    static native_window* current_window();

    /// Number of native windows alive (all back ends).
    static int live_window_count();

protected:
    gl_platform() = default;
    virtual bool do_make_current(native_window* window, native_context* context) = 0;
    /// Sets the text `last_error` gives on the calling thread.
    virtual void set_error(const std::string& text) = 0;
    /// Records `context` (with `window`) as the calling thread's current
    /// context, in place of the one that was.
    static void set_current(native_window* window, native_context* context);
};

/// The pixel format a window gets when nobody chose one.
pixel_format_request default_pixel_format();

} // namespace kesa::gl::platform
