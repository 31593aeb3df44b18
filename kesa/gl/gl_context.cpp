#include "kesa/gl/gl_context.h"

#include <GL/glew.h>

#include <map>
#include <sstream>
#include <thread>
#include <type_traits>

#include "kesa/config_singleton.h"
#include "kesa/gl/cuda/cuda_utils.h"
#include "kesa/gl/font_renderer.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/gl/gl_limits.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/gpu_timing_backend.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/query.h"
#include "kesa/gl/vertex_array.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace {

// Every make-current and context deletion of the layer holds this lock.
std::recursive_mutex& wgl_lock()
{
    static auto* m = new std::recursive_mutex();
    return *m;
}

struct thread_context_map {
    std::recursive_mutex lock;
    std::map<std::thread::id, gl_context*> contexts;
};

thread_context_map& thread_contexts()
{
    static auto* m = new thread_context_map();
    return *m;
}

std::atomic<int> live_contexts{0};
std::atomic<platform::native_context*> last_swapped_render_context{nullptr};
std::once_flag first_context_once;

bool debug_output_on()
{
    return get_gl_options().get_debug_output();
}

std::string handle_text(const void* p)
{
    std::ostringstream s;
    s << p;
    return s.str();
}

// Destroys a record taken out of one of the context's tables (its GL
// objects are deleted here); false when there was none.
template <class Record>
bool drop_record(const gl_context* context, std::unique_ptr<Record> record, const char* kind, const void* object)
{
    if (!record)
        return false;
    record.reset();
    if (debug_output_on())
        log_info("gl.context") << "Context " << handle_text(context) << " released data for " << kind << " "
                               << handle_text(object);
    return true;
}

platform::gl_platform* platform_of(const gl_context& c)
{
    if (auto* w = c.get_display_context())
        return &w->platform();
    if (auto* current = platform::gl_platform::current_context())
        return &current->platform();
    return platform::gl_platform::get();
}

void log_format(const platform::pixel_format_description& d)
{
    const std::pair<const char*, std::uint32_t> fields[] = {
        {"format : ", d.format},
        {"ColorsBits : ", d.color_bits},
        {"AlphaBits : ", d.alpha_bits},
        {"DepthBits : ", d.depth_bits},
        {"StencilBits : ", d.stencil_bits},
        {"iPixelType: ", d.pixel_type},
        {"cRedBits: ", d.red_bits},
        {"cRedShift: ", d.red_shift},
        {"cGreenBits: ", d.green_bits},
        {"cGreenShift: ", d.green_shift},
        {"cBlueBits: ", d.blue_bits},
        {"cBlueShift: ", d.blue_shift},
        {"cAlphaShift: ", d.alpha_shift},
        {"cAccumBits: ", d.accum_bits},
        {"cAccumRedBits: ", d.accum_red_bits},
        {"cAccumGreenBits: ", d.accum_green_bits},
        {"cAccumBlueBits: ", d.accum_blue_bits},
        {"cAccumAlphaBits: ", d.accum_alpha_bits},
        {"cAuxBuffers: ", d.aux_buffers},
        {"iLayerType: ", d.layer_type},
    };
    auto line = log_info("gl.context");
    line << "GL Context Format: ";
    for (const auto& [label, value] : fields)
        line << "\n" << label << value;
}

// Checks the pixel format the window got: alpha bits are needed by the
// compositing of layers.
void check_format(platform::native_window& window)
{
    platform::pixel_format_description active_pfd;
    if (!window.describe_pixel_format(active_pfd))
        return;
    if (!report_assertion(active_pfd.alpha_bits > 0, "active_pfd.cAlphaBits > 0", __FILE__, __LINE__))
        log_error("gl.context") << "init() - failed to find a context with *any* alpha bits - ";
    else if (active_pfd.alpha_bits < 8)
        log_warning("gl.context") << "init() - limited alpha support. Only " << active_pfd.alpha_bits
                                  << " bits of alpha are available for the selected context.";
    if (debug_output_on())
        log_format(active_pfd);
}

static_assert(std::is_same_v<decltype(&gl_debug_callback), GLDEBUGPROC>,
              "the debug handler has the GL debug callback's signature");

// Installs the debug-output handler on the calling thread's new debug context.
void enable_debug_output(platform::gl_platform& p, gl_context* context)
{
    auto control = reinterpret_cast<PFNGLDEBUGMESSAGECONTROLPROC>(p.get_proc_address("glDebugMessageControl"));
    if (KESA_ASSERT(control != nullptr, "Could not retrieve address of glDebugMessageControl()."))
        control(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    auto install = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(p.get_proc_address("glDebugMessageCallback"));
    if (KESA_ASSERT(install != nullptr, "Could not retrieve address of glDebugMessageCallback()."))
        install(&gl_debug_callback, context);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glEnable(GL_DEBUG_OUTPUT);
}

} // namespace

