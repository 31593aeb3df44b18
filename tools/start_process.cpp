// start_process: the restart launcher. Starts one program from an argument
// vector (never through a shell), optionally after waiting for another
// process to end, in a given folder, and optionally waits for it.
//
//   start_process [options] [--] program [arguments...]
//     --cwd DIR        start the program in DIR
//     --wait-pid PID   first wait until process PID has ended
//     --timeout S      wait at most S seconds for --wait-pid (0: no limit);
//                      the program is started when the wait times out
//     --delay-ms MS    sleep MS milliseconds before starting
//     --wait           wait for the program and exit with its exit code
//     --detach         return at once; the rest runs in a new session
//
// Exit codes: 0 started (or the program's own code with --wait), 2 bad
// arguments, 126 the folder could not be entered, 127 the program could not
// be started.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct options {
    std::string cwd;
    long wait_pid = 0;
    long timeout_s = 0;
    long delay_ms = 0;
    bool wait = false;
    bool detach = false;
    std::vector<char*> program;
};

void usage_error(const char* what)
{
    std::fprintf(stderr, "start_process: %s\n", what);
    std::fprintf(stderr, "usage: start_process [--cwd DIR] [--wait-pid PID] [--timeout S] [--delay-ms MS] "
                         "[--wait] [--detach] [--] program [arguments...]\n");
}

bool parse_number(const char* text, long& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= 0;
}

bool parse(int argc, char** argv, options& opt)
{
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "start_process: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--wait") {
            opt.wait = true;
        } else if (a == "--detach") {
            opt.detach = true;
        } else if (a == "--cwd") {
            const char* v = value("--cwd");
            if (!v)
                return false;
            opt.cwd = v;
        } else if (a == "--wait-pid" || a == "--timeout" || a == "--delay-ms") {
            const char* v = value(a.c_str());
            long n = 0;
            if (!v || !parse_number(v, n)) {
                usage_error(("bad value for " + a).c_str());
                return false;
            }
            (a == "--wait-pid" ? opt.wait_pid : a == "--timeout" ? opt.timeout_s : opt.delay_ms) = n;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            usage_error(("unknown option " + a).c_str());
            return false;
        } else {
            break;
        }
    }
    for (; i < argc; ++i)
        opt.program.push_back(argv[i]);
    if (opt.program.empty()) {
        usage_error("no program given");
        return false;
    }
    opt.program.push_back(nullptr);
    return true;
}

// A process that has exited but not been reaped by its parent counts as ended.
bool process_running(long pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

void wait_for_process(long pid, long timeout_s)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(timeout_s);
    while (process_running(pid)) {
        if (timeout_s > 0 && clock::now() >= deadline) {
            std::fprintf(stderr, "start_process: process %ld still running after %ld s, starting anyway\n", pid,
                         timeout_s);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int run(const options& opt)
{
    if (opt.wait_pid > 0)
        wait_for_process(opt.wait_pid, opt.timeout_s);
    if (opt.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(opt.delay_ms));
    if (!opt.cwd.empty() && ::chdir(opt.cwd.c_str()) != 0) {
        std::fprintf(stderr, "start_process: cannot enter '%s': %s\n", opt.cwd.c_str(), std::strerror(errno));
        return 126;
    }
    // Descriptors the caller leaked without close-on-exec stay here.
    ::closefrom(3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int rc = ::posix_spawnp(&child, opt.program[0], nullptr, &attr, opt.program.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "start_process: cannot start '%s': %s\n", opt.program[0], std::strerror(rc));
        return 127;
    }
    if (!opt.wait)
        return 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main(int argc, char** argv)
{
    options opt;
    if (!parse(argc, argv, opt))
        return 2;
    if (opt.detach) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("start_process: fork");
            return 127;
        }
        if (pid > 0)
            return 0;
        ::setsid();
    }
    return run(opt);
}
