// Window back end on SDL2: X11 windows whose visual is the pixel format,
// GLX contexts made through SDL. SDL only shares a new context with the
// context current on the creating thread, and a context current on another
// thread cannot be made current here; so the back end keeps a hidden root
// context that is current nowhere except for the instant of a creation, and
// every context is made sharing with it.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "kesa/gl/platform/backends.h"
#include "kesa/gl/platform/sdl_input.h"

namespace kesa::gl::platform {

namespace {

class sdl_platform;

class sdl_window final : public native_window {
public:
    sdl_window(sdl_platform& platform, const window_params& params, SDL_Window* window, int format);
    ~sdl_window() override;

    SDL_Window* handle() const { return window_; }
    int format() const { return format_; }
    void set_described(const pixel_format_description& d)
    {
        described_ = d;
        has_description_ = true;
    }
    bool has_description() const { return has_description_; }

    void show(int command) override;
    bool is_visible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
    bool is_minimized() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
    void set_position(int x, int y, int width, int height, std::uint32_t flags) override;
    void get_screen_position(int& x, int& y) const override { SDL_GetWindowPosition(window_, &x, &y); }
    void set_focus() override { SDL_SetWindowInputFocus(window_); }
    bool bring_to_front() override;
    bool is_foreground() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }
    void capture_mouse(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }
    void warp_pointer(int x, int y) override { SDL_WarpMouseInWindow(window_, x, y); }
    bool set_pixel_format(int index) override;
    bool describe_pixel_format(pixel_format_description& out) const override;
    bool swap_buffers() override
    {
        SDL_GL_SwapWindow(window_);
        return true;
    }

private:
    sdl_platform& owner_;
    window_params params_;
    SDL_Window* window_;
    int format_;
    bool format_set_ = false;
    pixel_format_description described_;
    bool has_description_ = false;
};

class sdl_context final : public native_context {
public:
    sdl_context(sdl_platform& platform, SDL_GLContext context);
    ~sdl_context() override;
    SDL_GLContext handle() const { return context_; }

private:
    sdl_platform& owner_;
    SDL_GLContext context_;
};

void set_pixel_attributes(const pixel_format_request& r)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r.red_bits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, r.green_bits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, r.blue_bits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r.stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, r.double_buffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, r.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, r.samples);
    SDL_GL_SetAttribute(SDL_GL_FLOATBUFFERS, r.floating_point ? 1 : 0);
}

void set_context_attributes(const context_request& r)
{
    if (r.versioned) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r.minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, r.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    }
}

Uint32 window_flags(std::uint32_t style, bool show)
{
    Uint32 flags = SDL_WINDOW_OPENGL | (show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if ((style & ws_popup) || !(style & ws_caption))
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & ws_thickframe)
        flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

int attribute(SDL_GLattr a)
{
    int v = 0;
    return SDL_GL_GetAttribute(a, &v) == 0 ? v : 0;
}

// The window of an event, 0 for events of no window.
Uint32 event_window(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return e.key.windowID;
    case SDL_TEXTINPUT:
        return e.text.windowID;
    case SDL_MOUSEMOTION:
        return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return e.button.windowID;
    case SDL_MOUSEWHEEL:
        return e.wheel.windowID;
    case SDL_WINDOWEVENT:
        return e.window.windowID;
    default:
        return 0;
    }
}

class sdl_platform final : public gl_platform {
public:
    const char* name() const override { return "SDL2/GLX"; }