gl_context_base::~gl_context_base() = default;

gl_context::gl_context()
{
    live_contexts.fetch_add(1);
}

gl_context::~gl_context()
{
    // The CUDA manager lives as long as some GL context does.
    if (live_contexts.fetch_sub(1) == 1 && cuda::cuda_manager::has_instance()) {
        if (debug_output_on())
            log_info() << "Singleton - cuda_manager - destruction";
        cuda::cuda_manager::destroy_instance();
    }
    release_gl();
}

int gl_context::live_context_count()
{
    return live_contexts.load();
}

bool gl_context::create_full_context(window_handle window)
{
    auto& options = get_gl_options();
    auto& p = window->platform();
    platform::context_request request;
    request.major = options.get_major_version();
    request.minor = options.get_minor_version();
    request.debug = options.get_debug_context();

    auto create = [&] {
        std::lock_guard<std::recursive_mutex> lock(wgl_lock());
        return p.create_context(*window, request);
    };
    std::unique_ptr<platform::native_context> full_context = create();
    if (!full_context && request.major == 4 && request.minor == 6) {
        log_info("gl.context") << "OpenGL 4.6 is not available (" << p.last_error() << ") ; asking for 4.5.";
        request.minor = 5;
        full_context = create();
    }
    if (full_context && debug_output_on())
        log_info("gl.context") << "OPENGL New Context : " << handle_text(full_context.get());
    KESA_ASSERT(full_context != nullptr, "Could not allocate OpenGL context.");
    if (full_context) {
        if (debug_output_on())
            log_info("gl.context") << "Activated OpenGL " << request.major << "." << request.minor
                                   << (request.debug ? " (Debug)" : "") << " context.";
        render_context_ = std::move(full_context);
        if (request.debug)
            enable_debug_output(p, this);
        return true;
    }

    const std::string reason = p.last_error();
    log_warning() << "Could not activate full OpenGL context ; using generic one.";
    request.versioned = false;
    render_context_ = create();
    if (!render_context_)
        log_error("gl.context") << "init() : no OpenGL context could be made : " << reason << " ; "
                                << p.last_error();
    return render_context_ != nullptr;
}

void gl_context::init(window_handle window, bool vsync, int pixel_format, bool make_current_now)
{
    if (window) {
        auto& p = window->platform();
        display_context_ = window->shared_from_this();
        if (pixel_format < 0)
            pixel_format = p.choose_format(platform::default_pixel_format());
        if (!window->set_pixel_format(pixel_format))
            log_error("gl.context") << "init() : SetPixelFormat failed : " << p.last_error();

        platform::native_context* previous_context = platform::gl_platform::current_context();
        platform::native_window* previous_window = platform::gl_platform::current_window();
        if (create_full_context(window)) {
            // The window system reports a drawable's format once a context is on it.
            check_format(*window);
            if (make_current_now) {
                if (debug_output_on())
                    log_info("gl.context") << "Context : " << handle_text(render_context_.get())
                                           << " - make current upon creation";
                make_current();
            } else if (previous_context) {
                if (debug_output_on())
                    log_info("gl.context") << "Original Context : " << handle_text(previous_context)
                                           << " - make current upon creation";
                std::lock_guard<std::recursive_mutex> lock(wgl_lock());
                previous_context->platform().make_current(previous_window, previous_context);
            }
            if (platform::gl_platform::current_context()) {
                std::call_once(first_context_once, [] {
                    read_limits();
                    install_gpu_timing();
                    install_font_renderer();
                });
                gl_tools::init_glew();
                get_gl_options().apply_debug_filter();
                cuda::cuda_manager::instance();
            }
        }
    }
    load_swap_group_extension();
    auto* p = platform_of(*this);
    swap_control_ = p && p->has_swap_control();
    set_swap_interval(vsync);
}

int gl_context::find_pixel_format(window_handle window, std::int32_t type)
{
    if (!window)
        return -1;
    display_context_ = window->shared_from_this();
    return gl_context_window_system::check_format(window, type);
}

bool gl_context::share_lists(gl_context_base& other)
{
    auto* mine = get_render_context();
    auto* theirs = other.get_render_context();
    if (!mine || !theirs)
        return false;
    // A back end makes all its contexts in one share group.
    return &mine->platform() == &theirs->platform();
}

void gl_context::release_gl()
{
    if (render_context_) {
        gl_context* previous = get_current_context();
        if (previous != this)
            make_current();
        gl_hooks::instance().trigger(gl_hooks::context_release);
        {
            std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
            context_data_fb_.clear();
            bound_framebuffer_ = nullptr;
            context_data_query_.clear();
            context_data_va_.clear();
        }
        release_current();
        {
            std::lock_guard<std::recursive_mutex> lock(wgl_lock());
            if (last_swapped_render_context.load() == render_context_.get())
                last_swapped_render_context.store(nullptr);
            render_context_.reset();
        }
        if (previous && previous != this)
            previous->make_current();
    }
    display_context_.reset();
}

