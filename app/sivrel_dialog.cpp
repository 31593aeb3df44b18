#include "app/sivrel_dialog.h"

#include <GL/glew.h>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/sivrel_controller.h"
#include "app/sivrel_model.h"
#include "app/sivrel_view.h"
#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/nvapi_wrapper.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/socket/video_stream_server.h"
#include "kesa/system/desktop.h"
#include "kesa/threading/semaphore.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/timer.h"

namespace kesa {

namespace {

constexpr std::int32_t semaphore_maximum = 1024;
constexpr std::int32_t toggle_controller_main_thread = 69;
constexpr std::int64_t gsync_warning_period_ms = 10000;

std::unique_ptr<threading::semaphore> (*semaphore_factory)() = nullptr;
std::atomic<bool> draw_fault{false};

std::unique_ptr<threading::semaphore> new_semaphore()
{
    if (semaphore_factory)
        return semaphore_factory();
    return std::make_unique<threading::semaphore>(0, semaphore_maximum);
}

// Touched only by drawing code, which never runs on two threads at once.
GLsync timeline_fence = nullptr;
std::atomic<std::int64_t> last_gsync_warning_ms{-gsync_warning_period_ms};

const font_desc overlay_font{"Verdana", 48, 1.0f, false};

sivrel_model* model_of(const sivrel_controller* controller)
{
    return controller ? controller->get_model() : nullptr;
}

sivrel_data* local_settings(sivrel_model* model)
{
    if (!model)
        return nullptr;
    data& d = model->get_data();
    return d.find_sivrel_data(d.local_sivrel_id);
}

void fill_unit_rect(float r, float g, float b, float a)
{
    auto& gfx = gl::GFX::instance();
    gfx.push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    gfx.set_color(r, g, b, a);
    gfx.fill_rect(0.0f, 0.0f, 1.0f, 1.0f);
    gl::pop_matrices();
}

} // namespace

namespace detail {
void set_semaphore_factory(std::unique_ptr<threading::semaphore> (*factory)()) { semaphore_factory = factory; }
void reset_gsync_warning() { last_gsync_warning_ms.store(-gsync_warning_period_ms); }
void set_draw_fault(bool on) { draw_fault.store(on); }
} // namespace detail

sivrel_dialog::sivrel_dialog(sivrel_view* view, projector_view* projector, sivrel_controller* controller)
    : gl::gl_window("Tavin", 0, 0, 1920, 1080, gl::ws_popup | gl::ws_clipsiblings | gl::ws_clipchildren, true),
      view_(view),
      projector_view_(projector),
      sivrel_controller_(controller),
      draw_timer_(std::make_unique<timer>(0))
{
    make_semaphores();
    set_focus();
}

sivrel_dialog::~sivrel_dialog()
{
    bool threaded = false;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex_);
        threaded = threaded_;
    }
    if (threaded)
        set_threaded(false);
    else if (usable_ && is_valid() && get_context().make_current())
        get_context().swap_buffers();
    view_ = nullptr;
    projector_view_ = nullptr;
    sivrel_controller_ = nullptr;
    draw_timer_.reset();
    start_semaphore_.reset();
    done_semaphore_.reset();
    close();
}

void sivrel_dialog::make_semaphores()
{
    start_semaphore_ = new_semaphore();
    done_semaphore_ = new_semaphore();
    if (!start_semaphore_ || !done_semaphore_) {
        log_error() << "sivrel_dialog : unable to create the draw thread's semaphores; \"" << get_name()
                    << "\" draws on the main thread";
        start_semaphore_.reset();
        done_semaphore_.reset();
    }
}

int sivrel_dialog::client_width() const
{
    int x = 0, y = 0, w = 0, h = 0;
    get_position(x, y, w, h);
    return w;
}

int sivrel_dialog::client_height() const
{
    int x = 0, y = 0, w = 0, h = 0;
    get_position(x, y, w, h);
    return h;
}

bool sivrel_dialog::is_threaded() const
{
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    return threaded_;
}

