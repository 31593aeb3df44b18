// The command line as one table: each option's recorded value or the
// process-wide setting it changes, the values that are consumed, and the
// error lines of missing or unusable values.
#include <pthread.h>
#include <sched.h>

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "app/exception_policy.h"
#include "app/startup_options.h"
#include "kesa/config_singleton.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gl_options.h"
#include "kesa/input_device/camera_library.h"
#include "kesa/io/light_sensor_support.h"
#include "kesa/system/directory_operations.h"
#include "tests/support/test_support.h"

namespace {

using kesa::startup_options;

struct parsed {
    bool go_on = false;
    startup_options options;
    std::string out;
    std::string err;
};

parsed parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "tavin");
    parsed p;
    std::ostringstream out;
    std::ostringstream err;
    p.go_on = kesa::parse_command_line(args, p.options, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

void reset_settings()
{
    kesa::set_max_exceptions(0);
    kesa::set_debug_exceptions(false);
    kesa::input_device::set_camera_library_enabled(true);
    auto& gl = kesa::gl::get_gl_options();
    gl.set_debug_context(false);
    gl.set_debug_output(false);
    gl.set_use_debug_groups(false);
    gl.set_use_core_paths(false);
    gl.set_version(4, 5);
    auto& fonts = kesa::font_manager::instance();
    fonts.set_sdf(true);
    fonts.set_default_font_name("default_font");
    fonts.set_default_font_size(11);
}

std::string wrong(const std::string& option, const std::string& value, const std::string& example)
{
    return "Wrong format for " + option + " option: " + value + "\nExpecting something like '" + option + " " +
           example + "'.\n";
}

std::string missing(const std::string& option, const std::string& example)
{
    return option + " is missing an argument.\nExpecting something like '" + option + " " + example + "'.\n";
}

TEST(startup_options, each_option_and_its_edge_cases)
{
    const float dpi = kesa::system::get_dpi_scale();
    struct row {
        std::vector<std::string> args;
        bool go_on;
        std::string err;
        std::function<bool(const startup_options&)> check;
    };
    auto& gl = kesa::gl::get_gl_options();
    auto& fonts = kesa::font_manager::instance();
    const std::vector<row> rows = {
        {{}, true, "", [](const startup_options& o) {
             const startup_options d;
             return o.splash_enabled && o.hide_taskbar && o.disable_aero && !o.no_gui && o.check_single_instance &&
                    o.single_instance_message && o.apply_driver_defaults && o.skin_dir.empty() &&
                    o.skin_ui_scale == 4 && o.scale_factor == 0.0f && o.subnet == 0 && o.tests.empty() &&
                    o.gl_tests.empty() && kesa::get_max_exceptions() == 0;
         }},
        {{"-no_splash", "-keep_taskbar", "-keep_aero", "-no_gui", "-si_no_check", "-si_silent", "-skip_apply_defaults"},
         true, "", [](const startup_options& o) {
             return !o.splash_enabled && !o.hide_taskbar && !o.disable_aero && o.no_gui && !o.check_single_instance &&
                    !o.single_instance_message && !o.apply_driver_defaults;
         }},
        {{"-max_exception", "3"}, true, "", [](const startup_options&) { return kesa::get_max_exceptions() == 3; }},
        {{"-max_exception"}, true, "", [](const startup_options&) { return kesa::get_max_exceptions() == 0; }},
        {{"-max_exception", "x"}, true, "", [](const startup_options&) { return kesa::get_max_exceptions() == 0; }},
        {{"-debug_exceptions"}, true, "", [](const startup_options&) { return kesa::get_debug_exceptions(); }},
        {{"-no_camera_library"}, true, "",
         [](const startup_options&) { return !kesa::input_device::get_camera_library_enabled(); }},
        {{"-enable_yocto"}, true, "", [](const startup_options&) { return kesa::io::get_yocto_enabled(); }},
        {{"-disable_yocto"}, true, "", [](const startup_options&) { return !kesa::io::get_yocto_enabled(); }},
        {{"-subnet", "10.0.0.0"}, true, "", [](const startup_options& o) { return o.subnet == 0x0A000000u; }},
        {{"-subnet", "192.168.1.20"}, true, "", [](const startup_options& o) { return o.subnet == 0xC0A80114u; }},
        {{"-subnet", "300.1.1.1"}, true, "", [](const startup_options& o) { return o.subnet == 0; }},
        {{"-subnet", "0.0.0.0"}, true, "", [](const startup_options& o) { return o.subnet == 0; }},
        {{"-subnet", "10.0.0.0", "-subnet", "bad"}, true, "", [](const startup_options& o) { return o.subnet == 0; }},
        {{"-sf", "1.5"}, true, "", [](const startup_options& o) { return o.scale_factor == 1.5f; }},
        // "-sf" takes the next argument whatever it is: "-no_gui" reads as 0.
        {{"-sf", "-no_gui"}, true, "",
         [dpi](const startup_options& o) { return o.scale_factor == dpi && !o.no_gui; }},
        {{"-sf"}, false, "Missing value to -sf option\n", nullptr},
        {{"-sf", "inf"}, false, wrong("-sf", "inf", "1.5"), nullptr},
        {{"-sf", "nan"}, false, wrong("-sf", "nan", "1.5"), nullptr},
        {{"-gl_debug"}, true, "",
         [&gl](const startup_options&) { return gl.get_debug_context() && gl.get_debug_output(); }},
        {{"-gl_debug", "-gl_no_debug"}, true, "",
         [&gl](const startup_options&) { return !gl.get_debug_context() && !gl.get_debug_output(); }},
        {{"-gl_use_debug_groups", "-gl_use_core_paths"}, true, "",
         [&gl](const startup_options&) { return gl.get_use_debug_groups() && gl.get_use_core_paths(); }},
        {{"-gl_version", "4.3"}, true, "",
         [&gl](const startup_options&) { return gl.get_major_version() == 4 && gl.get_minor_version() == 3; }},
        {{"-gl_version"}, false, missing("-gl_version", "4.6"), nullptr},
        {{"-gl_version", "4"}, false, wrong("-gl_version", "4", "4.6"), nullptr},
        {{"-gl_version", "4.-1"}, false, wrong("-gl_version", "4.-1", "4.6"), nullptr},
        {{"-gl_version", "0.0"}, false, wrong("-gl_version", "0.0", "4.6"), nullptr},
        {{"-disable_sdf"}, true, "", [&fonts](const startup_options&) { return !fonts.get_sdf(); }},
        {{"-default_font_name", "mono"}, true, "",
         [&fonts](const startup_options&) { return fonts.get_default_font_name() == "mono"; }},
        {{"-default_font_name"}, false, missing("-default_font_name", "default_font"), nullptr},
        {{"-default_font_size", "14"}, true, "",
         [&fonts](const startup_options&) { return fonts.get_default_font_size() == 14; }},
        {{"-default_font_size"}, false, missing("-default_font_size", "11"), nullptr},
        {{"-default_font_size", "big"}, false, wrong("-default_font_size", "big", "11"), nullptr},
        {{"-default_font_size", "0"}, false, wrong("-default_font_size", "0", "11"), nullptr},
        {{"-default_font_size", "99999999999"}, false, wrong("-default_font_size", "99999999999", "11"), nullptr},
        {{"-skin_dir", "dark"}, true, "",
         [](const startup_options& o) { return o.skin_dir == "dark" && o.skin_ui_scale == 4; }},
        {{"-skin_dir"}, false, missing("-skin_dir", "new_skin"), nullptr},
        {{"-skin_dir", "dark", "-skin_default"}, true, "",
         [](const startup_options& o) { return o.skin_dir.empty() && o.skin_ui_scale == 1; }},
        {{"-skin_default", "-skin_dir", "dark"}, true, "",
         [](const startup_options& o) { return o.skin_dir == "dark" && o.skin_ui_scale == 1; }},
        {{"-skin_ui_scale", "2"}, true, "", [](const startup_options& o) { return o.skin_ui_scale == 2; }},
        {{"-skin_ui_scale"}, false, missing("-skin_ui_scale", "4"), nullptr},
        {{"-skin_ui_scale", "-1"}, false, wrong("-skin_ui_scale", "-1", "4"), nullptr},
        {{"-tests"}, true, "", [](const startup_options& o) { return o.tests == "all" && o.gl_tests.empty(); }},
        {{"-tests", "primitive_types", "-gl_tests", "vao_simple"}, true, "",
         [](const startup_options& o) { return o.tests == "primitive_types" && o.gl_tests == "vao_simple"; }},
        {{"-gl_tests"}, true, "", [](const startup_options& o) { return o.gl_tests == "all"; }},
        // Values of the accepted no-effect options are consumed.
        {{"-restart_hmx", "-no_gui", "-activate_hmx", "-no_splash"}, true, "",
         [](const startup_options& o) { return !o.no_gui && o.splash_enabled; }},
        {{"-hmx_stop_exit", "-set_all_process_affinity", "-unset_all_process_affinity", "-other", "show.svd"}, true,
         "", [](const startup_options&) { return true; }},
        // An error ends parsing: nothing after it is read.
        {{"-gl_version", "x", "-no_gui"}, false, wrong("-gl_version", "x", "4.6"), nullptr},
    };
    for (const row& r : rows) {
        std::string joined;
        for (const std::string& a : r.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        reset_settings();
        const parsed p = parse(r.args);
        EXPECT_EQ(p.go_on, r.go_on);
        EXPECT_EQ(p.err, r.err);
        std::string echo;
        for (std::size_t i = 0; i < r.args.size(); ++i)
            echo += "Arg " + std::to_string(i + 1) + " = " + r.args[i] + "\n";
        EXPECT_EQ(p.out, echo);
        if (r.check) {
            EXPECT_TRUE(r.check(p.options));
        }
    }
    reset_settings();
}

TEST(startup_options, thread_affinity_takes_one_existing_core_and_refuses_the_rest)
{
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before))
        ++first;
    kesa::test::log_capture log;
    EXPECT_TRUE(parse({"-thread_affinity", std::to_string(first)}).go_on);
    cpu_set_t now;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(now), &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(first, &now));
    for (const char* core : {"64", "100", "4096"}) {
        log.clear();
        EXPECT_TRUE(parse({"-thread_affinity", core}).go_on);
        EXPECT_EQ(log.containing(std::string("Thread affinity refused: core ") + core).size(), 1u) << core;
        ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(now), &now), 0);
        EXPECT_TRUE(CPU_ISSET(first, &now));
    }
    EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(before), &before), 0);
}

TEST(startup_options, run_as_admin_carries_on_where_elevation_does_not_exist)
{
    kesa::test::log_capture log;
    const parsed p = parse({"-run_as_admin", "-no_gui"});
    EXPECT_TRUE(p.go_on);
    EXPECT_TRUE(p.options.no_gui);
    EXPECT_EQ(log.containing("not available").size() + log.containing("Already running with admin").size(), 1u);
}

} // namespace