    bool initialize() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (initialized_)
            return true;
        // Quitting is the program's decision: neither a closed last window
        // nor a signal turns into a quit request behind its back.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Without a session bus, SDL's screen-saver and input-method calls
        // would have D-Bus autolaunch one: a fork from this threaded process
        // whose child can deadlock before its exec, leaving start-up blocked
        // on the pipe for ever; and a bus started that way has nobody on it.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        initialized_ = true;
        return true;
    }

    void set_double_click_time(std::uint32_t ms) override
    {
        SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(ms).c_str());
    }

    std::shared_ptr<native_window> create_window(const window_params& params) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const int format = choose_format(default_pixel_format());
        SDL_Window* w = create_sdl_window(params, format);
        if (!w)
            return nullptr;
        return std::make_shared<sdl_window>(*this, params, w, format);
    }

    SDL_Window* create_sdl_window(const window_params& params, int format)
    {
        set_pixel_attributes(formats_[static_cast<std::size_t>(format - 1)].request);
        return SDL_CreateWindow(params.title.c_str(), params.x, params.y, std::max(params.width, 1),
                                std::max(params.height, 1), window_flags(params.style, params.show));
    }

    int check_format(const pixel_format_request& request) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const int index = register_format(request);
        auto& f = formats_[static_cast<std::size_t>(index - 1)];
        if (!f.checked) {
            // An X window takes its visual at creation: the format exists when
            // a window can be made with it.
            set_pixel_attributes(request);
            SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            f.checked = true;
            f.available = probe != nullptr;
            if (probe)
                SDL_DestroyWindow(probe);
            else
                f.error = SDL_GetError();
        }
        if (!f.available) {
            SDL_SetError("%s", f.error.c_str());
            return -1;
        }
        return index;
    }

    int choose_format(const pixel_format_request& request) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return register_format(request);
    }

    const pixel_format_request* format_request(int index)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (index < 1 || static_cast<std::size_t>(index) > formats_.size())
            return nullptr;
        return &formats_[static_cast<std::size_t>(index - 1)].request;
    }

    std::unique_ptr<native_context> create_context(native_window& window, const context_request& request) override
    {
        if (&window.platform() != this) {
            SDL_SetError("the window belongs to another window system");
            return nullptr;
        }
        auto& w = static_cast<sdl_window&>(window);
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
        SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
        auto restore = [&] {
            const std::string error = SDL_GetError();
            SDL_GL_MakeCurrent(previous_context ? previous_window : nullptr, previous_context);
            if (context_count_ == 0)
                destroy_root();
            SDL_SetError("%s", error.c_str());
        };

        if (!make_root_current(request)) {
            restore();
            return nullptr;
        }
        set_pixel_attributes(*format_request(w.format()));
        set_context_attributes(request);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        SDL_GLContext context = SDL_GL_CreateContext(w.handle());
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!context) {
            restore();
            return nullptr;
        }
        ++context_count_;
        if (!w.has_description())
            w.set_described(read_description(w.format(), *format_request(w.format())));
        auto result = std::make_unique<sdl_context>(*this, context);
        set_current(&window, result.get());
        return result;
    }

    bool has_swap_control() const override { return true; }
    bool set_swap_interval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    int get_swap_interval() const override { return SDL_GL_GetSwapInterval(); }
    void* get_proc_address(const char* name) const override { return SDL_GL_GetProcAddress(name); }
    std::string last_error() const override { return SDL_GetError(); }

    void poll_messages(std::vector<window_message>& out) override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            translation_context context;
            context.key_state = key_state_of(SDL_GetModState());
            context.buttons = SDL_GetMouseState(nullptr, nullptr);
            if (const Uint32 id = event_window(e)) {
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                auto it = windows_.find(id);
                if (it == windows_.end())
                    continue;
                context.window = it->second->id();
                it->second->get_screen_position(context.screen_x, context.screen_y);
            }
            translate_sdl_event(e, context, out);
        }
    }

    std::vector<std::vector<std::pair<int, int>>> display_resolutions() override
    {
        std::vector<std::vector<std::pair<int, int>>> displays;
        const int count = SDL_GetNumVideoDisplays();
        for (int d = 0; d < count; ++d) {
            std::vector<std::pair<int, int>> sizes;
            const int modes = SDL_GetNumDisplayModes(d);
            for (int m = 0; m < modes; ++m) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(d, m, &mode) != 0)
                    continue;
                const std::pair<int, int> size{mode.w, mode.h};
                if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                    sizes.push_back(size);
            }
            SDL_DisplayMode desktop;
            if (sizes.empty() && SDL_GetDesktopDisplayMode(d, &desktop) == 0)
                sizes.emplace_back(desktop.w, desktop.h);
            displays.push_back(std::move(sizes));
        }
        return displays;
    }

    std::vector<display_bounds> displays() override
    {
        std::vector<display_bounds> out;
        const int count = SDL_GetNumVideoDisplays();
        for (int d = 0; d < count; ++d) {
            SDL_Rect full{}, usable{};
            if (SDL_GetDisplayBounds(d, &full) != 0)
                continue;
            if (SDL_GetDisplayUsableBounds(d, &usable) != 0)
                usable = full;
            out.push_back({full.x, full.y, full.w, full.h, usable.x, usable.y, usable.w, usable.h});
        }
        return out;
    }

    void add_window(sdl_window& w)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        windows_[SDL_GetWindowID(w.handle())] = &w;
    }

    void remove_window(SDL_Window* handle)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        windows_.erase(SDL_GetWindowID(handle));
    }

    void context_deleted()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (--context_count_ == 0)
            destroy_root();
    }

    std::recursive_mutex& mutex() { return mutex_; }

