// The server program's start-up, idle frame and shutdown: time from exec to
// the end of start-up and to the first frame (as a ratio to a bare program
// that only opens one GL window on the same display), the cost of one idle
// frame as a share of a 60 Hz frame, the time from SIGTERM to exit, and the
// exit save's share of that time with a 100 MB project.
// The program runs itself inside a private network namespace, so the
// server's fixed ports and multicast groups touch no real network.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/application.h"
#include "bench/bench_support.h"
#include "kesa/gl/gl_window.h"
#include "kesa/install_paths.h"
#include "kesa/socket/host_keeper_command.h"
#include "kesa/system/path.h"
#include "tests/app/big_project.h"
#include "tests/app/host_keeper_peer.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Before main: the bare-window run of this program, or the move into a
// private network namespace.
const bool started_as_helper = [] {
    if (std::getenv("KESA_BENCH_BARE_WINDOW")) {
        kesa::gl::gl_window window("bare", 0, 0, 256, 256, kesa::gl::ws_popup, false);
        window.init_gl(false, kesa::gl::rgba8, true);
        std::_Exit(window.is_valid() ? 0 : 1);
    }
    if (!std::getenv("KESA_BENCH_IN_NETNS")) {
        ::setenv("KESA_BENCH_IN_NETNS", "1", 1);
        const std::string self = kesa::system::join_path(kesa::system::get_module_folder(), "bench_app_startup", "");
        std::vector<std::string> args{"unshare", "-rn", "sh", "-c",
                                      "ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo src "
                                      "127.0.0.1 && exec \"$0\" \"$@\"",
                                      self};
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::string arg;
        bool first = true;
        while (std::getline(cmdline, arg, '\0')) {
            if (!first)
                args.push_back(arg);
            first = false;
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("unshare", argv.data());
    }
    return false;
}();

std::string tavin_path()
{
    return kesa::system::join_path(kesa::system::get_module_folder(), "../app/tavin", "");
}

pid_t spawn(const std::vector<std::string>& args, int stdout_fd)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : null_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(null_fd);
    return rc == 0 ? pid : -1;
}

/// Waits at most `limit`, then kills; the exit code or -1.
int wait_for(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = clock_type::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (clock_type::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

double g_bare_ms = 0.0;

void BM_bare_gl_window_program(benchmark::State& state)
{
    ::setenv("KESA_BENCH_BARE_WINDOW", "1", 1);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        const pid_t pid = spawn({kesa::system::join_path(kesa::system::get_module_folder(), "bench_app_startup", "")}, -1);
        if (pid <= 0 || wait_for(pid, std::chrono::seconds(60)) != 0) {
            state.SkipWithError("the bare window program failed");
            break;
        }
        const double ms = ms_since(start);
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    ::unsetenv("KESA_BENCH_BARE_WINDOW");
    g_bare_ms = state.iterations() ? total / static_cast<double>(state.iterations()) : 0.0;
    state.counters["exec_to_exit_ms"] = g_bare_ms;
}
BENCHMARK(BM_bare_gl_window_program)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// Asks every 2 ms until the first answer (a frame ran), at most `limit`.
bool wait_for_answer(kesa::test::host_keeper_peer& peer, std::chrono::seconds limit)
{
    const auto deadline = clock_type::now() + limit;
    while (clock_type::now() < deadline) {
        peer.send(kesa::socket::host_keeper_command::get_executable);
        if (!peer.receive(std::chrono::milliseconds(2)).empty())
            return true;
    }
    return false;
}

/// Reads the child's standard output until `line` starts a line.
bool wait_for_line(int fd, const std::string& line, std::chrono::seconds limit)
{
    std::string buffer;
    const auto deadline = clock_type::now() + limit;
    while (clock_type::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.find("\n" + line) != std::string::npos)
            return true;
    }
    return false;
}

/// A folder of its own for the server's registry, runtime files and
/// projects, with `project` as the current project; removed when done.
class server_folder {
public:
    explicit server_folder(const std::string& project)
        : base_("/tmp/kesa_bench_" + project + "_" + std::to_string(::getpid())), project_(project)
    {
        ::setenv("KESA_REGISTRY_DIR", (base_ + "/registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
        std::filesystem::create_directories(config());
        kesa::set_projects_root("Tavin", base_ + "/projects");
        kesa::set_current_project("Tavin", project_);
    }
    ~server_folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    std::string config() const { return base_ + "/projects/" + project_ + "/config"; }

private:
    std::string base_;
    std::string project_;
};

/// Starts the server with its standard output on a pipe whose reading end
/// goes to `out` (-1 when no pipe could be made).
pid_t spawn_server(int& out)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = spawn({tavin_path(), "-no_splash"}, fds[1]);
    ::close(fds[1]);
    out = fds[0];
    return pid;
}

struct shutdown_result {
    int status = -1;
    double ms = 0.0;
    /// What the server printed after SIGTERM.
    std::string console;
};

/// Sends SIGTERM and waits for the end, keeping the child's output pipe
/// `fd` drained (and closing it).
shutdown_result terminate(pid_t pid, int fd, std::chrono::seconds limit)
{
    shutdown_result r;
    const auto quit = clock_type::now();
    if (pid > 0)
        ::kill(pid, SIGTERM);
    std::thread drain([fd, &r] {
        char chunk[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, chunk, sizeof(chunk))) > 0)
            r.console.append(chunk, static_cast<std::size_t>(n));
    });
    r.status = pid > 0 ? wait_for(pid, limit) : -1;
    r.ms = ms_since(quit);
    drain.join();
    ::close(fd);
    return r;
}

