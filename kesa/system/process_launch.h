// Starting programs and restarting this one: launches go through the
// restart launcher `start_process` with an argument vector, never a shell,
// so no character of a path or argument can change what is run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesa::system {

/// A request to start a program.
struct process_launch {
    /// The program (element 0) and its arguments, passed as they are.
    std::vector<std::string> args;
    /// Folder to start in; empty means this process's current directory.
    std::string working_directory;
    /// When set, the launch waits for the program and passes its exit code.
    std::function<void(std::int32_t)> on_finished;
    /// Start detached without waiting (with `on_finished`: wait on a
    /// background thread instead of the caller's).
    bool minimized = false;
    /// Start elevated when this process is not; not available here, which is
    /// logged, and the program starts with the current rights.
    bool run_as_admin = false;
    /// When not 0, the program is started only after this process has ended.
    std::int32_t wait_process_id = 0;
    /// When not 0, the longest wait in seconds for `wait_process_id`.
    std::int32_t wait_timeout_s = 0;

    /// Runs the request; true when the launcher reported success (always true
    /// in background mode, where the result goes only to `on_finished`).
    /// An unreadable current directory throws std::filesystem::filesystem_error.
    bool run() const;
};

/// Full path of the running executable, read once.
std::string get_module_file_name();

/// This process's own command-line arguments, the program name excluded.
std::vector<std::string> get_command_line_arguments();

/// Path of the `start_process` launcher: beside the executable, else in the
/// build tree's tools folder next to the executable's folder.
std::string get_launcher_path();

/// Starts this program again with the same arguments once this process has
/// ended, then ends this process at once; returns only when the launch could
/// not be started.
void relaunch_process(bool run_as_admin);

/// Starts `launcher_path` (empty: ./start_process) to run this program again
/// about four seconds later, then ends this process at once.
void restart_through_launcher(const std::string& launcher_path);

/// A readable one-line form of an argument vector for log lines.
std::string describe_command(const std::vector<std::string>& args);

} // namespace kesa::system
