#include "app/startup_options.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <thread>

#include "app/exception_policy.h"
#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gl_options.h"
#include "kesa/io/light_sensor_support.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"
#include "kesa/system/directory_operations.h"
#include "kesa/input_device/camera_library.h"

namespace kesa {

namespace {

/// A whole decimal integer, nothing else around it.
bool read_int(const std::string& text, std::int64_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    value = v;
    return true;
}

/// An optional integer option's value, or `fallback` when the text is not a whole number.
std::int64_t read_int_or(const std::string& text, std::int64_t fallback)
{
    std::int64_t v = 0;
    return read_int(text, v) ? v : fallback;
}

void print_lines(std::ostream& err, std::initializer_list<std::string> lines)
{
    for (const std::string& line : lines)
        err << line << std::endl;
}

/// A positive 32-bit integer value of `option`, or the error lines.
bool read_positive(const std::string& option, const std::string& text, const std::string& example,
                   std::int32_t& out, std::ostream& err)
{
    std::int64_t v = 0;
    if (!read_int(text, v) || v <= 0 || v > INT32_MAX) {
        print_lines(err, {"Wrong format for " + option + " option: " + text,
                          "Expecting something like '" + option + " " + example + "'."});
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

bool missing(std::ostream& err, const std::string& option, const std::string& example)
{
    print_lines(err, {option + " is missing an argument.", "Expecting something like '" + option + " " + example + "'."});
    return false;
}

std::uint32_t pack_subnet(const std::string& text)
{
    if (!string_utils::is_ip_address(text))
        return 0;
    std::uint32_t value = 0;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        value = (value << 8) + static_cast<std::uint32_t>(std::stoul(text.substr(start, dot - start)));
        start = dot + 1;
    }
    return value;
}

} // namespace

std::string usage_text()
{
    const std::string name = build::product_name;
    return name + " optional arguments usage : \n" +
           "-no_splash \t\t disable splash screen \n"
           "-keep_taskbar \t\t do not hide taskbar upon startup \n"
           "-keep_aero \t\t do not disable Win7 Aero upon startup \n"
           "-no_gui \t\t start with user interface hidden \n"
           "-si_no_check \t\t disable checking of single instance (more than one " +
           name + " process) \n" + "-si_silent \t\t do not display error message if another instance of " + name +
           " is running \n" +
           "-max_exception [int] \t maximum number of unhandled errors allowed before quitting \n"
           "-thread_affinity [int] \t sets Main Thread affinity to a specific core (dangerous) \n"
           "-subnet [x.x.x.x] \t sets the network interface that matches the subnet to use for core communications \n"
           "-no_camera_library \t disables NP camera library \n"
           "-sf [float] \t specifies the scaling factor override to use\n"
           "-quit \t terminate execution immediately (for scripting)\n"
           "-help \t\t\t show this help and exit\n";
}

bool set_main_thread_core(std::int64_t core)
{
    const long cores = ::sysconf(_SC_NPROCESSORS_CONF);
    // A mask has 64 bits, and a core past the machine's would leave the
    // thread with no processor to run on.
    if (core < 0 || core >= 64 || core >= cores || core >= CPU_SETSIZE) {
        log_error() << "Thread affinity refused: core " << core << " does not exist on this machine (" << cores
                    << " cores).";
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<int>(core), &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) != 0) {
        log_error() << "Thread affinity refused: core " << core << " is not available to this process.";
        return false;
    }
    return true;
}

bool parse_command_line(const std::vector<std::string>& args, startup_options& o, std::ostream& out,
                        std::ostream& err)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string line = "Arg " + std::to_string(i) + " = " + args[i];
        out << line << std::endl;
        log_info() << line;
    }
    std::size_t i = 1;
    auto has_next = [&] { return i + 1 < args.size(); };
    auto next = [&]() -> const std::string& { return args[++i]; };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-no_splash") {
            o.splash_enabled = false;
        } else if (a == "-keep_taskbar") {
            o.hide_taskbar = false;
        } else if (a == "-keep_aero") {
            o.disable_aero = false;
        } else if (a == "-no_gui") {
            o.no_gui = true;
        } else if (a == "-si_no_check") {
            o.check_single_instance = false;
        } else if (a == "-si_silent") {
            o.single_instance_message = false;
        } else if (a == "-max_exception") {
            if (has_next()) {
                const std::int64_t v = read_int_or(next(), -1);
                if (v >= 0)
                    set_max_exceptions(static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX)));
            }
        } else if (a == "-debug_exceptions") {
            set_debug_exceptions(true);
        } else if (a == "-thread_affinity") {
            if (has_next()) {
                const std::int64_t v = read_int_or(next(), -1);
                if (v >= 0)
                    set_main_thread_core(v);
            }
        } else if (a == "-set_all_process_affinity" || a == "-unset_all_process_affinity" || a == "-hmx_stop_exit") {
        } else if (a == "-no_camera_library") {
            input_device::set_camera_library_enabled(false);
        } else if (a == "-disable_yocto") {
            io::set_yocto_enabled(false, true);
        } else if (a == "-enable_yocto") {
            io::set_yocto_enabled(true, true);
        } else if (a == "-subnet") {
            if (has_next())
                o.subnet = pack_subnet(next());
        } else if (a == "-sf") {
            if (!has_next()) {
                print_lines(err, {"Missing value to -sf option"});
                return false;
            }
            const std::string& text = next();
            const double v = std::atof(text.c_str());
            if (!std::isfinite(v) || std::fabs(v) > 1e6) {
                print_lines(err, {"Wrong format for -sf option: " + text, "Expecting something like '-sf 1.5'."});
                return false;
            }
            o.scale_factor = v == 0.0 ? system::get_dpi_scale() : static_cast<float>(v);
        } else if (a == "-skip_apply_defaults") {
            o.apply_driver_defaults = false;
        } else if (a == "-gl_debug" || a == "-gl_no_debug") {
            const bool on = a == "-gl_debug";
            gl::get_gl_options().set_debug_context(on);
            gl::get_gl_options().set_debug_output(on);
        } else if (a == "-gl_use_debug_groups") {
            gl::get_gl_options().set_use_debug_groups(true);
        } else if (a == "-gl_version") {
            if (!has_next())
                return missing(err, "-gl_version", "4.6");
            const std::string& text = next();
            int major = 0;
            int minor = 0;
            // A version that no context can be asked for is as wrong as one
            // that does not read.
            if (std::sscanf(text.c_str(), "%d.%d", &major, &minor) != 2 || major < 1 || minor < 0) {
                print_lines(err, {"Wrong format for -gl_version option: " + text,
                                  "Expecting something like '-gl_version 4.6'."});
                return false;
            }
            gl::get_gl_options().set_version(major, minor);
        } else if (a == "-gl_use_core_paths") {
            gl::get_gl_options().set_use_core_paths(true);
        } else if (a == "-disable_sdf") {
            font_manager::instance().set_sdf(false);
        } else if (a == "-default_font_name") {
            if (!has_next())
                return missing(err, "-default_font_name", "default_font");
            font_manager::instance().set_default_font_name(next());
        } else if (a == "-default_font_size") {
            if (!has_next())
                return missing(err, "-default_font_size", "11");
            std::int32_t size = 0;
            if (!read_positive("-default_font_size", next(), "11", size, err))
                return false;
            font_manager::instance().set_default_font_size(size);
        } else if (a == "-skin_dir") {
            if (!has_next())
                return missing(err, "-skin_dir", "new_skin");
            o.skin_dir = next();
        } else if (a == "-skin_ui_scale") {
            if (!has_next())
                return missing(err, "-skin_ui_scale", "4");
            if (!read_positive("-skin_ui_scale", next(), "4", o.skin_ui_scale, err))
                return false;
        } else if (a == "-skin_default") {
            o.skin_dir.clear();
            o.skin_ui_scale = 1;
        } else if (a == "-debugger") {
            // No debugger prompt on this platform: the console tells where we are.
            out << "Waiting for debugger" << std::endl;
        } else if (a == "-tests") {
            o.tests = has_next() ? next() : std::string("all");
        } else if (a == "-gl_tests") {
            o.gl_tests = has_next() ? next() : std::string("all");
        } else if (a == "-quit") {
            log_manager::instance().stop();
            return false;
        } else if (a == "-restart_hmx" || a == "-activate_hmx") {
            if (has_next())
                next();
        } else if (a == "-run_as_admin") {
            if (::geteuid() == 0)
                log_info() << "Already running with admin privileges; nothing to do.";
            else
                // Relaunching could never gain the rights here, and every
                // relaunch would ask again: carry on as we are.
                log_warning() << "Administrative privileges are not available on this platform; carrying on.";
        } else if (a == "-help") {
            out << usage_text() << std::endl;
            log_manager::instance().stop();
            return false;
        }
    }
    return true;
}

} // namespace kesa