void BM_tavin_start_frame_and_shutdown(benchmark::State& state)
{
    server_folder folder("tavin");
    double startup = 0.0;
    double first_frame = 0.0;
    double shutdown = 0.0;
    kesa::test::host_keeper_peer probe;
    for (auto _ : state) {
        const auto start = clock_type::now();
        int out = -1;
        const pid_t pid = spawn_server(out);
        if (out < 0)
            break;
        // Printed by the last start-up step, just before the main loop.
        const bool started = pid > 0 && wait_for_line(out, "Singleton - light_sensor_config - initialization",
                                                      std::chrono::seconds(60));
        const double startup_ms = ms_since(start);
        const bool framed = started && wait_for_answer(probe, std::chrono::seconds(30));
        const double frame_ms = ms_since(start);
        const shutdown_result end = terminate(pid, out, std::chrono::seconds(60));
        if (!framed || end.status != 0) {
            state.SkipWithError("the server did not start, run or end cleanly");
            break;
        }
        startup += startup_ms;
        first_frame += frame_ms;
        shutdown += end.ms;
        state.SetIterationTime(frame_ms / 1000.0);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["exec_to_startup_end_ms"] = startup / n;
    state.counters["exec_to_first_frame_ms"] = first_frame / n;
    state.counters["shutdown_ms"] = shutdown / n;
    if (g_bare_ms > 0.0) {
        state.counters["startup_vs_bare_window"] = startup / n / g_bare_ms;
        state.counters["first_frame_vs_bare_window"] = first_frame / n / g_bare_ms;
    }
}
BENCHMARK(BM_tavin_start_frame_and_shutdown)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// The first number after the last `label` in `text`, or -1.
double number_after(const std::string& text, const std::string& label)
{
    const std::size_t at = text.rfind(label);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}

// The exit save of a large project against the whole shutdown: from SIGTERM
// to the process's end, and the save's own duration as the server reports it.
void BM_exit_save_share_of_shutdown(benchmark::State& state)
{
    server_folder folder("big");
    std::string demo;
    {
        std::ifstream in(std::string(KESA_SOURCE_DIR) + "/assets/demo/default_save.svd", std::ios::binary);
        demo.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string project = kesa::test::big_project(demo, static_cast<std::size_t>(state.range(0)));
    std::ofstream(folder.config() + "/default_save.svd", std::ios::binary) << project;
    double shutdown = 0.0;
    double model_save = 0.0;
    double document = 0.0;
    kesa::test::host_keeper_peer probe;
    for (auto _ : state) {
        int out = -1;
        const pid_t pid = spawn_server(out);
        if (out < 0)
            break;
        // The console is read only after SIGTERM: start-up prints little.
        const bool framed = pid > 0 && wait_for_answer(probe, std::chrono::seconds(120));
        const shutdown_result end = terminate(pid, out, std::chrono::seconds(120));
        const double save_ms = number_after(end.console, "sivrel_model::save duration : ");
        if (!framed || end.status != 0 || save_ms < 0.0) {
            state.SkipWithError("the server did not start, run, save or end cleanly");
            break;
        }
        shutdown += end.ms;
        model_save += save_ms;
        document += std::max(0.0, number_after(end.console, "Sivrel::save duration : "));
        state.SetIterationTime(end.ms / 1000.0);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["project_MB"] = static_cast<double>(project.size()) / 1e6;
    state.counters["shutdown_ms"] = shutdown / n;
    state.counters["exit_save_ms"] = model_save / n;
    state.counters["document_text_ms"] = document / n;
    state.counters["exit_save_share"] = shutdown > 0.0 ? model_save / shutdown : 0.0;
}
BENCHMARK(BM_exit_save_share_of_shutdown)->Arg(100)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_idle_frame(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    auto app = std::make_unique<kesa::application>();
    if (!app->get_shared_gl_context()) {
        state.SkipWithError("no GL context");
        return;
    }
    const auto start = clock_type::now();
    for (auto _ : state)
        app->update();
    const double frame_ms = ms_since(start) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["percent_of_16.7ms_frame"] = frame_ms / 16.7 * 100.0;
    app.reset();
}
BENCHMARK(BM_idle_frame)->Unit(benchmark::kMicrosecond);

} // namespace
