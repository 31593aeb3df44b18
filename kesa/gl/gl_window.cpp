#include "kesa/gl/gl_window.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <thread>

#include "kesa/gl/display_list.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"

namespace kesa::gl {

namespace detail {

// The threads running a window's procedure right now. A window that is
// destroyed waits for them, except for the thread destroying it from
// inside its own procedure (that call touches nothing of the window
// after the procedure returns).
struct dispatch_state {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<std::thread::id, int> active;

    void enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++active[std::this_thread::get_id()];
    }

    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = active.find(std::this_thread::get_id());
        if (it != active.end() && --it->second == 0)
            active.erase(it);
        idle.notify_all();
    }

    void wait_for_other_threads()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto self = std::this_thread::get_id();
        idle.wait(lock, [&] { return active.empty() || (active.size() == 1 && active.count(self) == 1); });
    }
};

} // namespace detail

namespace {

std::vector<gl_window*>& window_list()
{
    static auto* list = new std::vector<gl_window*>();
    return *list;
}

std::atomic<bool> input_frozen{false};
std::atomic<window_input_sink*> input_sink{nullptr};

struct message_queue {
    std::mutex mutex;
    std::deque<window_message> messages;
};

message_queue& posted_messages()
{
    static auto* q = new message_queue();
    return *q;
}

constexpr std::uint32_t arrow_cursor = 32512;

} // namespace

gl_window_base::~gl_window_base() = default;

std::recursive_mutex& gl_window_list_lock()
{
    static auto* m = new std::recursive_mutex();
    return *m;
}

gl_window* first_gl_window()
{
    std::lock_guard<std::recursive_mutex> lock(gl_window_list_lock());
    auto& list = window_list();
    return list.empty() ? nullptr : list.front();
}

bool is_input_frozen()
{
    return input_frozen.load();
}

void set_window_input_sink(window_input_sink* sink)
{
    input_sink.store(sink);
}

window_input_sink* get_window_input_sink()
{
    return input_sink.load();
}

window_class_registrar::window_class_registrar()
{
    if (auto* p = platform::gl_platform::get())
        p->set_double_click_time(200);
}

window_class_registrar::~window_class_registrar()
{
    unregister_classes();
}

void window_class_registrar::register_classes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (registered_)
        return;
    // Both classes of the GL windows live on one window system: registering
    // them is bringing it up.
    if (!platform::gl_platform::get()) {
        log_info() << "unable to register kesa_gl_window_class";
        return;
    }
    registered_ = true;
}

void window_class_registrar::unregister_classes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    registered_ = false;
}

gl_window::gl_window(std::string name, int x, int y, int width, int height, std::uint32_t style, bool show)
    : name_(std::move(name)),
      x_(x),
      y_(y),
      width_(width),
      height_(height),
      dispatch_(std::make_shared<detail::dispatch_state>())
{
    window_class_registrar::instance().register_classes();
    if (auto* p = platform::gl_platform::get())
        window_ = p->create_window({name_, x, y, width, height, style, show});
    if (!window_) {
        log_error() << "unable to create gl_window";
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(gl_window_list_lock());
        window_list().push_back(this);
    }
    if (get_gl_options().get_debug_output())
        log_info() << "successfully created gl_window";
}

gl_window::~gl_window()
{
    close();
}

void gl_window::detach()
{
    {
        std::lock_guard<std::recursive_mutex> lock(gl_window_list_lock());
        auto& list = window_list();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // No message reaches this window from now on; one being handled on
    // another thread finishes before the window goes.
    dispatch_->wait_for_other_threads();
}

bool gl_window::close()
{
    detach();
    context_.destroy_context();
    if (!window_)
        return false;
    // Contexts made on this window elsewhere may keep the native window:
    // it disappears now all the same.
    window_->show(sw_hide);
    window_.reset();
    return true;
}

void gl_window::init_gl(bool vsync, std::int32_t type, bool first_frame)
{
    const int format = pixel_format_for_type(type);
    if (window_) {
        context_.init(window_.get(), vsync, format, first_frame);
        context_.set_deep_color(type == rgba16f || type == rgb10_a2);
    }
    if (first_frame && context_.make_current()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_MULTISAMPLE);
        context_.swap_buffers();
    }
}

void gl_window::show(int command)
{
    if (window_)
        window_->show(command);
}

void gl_window::set_visible(bool visible)
{
    show(visible ? sw_shownormal : sw_hide);
}

bool gl_window::is_foreground() const
{
    return window_ && window_->is_foreground();
}

bool gl_window::bring_to_front()
{
    return window_ && window_->bring_to_front();
}

void gl_window::set_position(int x, int y, int width, int height, std::uint32_t flags)
{
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    if (window_)
        window_->set_position(x, y, width, height, flags);
}

void gl_window::get_position(int& x, int& y, int& width, int& height) const
{
    x = x_;
    y = y_;
    width = width_;
    height = height_;
}

void gl_window::fit_to_display()
{
    const auto displays = display_list::instance().get_resolutions();
    if (!displays.empty() && !displays.front().empty()) {
        x_ = 0;
        y_ = 0;
        width_ = displays.front().front().first;
        height_ = displays.front().front().second;
    }
    set_position(x_, y_, width_, height_, 0);
}

void gl_window::set_focus()
{
    if (window_)
        window_->set_focus();
}

bool gl_window::is_visible() const
{
    return window_ && window_->is_visible();
}

bool gl_window::is_minimized() const
{
    return window_ && window_->is_minimized();
}