void sivrel_dialog::draw()
{
    KESA_ASSERT(sivrel_controller_ != 0, "sivrel_controller_");
    if (!sivrel_controller_ || !usable_ || !is_valid() || !is_visible() || is_minimized())
        return;
    monitoring::profile_scope scope("sivrel_dialog::draw()");

    bool mode = false;
    sivrel_model* model = model_of(sivrel_controller_);
    if (view_ && model) {
        mode = model->get_data().gl_threaded;
        const sivrel_data* local = local_settings(model);
        if (local && local->sivrel_type == 0 && config_singleton::get_toggle(toggle_controller_main_thread))
            mode = false;
    }
    bool moved_off = false;
    if (model && model->get_data().alt_tab_fix && mode && !is_foreground()) {
        moved_off = is_threaded();
        mode = false;
    }
    set_threaded(mode);

    if (is_threaded()) {
        monitoring::profile_scope threaded_scope("sivrel_dialog - threaded draw");
        start_semaphore_->release(1);
        done_semaphore_->acquire();
    } else {
        if (!get_context().make_current())
            return;
        internal_draw();
        monitoring::profile_scope swap_scope("sivrel_dialog - swap_buffers");
        get_context().swap_buffers();
    }

    if (moved_off && is_valid()) {
        // No stacking order to place it behind the foreground window here:
        // it keeps its place and size.
        int x = 0, y = 0, w = 0, h = 0;
        get_position(x, y, w, h);
        set_position(x, y, w, h, 0);
    }
}

void sivrel_dialog::set_threaded(bool threaded)
{
    const bool mode = threaded && kglui::fullscreen().active.load() && start_semaphore_ && done_semaphore_;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex_);
        if (mode == threaded_)
            return;
        threaded_ = mode;
        swap_state_dirty_ = true;
    }
    if (mode) {
        if (gl::gl_context::get_current_context())
            gl::gl_context::get_current_context()->release_current();
        draw_timer_->callback = [this] { draw_thread(); };
        draw_timer_->start_timer();
        return;
    }
    start_semaphore_->release(1);
    done_semaphore_->acquire();
    draw_timer_->stop();
    make_semaphores();
}

void sivrel_dialog::update_swap_state()
{
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    if (!swap_state_dirty_)
        return;
    swap_state_dirty_ = false;
    gl::gl_context& context = get_context();
    if (threaded_) {
        if (!context.is_in_swap_group() && gl::gl_context::s_max_swap_group() != 0)
            context.join_swap_group(1);
        if (!context.is_bound_to_swap_barrier() && gl::gl_context::s_max_swap_barrier() != 0)
            context.bind_swap_barrier(1, 1);
    } else {
        if (context.is_bound_to_swap_barrier())
            context.bind_swap_barrier(1, 0);
        if (context.is_in_swap_group())
            context.join_swap_group(0);
    }
}

void sivrel_dialog::draw_thread()
{
    monitoring::profile_scope scope("sivrel_dialog::draw_thread()");
    if (is_threaded()) {
        monitoring::profile_scope wait(" waiting semaphore");
        start_semaphore_->acquire();
    }
    // Whatever happens below, the main thread waiting for this pass gets
    // its signal: it waits without a time limit.
    bool signalled = false;
    auto signal_done = [&] {
        if (!signalled) {
            signalled = true;
            done_semaphore_->release(1);
        }
    };
    try {
        gl::gl_context& context = get_context();
        const bool current = context.make_current();
        update_swap_state();

        sivrel_model* model = model_of(sivrel_controller_);
        const bool with_model = view_ && model;
        const bool gsync_time = with_model && model->get_data().gsync_time;
        const bool sync_flash = with_model && model->get_data().sync_flash;
        const double intensity = with_model ? model->get_data().flash_intensity : 1.0;
        std::uint32_t counter = 0;
        if (is_threaded() && context.is_in_swap_group() && (gsync_time || sync_flash) &&
            gl::nvapi_wrapper::instance().get_gsync().is_synced()) {
            context.query_frame_count(counter);
            config_singleton::set_swap_frame_counter(counter);
        }
        // The show clock counts swaps while the sync board locks the frames
        // (a counter of 0 leaves it on the wall clock).
        if (with_model) {
            show::time_engine& clock = model->get_data().get_show().get_show_data().show_clock_;
            clock.set_frame_counter(counter);
            clock.set_frame_counter_rate(gl::nvapi_wrapper::instance().get_gsync().get_refresh_rate());
        }

        if (is_threaded()) {
            if (!current) {
                KESA_LOG_THROTTLED(10000, log_level_error, "",
                                   "sivrel_dialog::draw_thread : cannot make the context of \"" << get_name()
                                                                                                << "\" current");
                signal_done();
                return;
            }
            {
                monitoring::profile_scope drawing("drawing");
                internal_draw();
            }
            if (!context.is_in_swap_group()) {
                const std::int64_t now = timing::get_monotonic_ms();
                std::int64_t last = last_gsync_warning_ms.load();
                if (now - last >= gsync_warning_period_ms && last_gsync_warning_ms.compare_exchange_strong(last, now))
                    log_warning("") << "G-Sync is not active"
                                    << "\n(Note: This issue may have been triggered several times.)";
            } else if (sync_flash) {
                draw_sync_flash(counter, intensity);
            }
            signal_done();
            monitoring::profile_scope swap("buffer-swap");
            context.swap_buffers();
            return;
        }
        context.release_current();
        signal_done();
    } catch (const std::exception& e) {
        log_error() << "sivrel_dialog::draw_thread : exception while drawing \"" << get_name() << "\" - " << e.what();
        if (gl::gl_context::get_current_context())
            gl::gl_context::get_current_context()->release_current();
        signal_done();
    } catch (...) {
        log_error() << "sivrel_dialog::draw_thread : exception while drawing \"" << get_name() << "\"";
        if (gl::gl_context::get_current_context())
            gl::gl_context::get_current_context()->release_current();
        signal_done();
    }
}