void gl_context::destroy_context()
{
    release_gl();
}

bool gl_context::make_current()
{
    if (!render_context_) {
        log_error("gl.context") << "make_current : wglMakeCurrent() failed.";
        return false;
    }
    auto& p = render_context_->platform();
    constexpr int attempts = 10;
    bool ok = false;
    for (int attempt = 1; attempt <= attempts && !ok; ++attempt) {
        std::string error;
        {
            std::lock_guard<std::recursive_mutex> lock(wgl_lock());
            ok = p.make_current(display_context_.get(), render_context_.get());
            if (!ok)
                error = p.last_error();
        }
        if (!ok)
            log_warning("gl.context") << "make_current : wglMakeCurrent() failed (attempt " << attempt << "/"
                                      << attempts << ") : " << error;
        else if (attempt > 1)
            log_warning("gl.context") << "make_current : wglMakeCurrent() succeeded (attempt " << attempt << "/"
                                      << attempts << ")";
    }
    KESA_ASSERT(ok);
    if (!ok) {
        log_error("gl.context") << "make_current : wglMakeCurrent() failed.";
        return false;
    }
    {
        auto& map = thread_contexts();
        std::lock_guard<std::recursive_mutex> lock(map.lock);
        map.contexts[std::this_thread::get_id()] = this;
    }
    run_commands();
    return true;
}

bool gl_context::release_current()
{
    run_commands();
    platform::gl_platform* p = nullptr;
    if (auto* current = platform::gl_platform::current_context())
        p = &current->platform();
    else
        p = platform_of(*this);
    if (p) {
        bool ok = false;
        std::string error;
        {
            std::lock_guard<std::recursive_mutex> lock(wgl_lock());
            ok = p->make_current(nullptr, nullptr);
            if (!ok)
                error = p->last_error();
        }
        if (!ok) {
            log_error("gl.context") << "release_current : wglMakeCurrent( NULL , NULL ) failed : " << error;
            return false;
        }
    }
    auto& map = thread_contexts();
    std::lock_guard<std::recursive_mutex> lock(map.lock);
    map.contexts.erase(std::this_thread::get_id());
    return true;
}

bool gl_context::swap_buffers()
{
    run_commands();
    auto& hooks = gl_hooks::instance();
    hooks.trigger(gl_hooks::before_swap);
    struct after_swap_guard {
        gl_hooks& hooks;
        ~after_swap_guard()
        {
            hooks.trigger(gl_hooks::after_swap);
            hooks.trigger(gl_hooks::after_swap_last);
        }
    } guard{hooks};
    last_swapped_render_context.store(render_context_.get());
    if (!display_context_ || !display_context_->swap_buffers()) {
        auto* p = platform_of(*this);
        log_error("gl.context") << "swap_buffers : SwapBuffers() failed : "
                                << (display_context_ ? (p ? p->last_error() : std::string()) : "no window");
        return false;
    }
    return true;
}

bool gl_context::get_swap_interval()
{
    auto* p = platform_of(*this);
    if (!swap_control_ || !p)
        return false;
    return p->get_swap_interval() > 0;
}

void gl_context::set_swap_interval(bool vsync)
{
    auto* p = platform_of(*this);
    if (!swap_control_ || !p)
        return;
    p->set_swap_interval(vsync ? 1 : 0);
}

gl_context* gl_context::get_current_context()
{
    auto& map = thread_contexts();
    std::lock_guard<std::recursive_mutex> lock(map.lock);
    auto it = map.contexts.find(std::this_thread::get_id());
    return it == map.contexts.end() ? nullptr : it->second;
}

bool gl_context::is_current_context_main()
{
    auto* current = platform::gl_platform::current_context();
    return current != nullptr && current == last_swapped_render_context.load();
}

bool gl_context::is_deep_color_usable()
{
    if (config_singleton::get_toggle(menu_cs_force_ldr_timeline))
        return false;
    auto* current = get_current_context();
    return current != nullptr && current->is_deep_color();
}

std::unique_ptr<gl_context> gl_context::create_shared(std::int32_t type)
{
    std::lock_guard<std::recursive_mutex> lock(gl_window_list_lock());
    if (gl_window* first = first_gl_window()) {
        auto context = std::make_unique<gl_context>();
        context->init(first->get_hwnd(), false, pixel_format_for_type(type), false);
        first->get_context().share_lists(*context);
        return context;
    }
    auto context = std::make_unique<gl_context>();
    auto* current = platform::gl_platform::current_context();
    if (!current)
        return nullptr;
    platform::native_window* window = platform::gl_platform::current_window();
    context->init(window, false, pixel_format_for_type(type), false);
    const bool share_context_result = context->get_render_context() != nullptr &&
                                      &context->get_render_context()->platform() == &current->platform();
    KESA_ASSERT(share_context_result);
    return context;
}

