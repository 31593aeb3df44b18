// GL windows: a native window with its embedded GL context, the process-wide
// list of GL windows, the window procedure that routes input to the UI
// toolkit, and the message loop services of the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/gl/gl_context.h"
#include "kesa/gl/window_message.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

namespace detail {
struct dispatch_state;
}

/// The operations every GL window offers.
class gl_window_base {
public:
    virtual ~gl_window_base() = 0;
    /// Ends the GL context and the native window; the object stays usable
    /// for queries. Returns whether a window was closed.
    virtual bool close() = 0;
    virtual bool is_valid() const = 0;
    virtual window_handle get_hwnd() const = 0;
    /// Creates the context with the pixel format of `type`; with
    /// `first_frame` makes it current and presents one black frame.
    virtual void init_gl(bool vsync, std::int32_t type, bool first_frame) = 0;
    virtual gl_context& get_context() = 0;
    virtual void show(int command) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual bool is_foreground() const = 0;
    virtual bool bring_to_front() = 0;
    /// Stores the four values, then moves and sizes the window (`swp_` flags).
    virtual void set_position(int x, int y, int width, int height, std::uint32_t flags) = 0;
    /// The values last stored (not refreshed from the window system).
    virtual void get_position(int& x, int& y, int& width, int& height) const = 0;
    /// Takes the first resolution of the first display, when one is reported.
    virtual void fit_to_display() = 0;
    virtual void set_focus() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
};

/// A top-level window with an embedded GL context. Derived windows (the
/// outputs) replace `wnd_proc`.
class gl_window : public gl_window_base {
public:
    gl_window(std::string name, int x, int y, int width, int height, std::uint32_t style, bool show);
    /// Waits for a message being handled by this window on another thread,
    /// then ends the context and the window.
    ~gl_window() override;
    gl_window(const gl_window&) = delete;
    gl_window& operator=(const gl_window&) = delete;

    bool close() override;
    bool is_valid() const override { return window_ != nullptr; }
    window_handle get_hwnd() const override { return window_.get(); }
    void init_gl(bool vsync, std::int32_t type, bool first_frame) override;
    gl_context& get_context() override { return context_; }
    void show(int command) override;
    void set_visible(bool visible) override;
    bool is_foreground() const override;
    bool bring_to_front() override;
    void set_position(int x, int y, int width, int height, std::uint32_t flags) override;
    void get_position(int& x, int& y, int& width, int& height) const override;
    void fit_to_display() override;
    void set_focus() override;
    bool is_visible() const override;
    bool is_minimized() const override;

    /// The window procedure: true when the message was handled. Closing
    /// asks the program to quit; keys, characters and the mouse go to the
    /// UI toolkit (Ctrl+Shift+Alt+F11 freezes and unfreezes keys and mouse).
    virtual bool wnd_proc(const window_message& message);

    const std::string& get_name() const { return name_; }

    /// A hidden 256 x 256 window whose context shares the first window's
    /// objects; null when there is no GL window.
    static std::unique_ptr<gl_window> create_hidden_shared(std::int32_t type, bool first_frame);

protected:
    /// Hands a mouse message to the UI toolkit.
    void translate_mouse(const window_message& message);

private:
    friend class gl_window_manager;
    void detach();

    std::string name_;
    int x_;
    int y_;
    int width_;
    int height_;
    std::shared_ptr<platform::native_window> window_;
    gl_context context_;
    std::shared_ptr<detail::dispatch_state> dispatch_;
};

/// The window procedure of the GL windows' class.
class gl_window_manager {
public:
    /// Routes `message` to the procedure of its window (an exception it
    /// throws is logged); unhandled messages go to the default procedure.
    static std::int64_t window_event_callback(const window_message& message);
    /// What the window system does with a message no procedure handled.
    static std::int64_t default_window_proc(const window_message& message);
};

/// Takes the next message for the calling (main) thread: posted messages
/// first, then the translated events of the window system. False when none
/// is waiting.
bool peek_message(window_message& out);
/// Dispatches a message to its window (`gl_window_manager::window_event_callback`).
std::int64_t dispatch_message(const window_message& message);
/// Posts `wm_quit` with `exit_code`: the main loop ends.
void post_quit_message(int exit_code);

/// The lock of the GL window list (recursive).
std::recursive_mutex& gl_window_list_lock();
/// The first GL window alive (the one shared contexts share with); null when
/// none. Hold `gl_window_list_lock` while using it.
gl_window* first_gl_window();
/// Whether Ctrl+Shift+Alt+F11 froze key and mouse input.
bool is_input_frozen();

/// Registers the window classes of the GL windows: brings the window system
/// up. Creating it sets the double-click time to 200 ms.
class window_class_registrar : public singleton<window_class_registrar>, public noncopyable {
public:
    void register_classes();
    void unregister_classes();
    bool are_classes_registered() const { return registered_; }

private:
    friend class singleton<window_class_registrar>;
    window_class_registrar();
    ~window_class_registrar();
    std::mutex mutex_;
    bool registered_ = false;
};

/// Where the GL windows send input: the UI toolkit registers itself.
class window_input_sink {
public:
    /// `state` 1 key down, 3 key up.
    virtual void key_input(std::uint32_t virtual_key, std::int32_t state) = 0;
    /// A Windows-1252 character.
    virtual void char_input(std::uint32_t character) = 0;
    /// Button 0 left, 1 middle (and wheel), 2 right, -1 none; state 0 down,
    /// 1 up, 4 double click, 5 wheel forward, 6 wheel backward, -1 move with
    /// a button held; window client coordinates.
    virtual void mouse_event(int x, int y, int button, int state) = 0;
    /// The pointer moved with no button held.
    virtual void pointer_move(int x, int y) = 0;
    /// The window lost the keyboard focus (another window or program took it).
    virtual void focus_lost() {}

protected:
    ~window_input_sink() = default;
};

/// Sets the receiver of the GL windows' input (null: none).
void set_window_input_sink(window_input_sink* sink);
window_input_sink* get_window_input_sink();

} // namespace kesa::gl
