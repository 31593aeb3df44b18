// Headless back end on EGL with Mesa's surfaceless display: no window
// system at all. A window is a pbuffer of its size, so that the context made
// on it has a default framebuffer to clear, draw and read; further contexts
// made on the same window (worker contexts) run without a surface, since an
// EGL surface may be current on one thread only. Swapping a pbuffer shows
// nothing.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "kesa/gl/platform/backends.h"

namespace kesa::gl::platform {

namespace {

thread_local std::string egl_error;

const char* egl_error_name(EGLint code)
{
    switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "EGL error";
    }
}

bool fail(const std::string& what)
{
    egl_error = what + " : " + egl_error_name(eglGetError());
    return false;
}

class egl_platform;
class egl_context;

class egl_window final : public native_window {
public:
    egl_window(egl_platform& platform, const window_params& params);
    ~egl_window() override;

    EGLSurface surface() const { return surface_; }
    EGLConfig config() const;
    const egl_context* surface_owner() const { return surface_owner_; }
    void claim_surface(const egl_context* context)
    {
        if (!surface_owner_)
            surface_owner_ = context;
    }
    void release_surface(const egl_context* context)
    {
        if (surface_owner_ == context)
            surface_owner_ = nullptr;
    }

    void show(int command) override
    {
        visible_ = command != sw_hide;
        minimized_ = command == sw_minimize || command == sw_showminimized || command == sw_showminnoactive;
    }
    bool is_visible() const override { return visible_; }
    bool is_minimized() const override { return minimized_; }
    void set_position(int x, int y, int width, int height, std::uint32_t flags) override
    {
        if (!(flags & swp_nomove)) {
            x_ = x;
            y_ = y;
        }
        if (!(flags & swp_nosize) && width > 0 && height > 0) {
            width_ = width;
            height_ = height;
        }
        if (flags & swp_showwindow)
            visible_ = true;
        if (flags & swp_hidewindow)
            visible_ = false;
    }
    void get_screen_position(int& x, int& y) const override
    {
        x = x_;
        y = y_;
    }
    void set_focus() override {}
    bool bring_to_front() override { return false; }
    bool is_foreground() const override { return false; }
    void capture_mouse(bool) override {}
    void warp_pointer(int, int) override {}
    bool set_pixel_format(int index) override;
    bool describe_pixel_format(pixel_format_description& out) const override;
    bool swap_buffers() override { return true; }

private:
    egl_platform& owner_;
    int x_, y_, width_, height_;
    bool visible_;
    bool minimized_ = false;
    int format_ = 0;
    EGLSurface surface_ = EGL_NO_SURFACE;
    const egl_context* surface_owner_ = nullptr;
};

class egl_context final : public native_context {
public:
    egl_context(egl_platform& platform, EGLContext context, std::shared_ptr<native_window> window);
    ~egl_context() override;
    EGLContext handle() const { return context_; }

private:
    egl_platform& owner_;
    EGLContext context_;
    std::weak_ptr<native_window> window_;
};

class egl_platform final : public gl_platform {
public:
    const char* name() const override { return "EGL surfaceless"; }

