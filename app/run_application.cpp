#include "app/run_application.h"

#include <signal.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "app/application.h"
#include "app/exception_policy.h"
#include "app/self_tests.h"
#include "app/setup_directories.h"
#include "app/startup_options.h"
#include "app/startup_splash.h"
#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/cuda/cuvid_decoder_manager.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/manager.h"
#include "kesa/gl/nvapi_wrapper.h"
#include "kesa/gl/query.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/vertex_array.h"
#include "kesa/audio/audio_analysis_interface.h"
#include "kesa/io/keyboard/keyboard_mappable_module.h"
#include "kesa/io/light_sensor_config.h"
#include "kesa/io/matrix_switcher/matrix_switcher_device_manager.h"
#include "kesa/io/network_message_interface.h"
#include "kesa/io/network_switch_interface.h"
#include "kesa/io/projector/projector_device_manager.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/sg/automation.h"
#include "kesa/sg/model_library.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/gpu_timing.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/observer.h"
#include "kesa/socket/http_client.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/tcp_client.h"
#include "kesa/socket/video_stream_server.h"
#include "kesa/system/desktop.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/path.h"
#include "kesa/system/quit.h"
#include "kesa/system/single_instance.h"
#include "kesa/timing/measurement.h"
#include "kesa/timing/timer.h"
#include "kesa/undo_manager.h"
#include "kesa/win32/event_log.h"
#include "kesa/win32/handle_closer.h"

