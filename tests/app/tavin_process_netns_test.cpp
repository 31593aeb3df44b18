// The real server program as a process under the test's display, in the
// test's own network namespace (its fixed ports collide with nothing) and
// temporary folder (its own registry and runtime folders): it prepares its
// project, answers the Host Keeper every frame, and ends cleanly on SIGTERM
// and on the Host Keeper's quit request.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/install_paths.h"
#include "kesa/socket/host_keeper_command.h"
#include "tests/app/host_keeper_peer.h"
#include "tests/sg/vap_plugin.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

namespace {

using namespace std::chrono_literals;
using kesa::socket::host_keeper_command;

using kesa::test::host_keeper_peer;

using kesa::test::wait_child_for;

using kesa::test::read_file;

/// Every line of `text` that starts with `prefix`, with its position.
std::size_t find_line(const std::string& text, const std::string& prefix, std::size_t from = 0)
{
    for (std::size_t at = text.find(prefix, from); at != std::string::npos; at = text.find(prefix, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            return at;
    return std::string::npos;
}

/// `text` without the log's console echo ("2026/12/17 - 20:48:28 - ..."
/// lines), which the log writes whenever it runs and so can fall inside
/// another text the program prints.
std::string without_log_lines(const std::string& text)
{
    const auto is_log_line = [](const std::string& line) {
        if (line.size() < 13)
            return false;
        for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
            if (line[i] < '0' || line[i] > '9')
                return false;
        return line[4] == '/' && line[7] == '/' && line.compare(10, 3, " - ") == 0;
    };
    std::string kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!is_log_line(line))
            kept += line + '\n';
    return kept;
}

struct finished_run {
    int status = -3;
    std::string out;
    std::string err;
};

/// The expected "-help" text, as the usage lines read.
const char* const usage =
    "Tavin optional arguments usage : \n"
    "-no_splash \t\t disable splash screen \n"
    "-keep_taskbar \t\t do not hide taskbar upon startup \n"
    "-keep_aero \t\t do not disable Win7 Aero upon startup \n"
    "-no_gui \t\t start with user interface hidden \n"
    "-si_no_check \t\t disable checking of single instance (more than one Tavin process) \n"
    "-si_silent \t\t do not display error message if another instance of Tavin is running \n"
    "-max_exception [int] \t maximum number of unhandled errors allowed before quitting \n"
    "-thread_affinity [int] \t sets Main Thread affinity to a specific core (dangerous) \n"
    "-subnet [x.x.x.x] \t sets the network interface that matches the subnet to use for core communications \n"
    "-no_camera_library \t disables NP camera library \n"
    "-sf [float] \t specifies the scaling factor override to use\n"
    "-quit \t terminate execution immediately (for scripting)\n"
    "-help \t\t\t show this help and exit\n"
    "\n";

class tavin_process : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = kesa::test::make_temp_subdir("projects");
        kesa::set_projects_root("Tavin", root_);
        kesa::set_current_project("Tavin", "show");
        out_path_ = kesa::test::temp_dir() + "/tavin_out.txt";
    }

    /// Starts the server; its standard output goes to a file.
    pid_t start(const std::vector<std::string>& extra = {})
    {
        const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> args{KESA_TAVIN_PATH, "-no_splash"};
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t pid = kesa::test::spawn_child(args, -1, out);
        ::close(out);
        return pid;
    }

    /// Runs the server with `args` to its end (killed after `limit`).
    finished_run run_to_end(const std::vector<std::string>& args, std::chrono::seconds limit)
    {
        finished_run r;
        const std::string err_path = kesa::test::temp_dir() + "/tavin_err.txt";
        const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> all{KESA_TAVIN_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out);
        ::close(err);
        if (rc != 0)
            return r;
        r.status = wait_child_for(pid, limit);
        r.out = read_file(out_path_);
        r.err = read_file(err_path);
        return r;
    }