bool gl_window::wnd_proc(const window_message& m)
{
    window_input_sink* sink = input_sink.load();
    switch (m.message) {
    case wm_destroy:
    case wm_close:
        post_quit_message(0);
        return true;
    case wm_setfocus:
        system::set_cursor(system::get_mouse(), arrow_cursor);
        return true;
    case wm_killfocus:
        system::set_cursor(system::get_mouse(), arrow_cursor);
        if (sink)
            sink->focus_lost();
        return true;
    case wm_keydown:
    case wm_syskeydown: {
        const std::uint32_t chord = key_control | key_shift | key_alt;
        if ((m.key_state & chord) == chord && m.wparam == vk::f11) {
            input_frozen.store(!input_frozen.load());
            return true;
        }
        if (!input_frozen.load() && sink)
            sink->key_input(static_cast<std::uint32_t>(m.wparam), 1);
        return true;
    }
    case wm_keyup:
    case wm_syskeyup:
        if (!input_frozen.load() && sink)
            sink->key_input(static_cast<std::uint32_t>(m.wparam), 3);
        return true;
    case wm_char:
        if (sink)
            sink->char_input(static_cast<std::uint32_t>(m.wparam));
        return true;
    case wm_lbuttondown:
    case wm_lbuttondblclk:
    case wm_rbuttondown:
    case wm_mbuttondown:
        if (window_)
            window_->capture_mouse(true);
        translate_mouse(m);
        return true;
    case wm_mousemove:
    case wm_mousewheel:
    case wm_mousehover:
        translate_mouse(m);
        return true;
    case wm_lbuttonup:
    case wm_rbuttonup:
    case wm_mbuttonup:
        if (window_)
            window_->capture_mouse(false);
        translate_mouse(m);
        return true;
    default:
        return false;
    }
}

void gl_window::translate_mouse(const window_message& m)
{
    if (input_frozen.load())
        return;
    window_input_sink* sink = input_sink.load();
    if (!sink)
        return;
    int x = lparam_x(m.lparam);
    int y = lparam_y(m.lparam);
    if (m.message == wm_mousewheel) {
        // Wheel messages carry screen coordinates.
        x -= x_;
        y -= y_;
    }
    int button = -1;
    int state = -1;
    switch (m.message) {
    case wm_lbuttondown: button = 0; state = 0; break;
    case wm_lbuttonup: button = 0; state = 1; break;
    case wm_lbuttondblclk: button = 0; break;
    case wm_rbuttondown: button = 2; state = 0; break;
    case wm_rbuttonup: button = 2; state = 1; break;
    case wm_mbuttondown: button = 1; state = 0; break;
    case wm_mbuttonup: button = 1; state = 1; break;
    default: break;
    }
    switch (m.message) {
    case wm_lbuttondblclk:
        sink->mouse_event(x, y, 0, 4);
        return;
    case wm_mousemove:
        if ((m.wparam & (mk_lbutton | mk_rbutton | mk_mbutton)) == 0)
            sink->pointer_move(x, y);
        else
            sink->mouse_event(x, y, -1, -1);
        return;
    case wm_mousewheel:
        sink->mouse_event(x, y, 1, wheel_delta(m.wparam) > 0 ? 5 : 6);
        return;
    default:
        if (state != -1)
            sink->mouse_event(x, y, button, state);
        return;
    }
}

std::unique_ptr<gl_window> gl_window::create_hidden_shared(std::int32_t type, bool first_frame)
{
    std::lock_guard<std::recursive_mutex> lock(gl_window_list_lock());
    gl_window* first = first_gl_window();
    if (!first)
        return nullptr;
    auto window = std::make_unique<gl_window>("", 0, 0, 256, 256, ws_popup, false);
    window->init_gl(false, type, first_frame);
    first->get_context().share_lists(window->get_context());
    return window;
}

std::int64_t gl_window_manager::window_event_callback(const window_message& message)
{
    gl_window* window = nullptr;
    std::shared_ptr<detail::dispatch_state> dispatch;
    {
        std::lock_guard<std::recursive_mutex> lock(gl_window_list_lock());
        for (gl_window* w : window_list()) {
            if (w->window_ && w->window_->id() == message.window) {
                window = w;
                dispatch = w->dispatch_;
                dispatch->enter();
                break;
            }
        }
    }
    if (window) {
        bool handled = false;
        try {
            handled = window->wnd_proc(message);
        } catch (const std::exception& e) {
            log_error() << "Main Thread : exception during gl_window_manager::window_event_callback() - " << e.what();
        } catch (...) {
            log_error() << "Main Thread : exception during gl_window_manager::window_event_callback()";
        }
        // The window may be gone by now: only the shared dispatch state is used.
        dispatch->leave();
        if (handled)
            return 0;
    }
    return default_window_proc(message);
}

std::int64_t gl_window_manager::default_window_proc(const window_message&)
{
    // The window system already did its own part of every event.
    return 0;
}

bool peek_message(window_message& out)
{
    auto& q = posted_messages();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!q.messages.empty()) {
            out = q.messages.front();
            q.messages.pop_front();
            return true;
        }
    }
    if (platform::gl_platform::live_window_count() == 0)
        return false;
    std::vector<window_message> events;
    if (auto* p = platform::gl_platform::get())
        p->poll_messages(events);
    if (events.empty())
        return false;
    std::lock_guard<std::mutex> lock(q.mutex);
    q.messages.insert(q.messages.end(), events.begin(), events.end());
    out = q.messages.front();
    q.messages.pop_front();
    return true;
}

std::int64_t dispatch_message(const window_message& message)
{
    return gl_window_manager::window_event_callback(message);
}

void post_quit_message(int exit_code)
{
    window_message m;
    m.message = wm_quit;
    m.wparam = static_cast<std::uint64_t>(exit_code);
    auto& q = posted_messages();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.messages.push_back(m);
}

} // namespace kesa::gl
