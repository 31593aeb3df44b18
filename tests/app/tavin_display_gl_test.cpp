// The real server program on a virtual display of the test's own, wider
// than the test's display: the splash window comes before the output
// windows and is gone when start-up ends, the output window stands where
// the display layout puts it, and a screen capture shows the watermark in
// the canvas's bottom-right corner. On the demo project, set up as
// `make run` sets it up, the capture shows the show's picture.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/data.h"
#include "app/project_file.h"
#include "kesa/install_paths.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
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

/// One virtual screen of its own, 7680 x 1080 (four frames of 1920) unless
/// told otherwise.
class own_display {
public:
    explicit own_display(const std::string& screen = "7680x1080x24")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // The write end stays open in the child for -displayfd.
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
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

/// A whole-screen capture of `display` (xwd, 32 bits a pixel).
class screen_capture {
public:
    explicit screen_capture(const std::string& display)
    {
        const std::string path = kesa::test::temp_dir() + "/screen.xwd";
        std::filesystem::remove(path);
        output_of("xwd -display " + display + " -root -silent -out " + path + " 2>/dev/null");
        std::ifstream in(path, std::ios::binary);
        xwd_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (xwd_.size() < 100)
            return;
        const std::uint32_t header = u32(0), colours = u32(19);
        width_ = u32(4);
        height_ = u32(5);
        byte_order_ = u32(7);
        bits_ = u32(11);
        line_ = u32(12);
        data_ = header + colours * 12;
        if (bits_ != 32 || data_ + std::size_t(line_) * height_ > xwd_.size())
            width_ = height_ = 0;
    }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t bits() const { return bits_; }
    std::array<int, 3> pixel(int x, int y) const
    {
        const std::size_t at = data_ + static_cast<std::size_t>(y) * line_ + static_cast<std::size_t>(x) * 4;
        const std::uint32_t v =
            byte_order_ == 0 ? (xwd_[at] | xwd_[at + 1] << 8 | xwd_[at + 2] << 16 | std::uint32_t(xwd_[at + 3]) << 24)
                             : (std::uint32_t(xwd_[at]) << 24 | xwd_[at + 1] << 16 | xwd_[at + 2] << 8 | xwd_[at + 3]);
        return {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
    }

private:
    std::uint32_t u32(std::size_t i) const
    {
        return (std::uint32_t(xwd_[i * 4]) << 24) | (std::uint32_t(xwd_[i * 4 + 1]) << 16) |
               (std::uint32_t(xwd_[i * 4 + 2]) << 8) | std::uint32_t(xwd_[i * 4 + 3]);
    }
    std::vector<unsigned char> xwd_;
    std::uint32_t width_ = 0, height_ = 0, byte_order_ = 0, bits_ = 0, line_ = 0;
    std::size_t data_ = 0;
};

/// The environment of the test without `names`' variables, plus `added`.
std::vector<std::string> child_environment(const std::vector<std::string>& names,
                                           const std::vector<std::string>& added)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(names.begin(), names.end(),
                                          [&](const std::string& n) { return entry.rfind(n + "=", 0) == 0; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

TEST(tavin_display, splash_then_output_window_where_the_layout_says_with_the_watermark)
{
    own_display display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string root = kesa::test::make_temp_subdir("display_projects");
    kesa::set_projects_root("Tavin", root);
    kesa::set_current_project("Tavin", "show");

    const std::vector<std::string> env = child_environment({"DISPLAY"}, {"DISPLAY=" + display.name()});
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
    const screen_capture capture(display.name());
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
    ASSERT_EQ(capture.bits(), 32u);
    ASSERT_EQ(capture.width(), 7680u);
    ASSERT_GE(capture.height(), 1080u);
    const auto inside = capture.pixel(1920 - 96, 1080 - 24);
    const auto frame = capture.pixel(1920 - 2, 1080 - 24);
    const auto beside = capture.pixel(1920 - 200, 1080 - 24);
    // At half alpha over the black canvas: 127 inside and 80 on the frame,
    // both dimmed alike where the interface dims what lies under it.
    EXPECT_GT(inside[0], 60);
    EXPECT_LE(inside[0], 128);
    EXPECT_EQ(inside[0], inside[1]);
    EXPECT_NEAR(inside[0] * 160.0 / 255.0, frame[0], 3.0);
    EXPECT_LT(beside[0], inside[0] - 40);
}

// The demo project as `make run` sets it up (its registry, project file and
// picture), then the server on it: the show's picture fills the canvas, and
// SIGTERM saves the project whole, which a later set-up leaves alone.
TEST(tavin_display, the_demo_project_shows_its_picture_and_is_saved_on_sigterm)
{
    own_display display("1920x1080x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string demo = kesa::test::make_temp_subdir("make_run_demo");
    const std::string set_up =
        "bash '" + std::string(KESA_SOURCE_DIR) + "/tools/demo_registry.sh' '" + demo + "' demo >/dev/null 2>&1";
    ASSERT_EQ(std::system(set_up.c_str()), 0);
    const std::string project = demo + "/projects/demo";
    const std::string save = project + "/config/default_save.svd";
    ASSERT_EQ(kesa::test::read_file(save),
              kesa::test::read_file(std::string(KESA_SOURCE_DIR) + "/assets/demo/default_save.svd"));
    ASSERT_TRUE(std::filesystem::is_regular_file(project + "/content/demo_picture.png"));

    const std::string out_path = kesa::test::temp_dir() + "/tavin_demo_out.txt";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid =
        spawn({KESA_TAVIN_PATH, "-no_splash", "-si_no_check", "-subnet", "127.0.0.0"},
              child_environment({"DISPLAY", "KESA_REGISTRY_DIR"},
                                {"DISPLAY=" + display.name(), "KESA_REGISTRY_DIR=" + demo + "/registry"}),
              out);
    ::close(out);
    ASSERT_GT(pid, 0);

    // The picture's colour on a grid over the canvas (the whole window here),
    // away from the watermark's corner, once the canvas has faded in.
    const std::array<int, 3> picture{32, 128, 224};
    std::string seen;
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
        const screen_capture capture(display.name());
        if (capture.bits() != 32 || capture.width() < 1920 || capture.height() < 1080)
            continue;
        shown = true;
        seen.clear();
        for (int y = 60; y < 1080; y += 120)
            for (int x = 60; x < 1920; x += 120) {
                const auto p = capture.pixel(x, y);
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(p[c] - picture[c]) <= 3;
                if (!near && seen.size() < 200)
                    seen += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
                shown = shown && near;
            }
    }
    ::kill(pid, SIGTERM);
    const int status = wait_child_for(pid, 60s);
    EXPECT_TRUE(shown) << "other colours:" << seen;
    EXPECT_EQ(status, 0);

    // Saved by a rename over the old file: no temporary file stays, and the
    // save reads back whole, without a warning, with the picture's clip.
    for (const auto& entry : std::filesystem::directory_iterator(project + "/config"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    const std::string saved = kesa::test::read_file(save);
    {
        kesa::test::log_capture log;
        kesa::data d;
        d.set_local_sivrel_id("demo");
        std::istringstream in(saved);
        EXPECT_TRUE(kesa::Sivrel::load(d, in));
        for (const kesa::log_record& r : log.records())
            EXPECT_LT(r.level, kesa::log_level_warning) << r.message;
        const auto& sequences = d.get_show().get_show_data().sequence_interface_.sequences_;
        ASSERT_FALSE(sequences.empty());
        ASSERT_FALSE(sequences[0]->sub_sequences_.empty());
        const kesa::show::sub_sequence& root = *sequences[0]->sub_sequences_[0];
        ASSERT_FALSE(root.layers_.empty());
        ASSERT_FALSE(root.layers_[0]->containers_.empty());
        const kesa::show::layer_container& clip = *root.layers_[0]->containers_[0];
        EXPECT_EQ(clip.media_mode(), kesa::show::clip_kind::media);
        EXPECT_EQ(clip.state_.media_name, "content/demo_picture.png");
    }
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(project + "/logs"))
        log += kesa::test::read_file(entry.path().string());
    EXPECT_EQ(log.find("Could not find media file"), std::string::npos);

    // `make run` again: the saved project is the one it starts on.
    ASSERT_EQ(std::system(set_up.c_str()), 0);
    EXPECT_EQ(kesa::test::read_file(save), saved);
}

} // namespace