    /// Asks for the executable until the server answers (frames run).
    bool wait_for_frames(host_keeper_peer& peer, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            peer.send(host_keeper_command::get_executable);
            const std::string reply = peer.receive(250ms);
            std::uint32_t type = 0;
            std::string value;
            if (!reply.empty() && host_keeper_command::read(reply, type, value)) {
                EXPECT_EQ(type, host_keeper_command::executable);
                EXPECT_EQ(std::filesystem::canonical(value), std::filesystem::canonical(KESA_TAVIN_PATH));
                return true;
            }
        }
        return false;
    }

    void check_ended_cleanly(int status)
    {
        EXPECT_EQ(status, 0);
        const std::string out = read_file(out_path_);
        const std::size_t switching = find_line(out, "Switching to project directory: " + root_ + "/show");
        const std::size_t arg = find_line(out, "Arg 1 = -no_splash");
        EXPECT_NE(switching, std::string::npos) << out;
        EXPECT_LT(switching, arg) << out;
        // The shutdown's console lines in their order.
        std::size_t at = arg;
        for (const char* line :
             {"Singleton - light_sensor_config - initialization",
              "Singleton - color_correction_interface - release cuda resources", "~application() duration : ",
              "Singleton - color_correction_interface - destruction", "Singleton - SLAC - destruction",
              "Singleton - optitrack manager - unregister listener", "Singleton - input_device_manager - destruction",
              "Singleton - audio_analysis_interface - destruction", "Singleton - audio_device_manager - destruction",
              "Singleton - asio_driver_manager - destruction", "Singleton - artnet - destruction",
              "Singleton - midi_interface - destruction", "Singleton - matrix_switcher_device_manager - destruction",
              "Singleton - projector_device_manager - destruction", "Singleton - light_sensor_config - destruction",
              "Singleton - mappable_io_module_manager - destruction", "Releasing Automation Plugins"}) {
            at = find_line(out, line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << out;
        }
        const std::size_t done = find_line(out, "Tavin - quit - done", at);
        ASSERT_NE(done, std::string::npos) << out;
        EXPECT_EQ(out.substr(done), "Tavin - quit - done\n");

        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/show/logs"))
            log += read_file(entry.path().string());
        // The start-up phases in their order, then the end.
        std::size_t at_log = 0;
        for (const char* entry : {"Tavin 11.5.13437 is starting", "Network Initialization...",
                                  "OpenGL Initialization...", "FXs Initialization...", "Fonts & Skins Initialization...",
                                  "Plugins Initialization...", "Loading Project...",
                                  "Reset P2P initiated. Canceling all import tasks.",
                                  "Tavin 11.5.13437 is shutting down"}) {
            at_log = log.find(entry, at_log);
            ASSERT_NE(at_log, std::string::npos) << entry;
        }
        // The temporary folder goes at exit; the rest of the project stays.
        EXPECT_FALSE(std::filesystem::exists(root_ + "/show/tmp"));
    }

    std::string root_;
    std::string out_path_;
};

TEST_F(tavin_process, prepares_its_project_runs_frames_and_ends_on_sigterm)
{
    host_keeper_peer peer;
    ASSERT_TRUE(peer.bound());
    // A project plug-in and light sensors on: both come up at start-up.
    std::filesystem::create_directories(root_ + "/show/plugins");
    const bool with_plugin = kesa::test::build_vap_plugin(root_ + "/show/plugins/tracker.vap", "tracker");
    const pid_t pid = start({"-enable_yocto"});
    ASSERT_GT(pid, 0);
    const bool frames = wait_for_frames(peer, 90s);
    for (const char* sub : {"config", "content", "logs", "models", "plugins", "slac", "data", "monitoring"})
        EXPECT_TRUE(std::filesystem::is_directory(root_ + "/show/" + sub)) << sub;
    ::kill(pid, SIGTERM);
    const int status = wait_child_for(pid, 60s);
    ASSERT_TRUE(frames);
    check_ended_cleanly(status);
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/show/logs"))
        log += read_file(entry.path().string());
    EXPECT_NE(log.find("Light sensor support enabled"), std::string::npos);
    if (with_plugin) {
        EXPECT_NE(log.find("Automation plugin loaded: tracker"), std::string::npos);
    }
}