    bool initialize() override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (display_ != EGL_NO_DISPLAY)
            return true;
        auto get_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_display)
            return fail("eglGetPlatformDisplayEXT is missing");
        EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            return fail("no surfaceless EGL display");
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(display, &major, &minor))
            return fail("eglInitialize failed");
        if (!eglBindAPI(EGL_OPENGL_API))
            return fail("eglBindAPI(EGL_OPENGL_API) failed");
        display_ = display;
        return true;
    }

    void set_double_click_time(std::uint32_t) override {}

    std::shared_ptr<native_window> create_window(const window_params& params) override
    {
        return std::make_shared<egl_window>(*this, params);
    }

    int check_format(const pixel_format_request& request) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        EGLConfig config = nullptr;
        if (!find_config(request, config))
            return -1;
        return register_config(request, config);
    }

    int choose_format(const pixel_format_request& request) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        EGLConfig config = nullptr;
        if (!find_config(request, config)) {
            // The closest the display has: any configuration that renders GL.
            const EGLint any[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(display_, any, &config, 1, &count) || count < 1)
                return -1;
        }
        return register_config(request, config);
    }

    bool config_of(int index, EGLConfig& config, pixel_format_request& request)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (index < 1 || static_cast<std::size_t>(index) > configs_.size()) {
            egl_error = "invalid pixel format " + std::to_string(index);
            return false;
        }
        config = configs_[static_cast<std::size_t>(index - 1)].config;
        request = configs_[static_cast<std::size_t>(index - 1)].request;
        return true;
    }

    std::unique_ptr<native_context> create_context(native_window& window, const context_request& request) override
    {
        if (&window.platform() != this) {
            egl_error = "the window belongs to another window system";
            return nullptr;
        }
        auto& w = static_cast<egl_window&>(window);
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The client API is a per-thread setting of EGL.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            fail("eglBindAPI(EGL_OPENGL_API) failed");
            return nullptr;
        }
        EGLConfig config = w.config();
        if (!config) {
            pixel_format_request unused;
            if (!config_of(choose_format(default_pixel_format()), config, unused))
                return nullptr;
        }
        std::vector<EGLint> attributes;
        if (request.versioned) {
            attributes = {EGL_CONTEXT_MAJOR_VERSION, request.major, EGL_CONTEXT_MINOR_VERSION, request.minor,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT};
            if (request.debug)
                attributes.insert(attributes.end(), {EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE});
        }
        attributes.push_back(EGL_NONE);
        EGLContext share = contexts_.empty() ? EGL_NO_CONTEXT : *contexts_.begin();
        EGLContext context = eglCreateContext(display_, config, share, attributes.data());
        if (context == EGL_NO_CONTEXT) {
            fail(request.versioned ? "eglCreateContext failed for OpenGL " + std::to_string(request.major) + "." +
                                         std::to_string(request.minor)
                                   : std::string("eglCreateContext failed"));
            return nullptr;
        }
        contexts_.insert(context);
        auto result = std::make_unique<egl_context>(*this, context, w.shared_from_this());
        if (!make_current(&window, result.get()))
            return nullptr;
        return result;
    }

    bool has_swap_control() const override { return false; }
    bool set_swap_interval(int) override
    {
        egl_error = "a headless display has no swap interval";
        return false;
    }
    int get_swap_interval() const override { return 0; }
    void* get_proc_address(const char* name) const override
    {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }
    std::string last_error() const override { return egl_error; }
    void poll_messages(std::vector<window_message>&) override {}
    std::vector<std::vector<std::pair<int, int>>> display_resolutions() override { return {}; }

    EGLDisplay display() const { return display_; }

    void forget_context(EGLContext context)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        contexts_.erase(context);
    }

protected:
    void set_error(const std::string& text) override { egl_error = text; }

    bool do_make_current(native_window* window, native_context* context) override
    {
        if (!context) {
            if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
                return fail("eglMakeCurrent(no context) failed");
            return true;
        }
        if (&context->platform() != this || (window && &window->platform() != this)) {
            egl_error = "the window or the context belongs to another window system";
            return false;
        }
        auto* c = static_cast<egl_context*>(context);
        if (!eglBindAPI(EGL_OPENGL_API))
            return fail("eglBindAPI(EGL_OPENGL_API) failed");
        EGLSurface surface = EGL_NO_SURFACE;
        if (auto* w = static_cast<egl_window*>(window)) {
            w->claim_surface(c);
            if (w->surface_owner() == c)
                surface = w->surface();
        }
        if (!eglMakeCurrent(display_, surface, surface, c->handle()))
            return fail("eglMakeCurrent failed");
        return true;
    }