void gl_context::post_command(std::function<void()> command)
{
    KESA_ASSERT(render_context_);
    if (!render_context_) {
        log_error() << "Command sent to an invalid gl_context.";
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(commands_mutex_);
    commands_.push_back(std::move(command));
}

void gl_context::run_commands()
{
    std::vector<std::function<void()>> commands;
    {
        std::lock_guard<std::recursive_mutex> lock(commands_mutex_);
        commands.swap(commands_);
    }
    for (auto& command : commands)
        command();
}

query_context_data* gl_context::get_query_data(query& q)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return context_data_query_.get_or_create(*this, q);
}

bool gl_context::release_query_data(query& q)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    auto record = context_data_query_.take(&q);
    if (!record)
        return report_assertion(false, "iter != context_data_query_.end()", __FILE__, __LINE__,
                                "Trying to destroy context data for a non-existing query.");
    return true;
}

bool gl_context::release_posted_query_data(const query* q, std::uint64_t serial)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return context_data_query_.take(q, serial) != nullptr;
}

framebuffer_context_data* gl_context::get_framebuffer_data(framebuffer& fb)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return context_data_fb_.get_or_create(*this, fb);
}

framebuffer_context_data* gl_context::find_framebuffer_data(const framebuffer* fb) const
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return context_data_fb_.find(fb);
}

bool gl_context::release_framebuffer_data(framebuffer& fb)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    if (!drop_record(this, context_data_fb_.take(&fb), "framebuffer", &fb))
        return report_assertion(false, "iter != context_data_fb_.end()", __FILE__, __LINE__,
                                "Trying to destroy context data for a non-existing framebuffer.");
    return true;
}

bool gl_context::release_posted_framebuffer_data(const framebuffer* fb, std::uint64_t serial)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return drop_record(this, context_data_fb_.take(fb, serial), "framebuffer", fb);
}

void gl_context::release_framebuffers(bool only_managed)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    context_data_fb_.for_each([only_managed](framebuffer_context_data& record) {
        if (!only_managed || record.managed_)
            framebuffer::delete_gl_objects(record);
    });
}

vertex_array_context_data* gl_context::get_vertex_array_data(vertex_array& va)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return context_data_va_.get_or_create(*this, va);
}

vertex_array_context_data* gl_context::find_vertex_array_data(const vertex_array* va) const
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return context_data_va_.find(va);
}

bool gl_context::release_vertex_array_data(vertex_array& va)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    if (!drop_record(this, context_data_va_.take(&va), "vertex array", &va))
        return report_assertion(false, "iter != context_data_va_.end()", __FILE__, __LINE__,
                                "Trying to destroy context data for a non-existing vertex array.");
    return true;
}

bool gl_context::release_posted_vertex_array_data(const vertex_array* va, std::uint64_t serial)
{
    std::lock_guard<std::recursive_mutex> lock(detail::context_data_mutex());
    return drop_record(this, context_data_va_.take(va, serial), "vertex array", va);
}

platform::pixel_format_request pixel_format_attributes(std::int32_t type)
{
    platform::pixel_format_request r;
    r.depth_bits = 16;
    r.stencil_bits = 8;
    r.double_buffer = true;
    switch (type) {
    case rgba8_msaa4:
        r.samples = 4;
        break;
    case rgba16f:
        r.red_bits = r.green_bits = r.blue_bits = r.alpha_bits = 16;
        r.floating_point = true;
        break;
    case rgb10_a2:
        r.red_bits = r.green_bits = r.blue_bits = 10;
        r.alpha_bits = 2;
        break;
    default:
        break;
    }
    return r;
}

int pixel_format_for_type(std::int32_t type)
{
    if (debug_output_on())
        log_info("gl.context") << "OpenGL initializing GL Window type : " << type;
    if (type == rgba8)
        return -1;
    gl_window probe("dummy window", 0, 0, 256, 256, ws_popup, false);
    const int result = probe.get_context().find_pixel_format(probe.get_hwnd(), type);
    if (debug_output_on())
        log_info("gl.context") << "GL pix format: " << result;
    return result;
}

namespace gl_context_window_system {

int check_format(window_handle window, std::int32_t type)
{
    if (!window)
        return -1;
    const int index = window->platform().check_format(pixel_format_attributes(type));
    if (index >= 0) {
        if (debug_output_on())
            log_info() << "OPENGL Found pixel_format: " << index << " for context_type: " << type;
        return index;
    }
    log_info() << "OPENGL FAILED to find a suitable pixel_format for context_type: " << type;
    return -1;
}

} // namespace gl_context_window_system

} // namespace kesa::gl
