// Launches through start_process with posix_spawn. The launcher does the
// waiting (for a process to end, for the program to finish), so a launch
// never depends on a shell's parsing of paths or arguments.
#include "kesa/system/process_launch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kesa/log_stream.h"
#include "kesa/system/path.h"
#include "kesa/system/process_info.h"
#include "kesa/system/quit.h"
#include "kesa/win32/error_text.h"

extern char** environ;

namespace kesa::system {

namespace {

// Starts argv[0] (a path, not searched in PATH) with default signal handling
// and an empty signal mask whatever this thread blocks; -1 on failure.
pid_t spawn(const std::vector<std::string>& argv)
{
    std::vector<char*> v;
    v.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, v[0], nullptr, &attr, v.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        log_error("") << "Unable to start '" << argv[0] << "' : " << win32::get_error_text(static_cast<std::uint32_t>(rc));
        return -1;
    }
    return pid;
}

// The launcher's exit code; -1 when it could not be started or waited for.
std::int32_t execute(const std::vector<std::string>& argv)
{
    const pid_t pid = spawn(argv);
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool is_plain_word(const std::string& s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && !std::strchr("_./:=+-,@%", c))
            return false;
    return true;
}

} // namespace

std::string describe_command(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) {
        if (!text.empty())
            text += ' ';
        if (is_plain_word(a)) {
            text += a;
            continue;
        }
        text += '\'';
        for (char c : a)
            text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

std::string get_module_file_name()
{
    static const std::string path = [] {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : p.string();
    }();
    return path;
}

std::vector<std::string> get_command_line_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

std::string get_launcher_path()
{
    const std::string folder = get_module_folder();
    const std::string beside = join_path(folder, "start_process", "");
    for (const std::string& candidate : {beside, join_path(join_path(folder, "..", ""), "tools/start_process", "")}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return beside;
}

bool process_launch::run() const
{
    if (args.empty())
        return false;
    if (run_as_admin && !is_process_elevated()) {
        log_warning("") << "Starting a program elevated is not available here: '" << args[0]
                        << "' starts with the rights of this process.";
    }
    const std::string folder =
        working_directory.empty() ? std::filesystem::current_path().string() : working_directory;

    std::vector<std::string> command{get_launcher_path(), "--cwd", folder};
    if (wait_process_id != 0) {
        command.insert(command.end(), {"--wait-pid", std::to_string(wait_process_id)});
        if (wait_timeout_s != 0)
            command.insert(command.end(), {"--timeout", std::to_string(wait_timeout_s)});
    }
    if (on_finished)
        command.push_back("--wait");
    else if (minimized)
        command.push_back("--detach");
    command.push_back("--");
    command.insert(command.end(), args.begin(), args.end());

    if (minimized && on_finished) {
        log_info("") << "Running command in a background thread:";
        log_info("") << "> " << describe_command(command);
        std::thread([command, callback = on_finished] { callback(execute(command)); }).detach();
        return true;
    }
    log_info("") << "Running command:";
    log_info("") << "> " << describe_command(command);
    const std::int32_t result = execute(command);
    if (on_finished)
        on_finished(result);
    return result == 0;
}

void relaunch_process(bool run_as_admin)
{
    process_launch request;
    request.args.push_back(get_module_file_name());
    for (std::string& a : get_command_line_arguments())
        request.args.push_back(std::move(a));
    request.minimized = true;
    request.run_as_admin = run_as_admin;
    request.wait_process_id = static_cast<std::int32_t>(::getpid());
    request.wait_timeout_s = 10;
    if (!request.run())
        return;
    log_info("") << "Quitting current process to relaunch.";
    quit_application(0, false);
}

void restart_through_launcher(const std::string& launcher_path)
{
    std::vector<std::string> command{launcher_path.empty() ? std::string("./start_process") : launcher_path,
                                     "--detach", "--delay-ms", "4000", "--wait-pid", std::to_string(::getpid()),
                                     "--timeout", "10", "--", get_module_file_name()};
    for (std::string& a : get_command_line_arguments())
        command.push_back(std::move(a));
    log_info("") << "Running command:";
    log_info("") << "> " << describe_command(command);
    execute(command);
    quit_application(0, false);
}

} // namespace kesa::system
