// The real server program on a virtual display of the test's own, wider
// than the test's display: the splash window comes before the output
// windows and is gone when start-up ends, the output window stands where
// the display layout puts it, and a screen capture shows the watermark in
// the canvas's bottom-right corner.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "kesa/install_paths.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd)
{
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

using kesa::test::wait_child_for;

/// A command's standard output; the command line is made of fixed words,
/// the display's name and the test's own paths.
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        ::pclose(f);
    }
    return out;
}

int field(const std::string& text, const std::string& name)
{
    const auto at = text.find(name);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size());
}

/// One virtual screen of its own, 7680 x 1080 (four frames of 1920).
class own_display {
public:
    own_display()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // The write end stays open in the child for -displayfd.
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "7680x1080x24", "-nolisten", "tcp"},
                     env, -1);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 200) > 0) {
                char c[16];
                const ssize_t n = ::read(fds[0], c, sizeof c);
                if (n <= 0)
                    break;
                number.append(c, static_cast<std::size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos)
            name_ = ":" + number.substr(0, number.find('\n'));
    }
    ~own_display()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait_child_for(pid_, 10s);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(tavin_display, splash_then_output_window_where_the_layout_says_with_the_watermark)
{
    own_display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string root = kesa::test::make_temp_subdir("display_projects");
    kesa::set_projects_root("Tavin", root);
    kesa::set_current_project("Tavin", "show");

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + display.name());
    const std::string out_path = kesa::test::temp_dir() + "/tavin_display_out.txt";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The loopback subnet: the server's cluster link and show clock sync
    // stay off the machine's real adapters.
    const pid_t pid = spawn({KESA_TAVIN_PATH, "-si_no_check", "-subnet", "127.0.0.0"}, env, out);
    ::close(out);
    ASSERT_GT(pid, 0);

    const std::string tree = "xwininfo -display " + display.name() + " -root -tree 2>/dev/null";
    bool splash_before_output = false, output_seen = false, splash_gone = false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string t = output_of(tree);
        const bool splash = t.find("\"Ostrel_SplashScreen\"") != std::string::npos;
        const bool output = t.find("\"Tavin\"") != std::string::npos;
        if (splash && !output)
            splash_before_output = true;
        if (output)
            output_seen = true;
        if (output && !splash) {
            splash_gone = true;
            break;
        }
        std::this_thread::sleep_for(30ms);
    }
    // Frames run and the fade-in reaches full level.
    std::this_thread::sleep_for(3s);
    const std::string info = output_of("xwininfo -display " + display.name() + " -name Tavin 2>/dev/null");
    const std::string capture_path = kesa::test::temp_dir() + "/screen.xwd";
    output_of("xwd -display " + display.name() + " -root -silent -out " + capture_path + " 2>/dev/null");
    ::kill(pid, SIGTERM);
    const int status = wait_child_for(pid, 60s);

    EXPECT_TRUE(splash_before_output);
    EXPECT_TRUE(output_seen);
    EXPECT_TRUE(splash_gone);
    // One display of 7680 x 1080 is four frames: window 0 covers it, the
    // canvas is its first frame.
    EXPECT_EQ(field(info, "Absolute upper-left X:"), 0) << info;
    EXPECT_EQ(field(info, "Absolute upper-left Y:"), 0) << info;
    EXPECT_EQ(field(info, "Width:"), 7680) << info;
    EXPECT_EQ(field(info, "Height:"), 1080) << info;
    EXPECT_EQ(status, 0);

    // The watermark (192 x 48, white inside a grey frame, at half alpha)
    // in the canvas's bottom-right corner, 1920 wide.
    std::ifstream in(capture_path, std::ios::binary);
    std::vector<unsigned char> xwd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(xwd.size(), 100u);
    auto u32 = [&](std::size_t i) {
        return (std::uint32_t(xwd[i * 4]) << 24) | (std::uint32_t(xwd[i * 4 + 1]) << 16) |
               (std::uint32_t(xwd[i * 4 + 2]) << 8) | std::uint32_t(xwd[i * 4 + 3]);
    };
    const std::uint32_t header = u32(0), width = u32(4), height = u32(5), byte_order = u32(7), bpp = u32(11),
                        line = u32(12), colours = u32(19);
    ASSERT_EQ(bpp, 32u);
    ASSERT_EQ(width, 7680u);
    const std::size_t data = header + colours * 12;
    auto pixel = [&](int x, int y) {
        const std::size_t at = data + static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * 4;
        std::uint32_t v = byte_order == 0 ? (xwd[at] | xwd[at + 1] << 8 | xwd[at + 2] << 16 | std::uint32_t(xwd[at + 3]) << 24)
                                          : (std::uint32_t(xwd[at]) << 24 | xwd[at + 1] << 16 | xwd[at + 2] << 8 | xwd[at + 3]);
        return std::array<int, 3>{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
    };
    ASSERT_GE(height, 1080u);
    const auto inside = pixel(1920 - 96, 1080 - 24);
    const auto frame = pixel(1920 - 2, 1080 - 24);
    const auto beside = pixel(1920 - 200, 1080 - 24);
    // At half alpha over the black canvas: 127 inside and 80 on the frame,
    // both dimmed alike where the interface dims what lies under it.
    EXPECT_GT(inside[0], 60);
    EXPECT_LE(inside[0], 128);
    EXPECT_EQ(inside[0], inside[1]);
    EXPECT_NEAR(inside[0] * 160.0 / 255.0, frame[0], 3.0);
    EXPECT_LT(beside[0], inside[0] - 40);
}

} // namespace
