// The command line of the server: the start-up switches it records and the
// process-wide settings it applies at once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kesa {

/// What the later start-up steps take from the command line.
struct startup_options {
    bool splash_enabled = true;
    bool hide_taskbar = true;
    bool disable_aero = true;
    bool no_gui = false;
    bool check_single_instance = true;
    bool single_instance_message = true;
    bool apply_driver_defaults = true;
    std::string skin_dir;
    std::int32_t skin_ui_scale = 4;
    float scale_factor = 0.0f;
    std::uint32_t subnet = 0;
    std::string tests;
    std::string gl_tests;
};

/// Echoes each argument after the program name ("Arg i = text" on `out` and
/// in the log), then applies it. False when the program must end now
/// ("-help", "-quit", a missing or unusable value, whose lines go to `err`).
bool parse_command_line(const std::vector<std::string>& args, startup_options& options, std::ostream& out,
                        std::ostream& err);

/// The "-help" text, without its final line end.
std::string usage_text();

/// The main thread's affinity to the single core `core`; false, with a log
/// line, for a core the machine does not have (or past 63).
bool set_main_thread_core(std::int64_t core);

} // namespace kesa