void sivrel_dialog::internal_draw()
{
    monitoring::profile_scope scope("draw_internal", true);
    auto group = gl::push_debug_group("sivrel_dialog::internal_draw()", 0);
    if (draw_fault.load())
        throw std::runtime_error("drawing fault");
    ++drawn_frames_;
    const int w = client_width();
    const int h = client_height();
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLineWidth(1.0f);

    sivrel_model* model = model_of(sivrel_controller_);
    if (view_) {
        {
            monitoring::profile_scope view_scope("sivrel_view::draw()", true);
            view_->draw(draws_ui_);
        }
        if (timeline_fence)
            glDeleteSync(timeline_fence);
        timeline_fence = is_threaded() ? glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    } else if (timeline_fence) {
        monitoring::profile_scope fence_scope("TIMELINE fence-wait");
        glWaitSync(timeline_fence, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(timeline_fence);
        timeline_fence = nullptr;
    }

    {
        monitoring::profile_scope projector_scope("projector_view::draw()", true);
        if (projector_view_ && sivrel_controller_ && model) {
            const sivrel_data* local = local_settings(model);
            const bool canvas_beside =
                view_ && local && !local->auto_window_creation && local->options.draw_canvas_view;
            projector_view_->draw(canvas_beside ? view_->width : 0, h);
        }
    }

    if (view_) {
        monitoring::profile_scope ui_scope("sivrel_dialog - UI rendering", true);
        auto ui_group = gl::push_debug_group("sivrel_dialog - UI rendering", 0);
        const int view_width = view_->width;
        glViewport(0, 0, view_width, h);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        auto& ui = kglui::kglui_interface::instance();
        ui.resize(view_width, h);
        ui.draw();
        // The interface area goes into the preview stream every frame.
        if (model)
            socket::video_stream_server::instance().read_gl(model->get_preview_stream_name(), 0, 0, view_width, h);
        draw_overlays(view_width, h);
    }

    glViewport(0, 0, w, h);
    if (fade_level_ < 1.0) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        fill_unit_rect(0.0f, 0.0f, 0.0f, static_cast<float>(1.0 - fade_level_));
        glDisable(GL_BLEND);
    }
}