TEST_F(tavin_process, ends_on_the_host_keeper_quit_request)
{
    host_keeper_peer peer;
    ASSERT_TRUE(peer.bound());
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    if (!wait_for_frames(peer, 90s)) {
        kesa::test::kill_child(pid);
        FAIL() << "no answer from the server";
    }
    peer.send(host_keeper_command::quit);
    check_ended_cleanly(wait_child_for(pid, 60s));
}

} // namespace

namespace {

TEST_F(tavin_process, early_ends_of_the_start_up)
{
    const std::string project = root_ + "/show";
    const std::string switching = "Switching to project directory: " + project + "\n";

    // "-help": the usage text, byte for byte, after the echo of the
    // arguments; the log's console echo, which may fall anywhere between
    // or inside them, is left out.
    finished_run r = run_to_end({"-help", "-quit"}, 60s);
    EXPECT_EQ(r.status, 0);
    const std::string printed = without_log_lines(r.out);
    const std::size_t echo = find_line(printed, "Arg 2 = -quit\n");
    const std::size_t help = printed.find(usage);
    EXPECT_NE(find_line(r.out, switching), std::string::npos) << r.out;
    EXPECT_NE(echo, std::string::npos) << r.out;
    EXPECT_NE(help, std::string::npos) << r.out;
    EXPECT_LT(echo, help);
    EXPECT_EQ(r.out.find("Singleton - "), std::string::npos);

    // "-quit" first: nothing starts and "-help" is not read.
    r = run_to_end({"-quit", "-help"}, 60s);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(find_line(r.out, "Arg 2 = -help\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Tavin optional arguments usage"), std::string::npos);
    EXPECT_EQ(r.out.find("Singleton - "), std::string::npos);

    // A missing value: its lines on standard error, exit code 0, no window.
    r = run_to_end({"-gl_version"}, 60s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "-gl_version is missing an argument.\nExpecting something like '-gl_version 4.6'.\n");
    EXPECT_EQ(r.out.find("Singleton - "), std::string::npos);

    // Another instance holds the single-instance lock: the message (unless
    // "-si_silent"), and an end with exit code 0.
    const std::string lock = kesa::test::temp_dir() + "/{3029B792-E3A6-406F-81AC-DE37C562CEC0}.lock";
    const pid_t holder = kesa::test::spawn_child({"flock", lock, "sleep", "60"});
    ASSERT_GT(holder, 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(lock); ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    r = run_to_end({}, 60s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Another instance of Tavin is already running, please close/kill it first.\n");
    EXPECT_EQ(r.out.find("Singleton - "), std::string::npos);
    r = run_to_end({"-si_silent"}, 60s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    kesa::test::kill_child(holder);

    // A skin folder that does not exist: exit code 9 and the two lines.
    r = run_to_end({"-si_no_check", "-skin_dir", "no_such_skin"}, 60s);
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.out.find("\nSkin directory not found: no_such_skin\nTried: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/no_such_skin\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Singleton - "), std::string::npos);
}

} // namespace

namespace {

TEST_F(tavin_process, self_tests_run_after_the_opengl_phase_and_all_pass)
{
    const finished_run r = run_to_end({"-gl_tests", "all", "-tests"}, 120s);
    EXPECT_EQ(r.status, 0);
    // Title and result lines in order (the log's console echo may stand
    // between them).
    std::size_t at = 0;
    for (const char* line : {"FBO simple\n", ">>> 12 / 12 tests passed <<<\n", "Query simple\n",
                             ">>> 12 / 12 tests passed <<<\n", "VAO simple\n", ">>> 12 / 12 tests passed <<<\n",
                             "Primitive types\n", ">>> 55 / 55 tests passed <<<\n", "~application() duration : "}) {
        at = find_line(r.out, line, at);
        ASSERT_NE(at, std::string::npos) << line << r.out;
    }
    EXPECT_NE(r.out.find("Tavin - quit - done\n"), std::string::npos);
}

} // namespace