protected:
    void set_error(const std::string& text) override { SDL_SetError("%s", text.c_str()); }

    bool do_make_current(native_window* window, native_context* context) override
    {
        if (!context) {
            SDL_GL_MakeCurrent(nullptr, nullptr);
            return true;
        }
        if (!window) {
            SDL_SetError("a GL context needs a window to be made current");
            return false;
        }
        if (&window->platform() != this || &context->platform() != this) {
            SDL_SetError("the window or the context belongs to another window system");
            return false;
        }
        return SDL_GL_MakeCurrent(static_cast<sdl_window*>(window)->handle(),
                                  static_cast<sdl_context*>(context)->handle()) == 0;
    }

private:
    struct format_entry {
        pixel_format_request request;
        bool checked = false;
        bool available = false;
        std::string error;
    };

    int register_format(const pixel_format_request& request)
    {
        for (std::size_t i = 0; i < formats_.size(); ++i)
            if (formats_[i].request == request)
                return static_cast<int>(i + 1);
        format_entry entry;
        entry.request = request;
        formats_.push_back(entry);
        return static_cast<int>(formats_.size());
    }

    bool make_root_current(const context_request& request)
    {
        if (root_context_)
            return SDL_GL_MakeCurrent(root_window_, root_context_) == 0;
        set_pixel_attributes(default_pixel_format());
        root_window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!root_window_)
            return false;
        set_context_attributes(request);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        root_context_ = SDL_GL_CreateContext(root_window_);
        if (!root_context_) {
            const std::string error = SDL_GetError();
            SDL_DestroyWindow(root_window_);
            root_window_ = nullptr;
            SDL_SetError("%s", error.c_str());
            return false;
        }
        return true;
    }

    void destroy_root()
    {
        if (root_context_)
            SDL_GL_DeleteContext(root_context_);
        if (root_window_)
            SDL_DestroyWindow(root_window_);
        root_context_ = nullptr;
        root_window_ = nullptr;
    }

    // The format of the window whose context is current, as GL reports it.
    static pixel_format_description read_description(int index, const pixel_format_request& request)
    {
        pixel_format_description d;
        d.format = static_cast<std::uint32_t>(index);
        d.red_bits = static_cast<std::uint32_t>(attribute(SDL_GL_RED_SIZE));
        d.green_bits = static_cast<std::uint32_t>(attribute(SDL_GL_GREEN_SIZE));
        d.blue_bits = static_cast<std::uint32_t>(attribute(SDL_GL_BLUE_SIZE));
        d.alpha_bits = static_cast<std::uint32_t>(attribute(SDL_GL_ALPHA_SIZE));
        d.color_bits = d.red_bits + d.green_bits + d.blue_bits + d.alpha_bits;
        d.depth_bits = static_cast<std::uint32_t>(attribute(SDL_GL_DEPTH_SIZE));
        d.stencil_bits = static_cast<std::uint32_t>(attribute(SDL_GL_STENCIL_SIZE));
        d.samples = static_cast<std::uint32_t>(attribute(SDL_GL_MULTISAMPLESAMPLES));
        d.pixel_type = request.floating_point ? 1 : 0;
        return d;
    }

    std::recursive_mutex mutex_;
    bool initialized_ = false;
    std::vector<format_entry> formats_;
    std::unordered_map<Uint32, sdl_window*> windows_;
    SDL_Window* root_window_ = nullptr;
    SDL_GLContext root_context_ = nullptr;
    int context_count_ = 0;
};

