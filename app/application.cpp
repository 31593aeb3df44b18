#include "app/application.h"

#include <set>
#include <thread>

#include "app/module_api.h"
#include "app/setup_directories.h"
#include "app/sivrel_controller.h"
#include "app/sivrel_model.h"
#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/manager.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/automation.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/path.h"
#include "kesa/system/quit.h"
#include "kesa/threading/action_queue.h"
#include "kesa/timing/clock.h"
#include "kesa/video/yuv_hw_converter.h"
#include "kesa/win32/event_log.h"

namespace kesa {

std::unique_ptr<application> application_instance;

namespace {

constexpr std::int32_t toggle_fast_quit = 54;
/// The first control id of the show's editor panels.
constexpr std::int32_t show_control_id_base = 20000000;

double now_us()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

/// A profiler section by name, begun and ended around a phase.
class phase {
public:
    explicit phase(const char* name) : name_(name) { monitoring::profiler_manager::instance().begin(name_); }
    ~phase() { monitoring::profiler_manager::instance().end(name_); }
    phase(const phase&) = delete;
    phase& operator=(const phase&) = delete;

private:
    const char* name_;
};

constexpr const char* anti_timer_section = "application - anti-timer update";

/// The user effects allowed to register at start-up.
const std::set<std::string> builtin_fx_names = {
    "adjust_intensity", "adjust_color", "alpha_transfer", "blur_box_x",       "blur_box_y",
    "blur_radial",      "color_invert", "colorize",       "crop_fx",          "crop_wrap_fx",
    "equalize_min_max", "mask_keying",  "mixer_2_in",     "resize",           "sharpen",
    "softedge_fx",      "tiling",       "tone_mapping",   "Transform",        "wipe_circle"};

} // namespace

std::string default_save_path(const std::string& name)
{
    return system::join_path(directory_manager::instance().get_directory(dir_config),
                             name.empty() ? std::string("default_save") : name, ".svd");
}

application::application()
    : model_owned_(std::make_unique<sivrel_model>()), controller_owned_(std::make_unique<sivrel_controller>())
{
    // The constructing thread (the main thread) owns the action queue:
    // actions posted from other threads wait for "execute actions".
    action_queue::instance();
}

application::~application()
{
    model_owned_->save(default_save_path(""));
    const std::string end = std::string(build::product_and_version) + " is shutting down";
    log_info() << end;
    win32::write_to_event_log(build::product_name, end, win32::event_information);
    remove_project_temp_folder();
    if (config_singleton::get_toggle(toggle_fast_quit)) {
        log_info() << "Quitting immediately.";
        system::quit_application(0, false);
    }
    // The model's show and project data still hold textures and
    // framebuffers: they go before the texture manager that backs them.
    controller_owned_.reset();
    model_owned_.reset();
    model_ = nullptr;
    controller_ = nullptr;
    // The YUV converters' shared programs live in the shared context, which
    // the views destroy after this: unload them while it still exists (the
    // decoders that used them went with the model).
    if (gl::gl_context* shared = existing_shared_gl_context()) {
        shared->make_current();
        video::yuv_hw_converter::release_shared_programs();
    }
    gl::tex_manager::destroy_instance();
}

void application::progress(const std::string& text)
{
    log_info() << text;
    if (progress_)
        progress_(text);
}

void application::init(void* /*module*/, bool no_gui, std::uint32_t subnet)
{
    auto& ui = kglui::kglui_interface::instance();
    ui.set_drawing_suspended(true);
    model_owned_->set_application(this);
    controller_owned_->set_model(model_owned_.get());
    controller_owned_->set_owner(this);
    set_controller(controller_owned_.get());
    set_model(model_owned_.get());
    show::show_interface& show = model_owned_->get_data().get_show();
    show.snapshot_folder_id = dir_content; // snapshots go with the content
    show.control_id_base_ = show_control_id_base;

    progress("Network Initialization...");
    model_owned_->set_network_id(subnet);
    model_owned_->start_network(true);
    set_windows_visible(false);

    progress("OpenGL Initialization...");
    sivrel_data* local = model_owned_->get_data().find_sivrel_data(model_owned_->get_data().local_sivrel_id);
    create_windows(local ? local->auto_window_creation : true);
    gl::manager::instance();
    ui.resize(view_width(), view_height());

    progress("FXs Initialization...");
    auto& dirs = directory_manager::instance();
    auto& fx = media::fx::fx_registry::instance();
    fx.set_base_path(dirs.get_directory(dir_program) + "../../../");
    fx.register_builtin_fx(dirs.get_directory(dir_fx), builtin_fx_names, dirs.get_directory(dir_plugins));
    data& project = model_owned_->get_data();
    module_api::connect_kglui(project.get_module_api(), project.get_custom_panels());
    model_owned_->get_remote_connexion().register_cue_filter();
    project.get_module_api().listen();

    progress("Fonts & Skins Initialization...");
    font_manager::instance().set_fonts_folder(dirs.get_directory(dir_fonts));
    ui.load_skin(dirs.get_directory(dir_skin));

    progress("Plugins Initialization...");
    sg::automation::load_plugins(dirs.get_directory(dir_plugins));

    progress("Loading Project...");
    controller_owned_->build();
    model_owned_->load_project(default_save_path(""), false);
    release_notes_viewer& notes = model_owned_->get_release_notes();
    if (notes.should_show_at_start())
        notes.show();
    else
        notes.hide();
    local = model_owned_->get_data().find_sivrel_data(model_owned_->get_data().local_sivrel_id);
    const std::int32_t role = local ? local->sivrel_type : 2;
    if ((role != 0 && role != 1) || no_gui)
        controller_owned_->set_ui_visible(false);
    ui.set_drawing_suspended(false);
    model_owned_->get_data().get_media_module().reset_p2p();
    set_windows_visible(true);
    show_windows(true);
    initialised_ = true;
}

void application::rebuild_output_windows(bool auto_window_creation) { rebuild_windows(auto_window_creation); }

void application::take_display_resolution()
{
    if (initialised_)
        adopt_display_resolution();
}

void application::refresh_controller() { controller_owned_->refresh_panels(); }

void application::refresh_panel(std::int32_t id)
{
    if (KESA_ASSERT(controller_ != nullptr, "sivrel_controller_ != 0"))
        controller_->refresh_panel(id);
}

void application::limit_frame_rate()
{
    data& d = model_owned_->get_data();
    if (!d.accurate_vsync)
        return;
    const double period_ms = 1000.0 / std::max(d.vsync_fps, 1.0);
    double now = now_us();
    while ((now - last_frame_time_us_) / 1000.0 < period_ms) {
        std::this_thread::yield();
        now = now_us();
    }
    last_frame_time_us_ = now;
}

void application::update()
{
    auto& profiler = monitoring::profiler_manager::instance();
    if (anti_timer_open_) {
        profiler.end(anti_timer_section);
        anti_timer_open_ = false;
    }
    limit_frame_rate();
    model_owned_->get_data().get_show().update_time();
    gl::gl_context* shared = get_shared_gl_context();
    if (!shared)
        return;
    shared->make_current();
    {
        phase p("application - execute actions");
        action_queue::instance().run_pending();
    }
    {
        phase p("application - pre update");
    }
    {
        phase p("application - timer update win32");
        model_owned_->timer_update_win32();
        // Taken every frame so clients are never held up by a full list;
        // no command is served until the module connectors exist.
        model_owned_->get_data().get_module_api().update();
    }
    {
        phase p("application - view update");
        views::update();
        // Set by the toolkit when it took a new fullscreen rectangle during
        // the frame.
        kglui::fullscreen().resize_pending.store(false);
    }
    {
        phase p("application - post update");
        model_owned_->post_update();
    }
    model_owned_->update_profiler_display();
    shared->make_current();
    profiler.begin(anti_timer_section);
    anti_timer_open_ = true;
}

void application::timer_update_sync()
{
    phase p("timer_update_sync");
    model_owned_->timer_update_sync();
}

void application::on_loop_start()
{
    refresh_menus();
    model_owned_->show_console(false);
    if (gl::gl_context* shared = get_shared_gl_context())
        shared->make_current();
}

void application::on_loop_end()
{
    model_owned_->show_console(true);
}

} // namespace kesa