void sivrel_dialog::draw_overlays(int width, int height)
{
    sivrel_model* model = model_of(sivrel_controller_);
    bool locked = false, sleep = false;
    const bool learning = false;  // no control learning until parameter mapping exists
    const bool recording = false; // no cue recording until the cue interface exists
    if (model) {
        locked = model->get_data().update_throttle == 2;
        sleep = model->get_data().update_throttle == 1;
    }
    if (!(draws_ui_ || kglui::kglui_interface::instance().is_ui_shown()))
        return;
    if (!(locked || sleep || learning || recording))
        return;
    std::string text;
    float r = 0, g = 0, b = 1, a = 0.5f;
    if (locked)
        text = "SYSTEM LOCKED";
    else if (sleep)
        text = "SYSTEM SLEEP";
    else {
        text = learning ? "Control Learning" : "Cue Recording";
        r = 1, b = 0, a = 0.1f;
    }
    auto& fonts = font_manager::instance();
    const float text_width = static_cast<float>(fonts.text_width(text, overlay_font));
    const float line_height = static_cast<float>(fonts.get_line_height(overlay_font));
    float x = 0, y = 0;
    if (locked || sleep) {
        x = width / 2.0f - text_width / 2.0f;
        y = height / 2.0f - line_height / 2.0f;
    } else {
        x = width - text_width - 10.0f;
        y = height - 2.0f * line_height;
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fill_unit_rect(r, g, b, a);
    glClear(GL_DEPTH_BUFFER_BIT);
    auto& gfx = gl::GFX::instance();
    gfx.set_color(1.0f, 1.0f, 1.0f, 1.0f);
    gfx.push_ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f);
    fonts.draw_text(text, x, y, overlay_font, 6);
    gl::pop_matrices();
    glDisable(GL_BLEND);
}

void sivrel_dialog::draw_sync_flash(std::uint32_t counter, double intensity)
{
    const int w = client_width();
    const int h = client_height();
    if (counter % 10 == 0) {
        const auto i = static_cast<float>(intensity);
        glClearColor(i, i, i, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto& gfx = gl::GFX::instance();
    gfx.set_color(1.0f, 0.0f, 0.0f, 1.0f);
    gfx.push_ortho(0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, -1.0f, 1.0f);
    const std::string text = "gsync frame : " + std::to_string(counter);
    const int points[4][2] = {{w / 10, h / 8}, {9 * w / 10, h / 8}, {9 * w / 10, 6 * h / 8}, {w / 10, 6 * h / 8}};
    for (const auto& p : points)
        font_manager::instance().draw_text(text, static_cast<float>(p[0]), static_cast<float>(p[1]), overlay_font, 6);
    gl::pop_matrices();
    glDisable(GL_BLEND);
}

void sivrel_dialog::update_cursor()
{
    auto& mouse = system::get_mouse();
    std::int32_t x = 0, y = 0;
    system::get_cursor_position(mouse, x, y);
    int left = 0, top = 0, w = 0, h = 0;
    get_position(left, top, w, h);
    x -= left;
    y -= top;
    auto& ui = kglui::kglui_interface::instance();
    bool wants = false;
    if (view_) {
        wants = !projector_view_ || (draws_ui_ && x < view_->width && y < view_->height) ||
                (!draws_ui_ && ui.is_ui_shown());
    }
    if (wants)
        system::show_cursor(mouse);
    else
        system::hide_cursor(mouse);
}

void sivrel_dialog::on_mouse_message(const gl::window_message& message)
{
    KESA_ASSERT(sivrel_controller_ != 0, "sivrel_controller_");
    if (!sivrel_controller_)
        return;
    update_cursor();
    int left = 0, top = 0, w = 0, h = 0;
    get_position(left, top, w, h);
    if (view_)
        sivrel_controller_->on_mouse(message.message, message.wparam, message.lparam, client_width(), client_height(),
                                     left, top);
}

bool sivrel_dialog::wnd_proc(const gl::window_message& m)
{
    switch (m.message) {
    case gl::wm_keydown:
    case gl::wm_keyup:
    case gl::wm_char:
    case gl::wm_syskeydown:
    case gl::wm_syskeyup:
        KESA_ASSERT(sivrel_controller_ != 0, "sivrel_controller_");
        if (sivrel_controller_)
            sivrel_controller_->on_key(m.message, m.wparam);
        break;
    case gl::wm_mousemove:
    case gl::wm_mousewheel:
    case gl::wm_mousehover:
    case gl::wm_lbuttondown:
    case gl::wm_lbuttondblclk:
    case gl::wm_rbuttondown:
    case gl::wm_mbuttondown:
    case gl::wm_lbuttonup:
    case gl::wm_rbuttonup:
    case gl::wm_mbuttonup:
        on_mouse_message(m);
        break;
    default:
        break;
    }
    // The window class's own handling: quit on close, focus cursor, mouse
    // capture and the toolkit's input.
    return gl::gl_window::wnd_proc(m);
}

} // namespace kesa