sdl_window::sdl_window(sdl_platform& platform, const window_params& params, SDL_Window* window, int format)
    : native_window(platform), owner_(platform), params_(params), window_(window), format_(format)
{
    owner_.add_window(*this);
}

sdl_window::~sdl_window()
{
    owner_.remove_window(window_);
    SDL_DestroyWindow(window_);
}

void sdl_window::show(int command)
{
    switch (command) {
    case sw_hide:
        SDL_HideWindow(window_);
        break;
    case sw_minimize:
    case sw_showminimized:
    case sw_showminnoactive:
        SDL_ShowWindow(window_);
        SDL_MinimizeWindow(window_);
        break;
    case sw_showmaximized:
        SDL_ShowWindow(window_);
        SDL_MaximizeWindow(window_);
        break;
    case sw_shownormal:
    case sw_restore:
        SDL_ShowWindow(window_);
        SDL_RestoreWindow(window_);
        break;
    default:
        SDL_ShowWindow(window_);
        break;
    }
}

void sdl_window::set_position(int x, int y, int width, int height, std::uint32_t flags)
{
    if (!(flags & swp_nomove))
        SDL_SetWindowPosition(window_, x, y);
    if (!(flags & swp_nosize) && width > 0 && height > 0)
        SDL_SetWindowSize(window_, width, height);
    if (flags & swp_showwindow)
        SDL_ShowWindow(window_);
    if (flags & swp_hidewindow)
        SDL_HideWindow(window_);
}

bool sdl_window::bring_to_front()
{
    if (!is_visible())
        return false;
    SDL_RaiseWindow(window_);
    return true;
}

bool sdl_window::set_pixel_format(int index)
{
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex());
    if (!owner_.format_request(index)) {
        SDL_SetError("invalid pixel format %d", index);
        return false;
    }
    if (format_set_) {
        if (index == format_)
            return true;
        SDL_SetError("the window already has pixel format %d", format_);
        return false;
    }
    if (index != format_) {
        // The visual is fixed when an X window is made: make the window again.
        window_params params = params_;
        SDL_GetWindowPosition(window_, &params.x, &params.y);
        SDL_GetWindowSize(window_, &params.width, &params.height);
        params.show = is_visible();
        SDL_Window* replacement = owner_.create_sdl_window(params, index);
        if (!replacement)
            return false;
        SDL_SetWindowTitle(replacement, SDL_GetWindowTitle(window_));
        owner_.remove_window(window_);
        SDL_DestroyWindow(window_);
        window_ = replacement;
        owner_.add_window(*this);
    }
    format_ = index;
    format_set_ = true;
    return true;
}

bool sdl_window::describe_pixel_format(pixel_format_description& out) const
{
    if (has_description_) {
        out = described_;
        return true;
    }
    const pixel_format_request* r = owner_.format_request(format_);
    if (!r)
        return false;
    out = pixel_format_description{};
    out.format = static_cast<std::uint32_t>(format_);
    out.red_bits = static_cast<std::uint32_t>(r->red_bits);
    out.green_bits = static_cast<std::uint32_t>(r->green_bits);
    out.blue_bits = static_cast<std::uint32_t>(r->blue_bits);
    out.alpha_bits = static_cast<std::uint32_t>(r->alpha_bits);
    out.color_bits = out.red_bits + out.green_bits + out.blue_bits + out.alpha_bits;
    out.depth_bits = static_cast<std::uint32_t>(r->depth_bits);
    out.stencil_bits = static_cast<std::uint32_t>(r->stencil_bits);
    out.samples = static_cast<std::uint32_t>(r->samples);
    out.pixel_type = r->floating_point ? 1 : 0;
    return true;
}

sdl_context::sdl_context(sdl_platform& platform, SDL_GLContext context)
    : native_context(platform), owner_(platform), context_(context)
{
}

sdl_context::~sdl_context()
{
    SDL_GL_DeleteContext(context_);
    owner_.context_deleted();
}

} // namespace

std::unique_ptr<gl_platform> make_sdl_platform()
{
    return std::make_unique<sdl_platform>();
}

} // namespace kesa::gl::platform