private:
    struct config_entry {
        pixel_format_request request;
        EGLConfig config;
    };

    int register_config(const pixel_format_request& request, EGLConfig config)
    {
        for (std::size_t i = 0; i < configs_.size(); ++i)
            if (configs_[i].config == config && configs_[i].request == request)
                return static_cast<int>(i + 1);
        configs_.push_back({request, config});
        return static_cast<int>(configs_.size());
    }

    // The first configuration that gives the request, preferring one whose
    // colour sizes are exactly those asked for (EGL sorts deeper ones first).
    bool find_config(const pixel_format_request& r, EGLConfig& out)
    {
        std::vector<EGLint> attributes = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                          EGL_RED_SIZE, r.red_bits, EGL_GREEN_SIZE, r.green_bits,
                                          EGL_BLUE_SIZE, r.blue_bits, EGL_ALPHA_SIZE, r.alpha_bits,
                                          EGL_DEPTH_SIZE, r.depth_bits, EGL_STENCIL_SIZE, r.stencil_bits};
        if (r.samples > 0)
            attributes.insert(attributes.end(), {EGL_SAMPLE_BUFFERS, 1, EGL_SAMPLES, r.samples});
        if (r.floating_point)
            attributes.insert(attributes.end(), {EGL_COLOR_COMPONENT_TYPE_EXT, EGL_COLOR_COMPONENT_TYPE_FLOAT_EXT});
        attributes.push_back(EGL_NONE);
        EGLConfig configs[64];
        EGLint count = 0;
        if (!eglChooseConfig(display_, attributes.data(), configs, 64, &count) || count < 1)
            return fail("no EGL configuration for the pixel format");
        out = configs[0];
        for (EGLint i = 0; i < count; ++i) {
            EGLint red = 0, green = 0, blue = 0, alpha = 0;
            eglGetConfigAttrib(display_, configs[i], EGL_RED_SIZE, &red);
            eglGetConfigAttrib(display_, configs[i], EGL_GREEN_SIZE, &green);
            eglGetConfigAttrib(display_, configs[i], EGL_BLUE_SIZE, &blue);
            eglGetConfigAttrib(display_, configs[i], EGL_ALPHA_SIZE, &alpha);
            if (red == r.red_bits && green == r.green_bits && blue == r.blue_bits && alpha == r.alpha_bits) {
                out = configs[i];
                break;
            }
        }
        return true;
    }

    std::recursive_mutex mutex_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    std::vector<config_entry> configs_;
    std::set<EGLContext> contexts_;
};

egl_window::egl_window(egl_platform& platform, const window_params& params)
    : native_window(platform),
      owner_(platform),
      x_(params.x),
      y_(params.y),
      width_(std::max(params.width, 1)),
      height_(std::max(params.height, 1)),
      visible_(params.show)
{
}

egl_window::~egl_window()
{
    if (surface_ != EGL_NO_SURFACE)
        eglDestroySurface(owner_.display(), surface_);
}

EGLConfig egl_window::config() const
{
    if (format_ == 0)
        return nullptr;
    EGLConfig config = nullptr;
    pixel_format_request unused;
    owner_.config_of(format_, config, unused);
    return config;
}

bool egl_window::set_pixel_format(int index)
{
    if (format_ != 0) {
        if (index == format_)
            return true;
        egl_error = "the window already has pixel format " + std::to_string(format_);
        return false;
    }
    EGLConfig config = nullptr;
    pixel_format_request unused;
    if (!owner_.config_of(index, config, unused))
        return false;
    const EGLint attributes[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(owner_.display(), config, attributes);
    if (surface == EGL_NO_SURFACE)
        return fail("eglCreatePbufferSurface failed");
    surface_ = surface;
    format_ = index;
    return true;
}

bool egl_window::describe_pixel_format(pixel_format_description& out) const
{
    EGLConfig config = nullptr;
    pixel_format_request request;
    if (format_ == 0 || !owner_.config_of(format_, config, request))
        return false;
    auto get = [&](EGLint a) {
        EGLint v = 0;
        eglGetConfigAttrib(owner_.display(), config, a, &v);
        return static_cast<std::uint32_t>(v);
    };
    out = pixel_format_description{};
    out.format = static_cast<std::uint32_t>(format_);
    out.red_bits = get(EGL_RED_SIZE);
    out.green_bits = get(EGL_GREEN_SIZE);
    out.blue_bits = get(EGL_BLUE_SIZE);
    out.alpha_bits = get(EGL_ALPHA_SIZE);
    out.color_bits = get(EGL_BUFFER_SIZE);
    out.depth_bits = get(EGL_DEPTH_SIZE);
    out.stencil_bits = get(EGL_STENCIL_SIZE);
    out.samples = get(EGL_SAMPLES);
    out.pixel_type = get(EGL_COLOR_COMPONENT_TYPE_EXT) == EGL_COLOR_COMPONENT_TYPE_FLOAT_EXT ? 1 : 0;
    return true;
}

egl_context::egl_context(egl_platform& platform, EGLContext context, std::shared_ptr<native_window> window)
    : native_context(platform), owner_(platform), context_(context), window_(window)
{
}

egl_context::~egl_context()
{
    if (auto w = window_.lock())
        static_cast<egl_window&>(*w).release_surface(this);
    if (eglGetCurrentContext() == context_)
        eglMakeCurrent(owner_.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(owner_.display(), context_);
    owner_.forget_context(context_);
}

} // namespace

std::unique_ptr<gl_platform> make_egl_platform()
{
    return std::make_unique<egl_platform>();
}

} // namespace kesa::gl::platform