namespace kesa {

namespace {

/// The global timer: 5 ms, started and stopped around the main loop.
timer global_timer(5);

constexpr const char* single_instance_name = "{3029B792-E3A6-406F-81AC-DE37C562CEC0}";
constexpr std::int32_t toggle_tcp_unclean_shutdown = 45;
constexpr std::int32_t toggle_use_custom_skin = 59;

volatile std::sig_atomic_t g_console_signal = 0;
bool g_console_signal_handled = false;

extern "C" void record_console_signal(int signal_number)
{
    // Only recorded: everything else waits for the main loop.
    g_console_signal = signal_number;
}

void console_line(const std::string& text) { std::cout << text << std::endl; }

void singleton_line(const char* name, const char* what)
{
    console_line(std::string("Singleton - ") + name + " - " + what);
}

/// Everything after the main loop, in its fixed order.
void shut_down(bool aero_was_on)
{
    console_line("Singleton - color_correction_interface - release cuda resources");
    if (gl::cuda::cuvid_decoder_manager::has_instance())
        gl::cuda::cuvid_decoder_manager::instance().destroy_all();
    {
        timing::scoped_duration duration("~application()", 0);
        application_instance.reset();
    }
    singleton_line("color_correction_interface", "destruction");
    singleton_line("SLAC", "destruction");
    singleton_line("optitrack manager", "unregister listener");
    singleton_line("input_device_manager", "destruction");
    singleton_line("audio_analysis_interface", "destruction");
    audio::audio_analysis_interface::destroy_instance();
    for (const char* name : {"audio_device_manager", "asio_driver_manager", "artnet", "midi_interface"})
        singleton_line(name, "destruction");
    singleton_line("matrix_switcher_device_manager", "destruction");
    io::matrix_switcher::matrix_switcher_device_manager::destroy_instance();
    singleton_line("projector_device_manager", "destruction");
    io::projector::projector_device_manager::destroy_instance();
    singleton_line("light_sensor_config", "destruction");
    io::light_sensor_config::destroy_instance();
    // Only a preview stream that exists is stopped: asking for it here would
    // bind its port and start its thread just to end them.
    if (socket::video_stream_server::has_instance()) {
        socket::video_stream_server::instance().set_enabled(false);
        socket::video_stream_server::destroy_instance();
    }
    io::keyboard::keyboard_mappable_module::destroy_instance();
    io::network_message_interface::destroy_instance();
    singleton_line("mappable_io_module_manager", "destruction");
    console_line("Releasing Automation Plugins");
    sg::automation::unload_plugins();
    log_manager::instance().stop();
    if (aero_was_on)
        system::set_aero_enabled(true);
    media::fx::fx_registry::destroy_instance();
    socket::network_adapter_manager::destroy_instance();
    io::network_switch_interface::destroy_instance();
    if (!config_singleton::get_toggle(toggle_tcp_unclean_shutdown))
        socket::tcp_client_garbage_collector::destroy_instance();
    undo_manager::destroy_instance();
    config_singleton::destroy_instance();
    kglui::kglui_interface::destroy_instance();
    gl::nvapi_wrapper::destroy_instance();
    gl::cuda::cuvid_decoder_manager::destroy_instance();
    observer_manager::destroy_instance();
    monitoring::profiler_manager::destroy_instance();
    if (monitoring::gpu_query_manager::has_instance()) {
        monitoring::gpu_query_manager::instance().shutdown();
        monitoring::gpu_query_manager::destroy_instance();
    }
    font_manager::destroy_instance();
    gl::free_managed_framebuffers();
    gl::check_leftover_queries();
    gl::vertex_array::report_leaks();
    gl::tex_manager::destroy_instance();
    sg::model_library::destroy_instance();
    gl::gl_vbo::destroy_pending();
    if (gl::window_class_registrar::has_instance())
        gl::window_class_registrar::instance().unregister_classes();
    gl::GFX::destroy_instance();
    gl::manager::destroy_instance();
    directory_manager::destroy_instance();
    socket::cleanup_http();
    win32::handle_closer::destroy_instance();
    system::show_taskbar();
    system::quit_signal().emit();
    console_line(std::string(build::product_name) + " - quit - done");
}

} // namespace

bool console_ctrl_handler(int control_type)
{
    if (control_type == 5 || control_type == 6)
        return false;
    system::show_taskbar();
    return true;
}

void install_console_signal_handlers()
{
    struct sigaction action {};
    action.sa_handler = record_console_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
}

int poll_console_signal()
{
    const int s = g_console_signal;
    if (s == 0 || g_console_signal_handled)
        return -1;
    g_console_signal_handled = true;
    // Ctrl+C is SIGINT; a terminal that goes away or a service manager
    // asking us to end is the console being closed.
    const int control_type = s == SIGINT ? 0 : 2;
    console_ctrl_handler(control_type);
    log_info() << "Console event " << control_type << " (signal " << s << "): quitting.";
    system::quit_application(0, true);
    return control_type;
}

void run_message_loop(application& app)
{
    global_timer.callback = [] {
        if (KESA_ASSERT(application_instance != 0, "app != 0"))
            application_instance->timer_update_sync();
    };
    global_timer.start_timer();
    app.on_loop_start();
    for (;;) {
        std::this_thread::yield();
        poll_console_signal();
        gl::window_message message;
        if (gl::peek_message(message)) {
            if (message.message == gl::wm_quit)
                break;
            try {
                gl::dispatch_message(message);
            } catch (const std::exception& e) {
                exception_policy(std::string("Main::Unhandled Exception during messages dispatching\n") +
                                     "Exception: " + e.what(),
                                 true);
            } catch (...) {
                exception_policy("Main::Unhandled Exception during messages dispatching\n", true);
            }
            continue;
        }
        std::int32_t code = 0;
        if (system::get_posted_quit(code))
            break;
        std::string text;
        try {
            app.update();
            continue;
        } catch (const std::exception& e) {
            text = std::string("Main::Unhandled Exception during timer_update() - Exception: ") + e.what();
        } catch (...) {
            text = "Main::Unhandled Exception during timer_update()\n";
        }
        std::cout << text << std::endl;
        log_error() << text;
        // Flushed, not stopped: the program may well go on, and the policy
        // stops the writer itself when it ends the program.
        log_manager::instance().flush();
        exception_policy(text, true);
    }
    app.on_loop_end();
    global_timer.stop();
}

void run_application(void* module, const std::vector<std::string>& args)
{
    setup_directories(system::get_module_folder(), std::cout, std::cerr);
    const std::string start = std::string(build::product_and_version) + " is starting";
    log_manager::instance().add_message(start, log_level_info, "", timing::date_time(), "");
    win32::write_to_event_log(build::product_name, start, win32::event_information);

    startup_options options;
    if (!parse_command_line(args, options, std::cout, std::cerr))
        return;
    kglui::kglui_interface::instance().set_ui_scale(system::get_dpi_scale());
    if (options.apply_driver_defaults)
        gl::nvapi_wrapper::instance().set_global_profile(build::product_name);
    gl::nvapi_wrapper::instance().refresh_triple_buffering();

    if (options.check_single_instance && !system::single_instance_lock(single_instance_name)) {
        if (options.single_instance_message)
            std::cerr << "Another instance of " << build::product_name << " is already running, please close/kill it first."
                      << std::endl;
        monitoring::profiler_manager::destroy_instance();
        return;
    }
    system::set_desktop_color(0, 0, 0);
    open_startup_splash(directory_manager::instance().get_directory(dir_assets), options.splash_enabled);
    if (options.hide_taskbar)
        system::hide_taskbar();
    install_console_signal_handlers();
    const bool aero_was_on = system::is_aero_enabled();
    console_line(std::string("Aero state was : ") + (aero_was_on ? "1" : "0"));
    if (aero_was_on && options.disable_aero)
        system::set_aero_enabled(false);
    if (!options.skin_dir.empty() && !check_skin_folder(options.skin_dir, options.skin_ui_scale, std::cout))
        system::quit_application(9, false);

    application_instance.reset();
    application_instance = std::make_unique<application>();
    config_singleton::set_toggle(toggle_use_custom_skin, !options.skin_dir.empty());
    socket::init_http();
    application_instance->set_progress_callback(set_startup_progress);
    application_instance->init(module, options.no_gui, options.subnet);
    close_startup_splash();
    console_line("Singleton - light_sensor_config - initialization");
    io::light_sensor_config::instance().init();
    if (options.scale_factor > 0.0f)
        kglui::kglui_interface::instance().set_ui_scale(options.scale_factor);

    if (!options.gl_tests.empty() || !options.tests.empty()) {
        // The GL tests share objects with the window the OpenGL phase made.
        run_gl_self_test(options.gl_tests);
        run_self_test(options.tests);
        system::quit_application(0, true);
    }
    run_message_loop(*application_instance);
    shut_down(aero_was_on);
}

} // namespace kesa
