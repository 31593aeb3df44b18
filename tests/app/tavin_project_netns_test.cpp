// The real server on a project, as a new user meets it: it loads the demo
// project, paces its frames by the project's limiter, saves the project on
// SIGTERM and on the Host Keeper's quit request, and reads its own save back
// to the same bytes; killed at any moment of its exit save (fifty times),
// it leaves the complete old or the complete new project under its name.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/project_file.h"
#include "kesa/install_paths.h"
#include "kesa/socket/host_keeper_command.h"
#include "tests/app/big_project.h"
#include "tests/app/host_keeper_peer.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

namespace {

using namespace std::chrono_literals;
using kesa::socket::host_keeper_command;
using kesa::test::host_keeper_peer;
using kesa::test::wait_child_for;

using kesa::test::read_file;

class tavin_project : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = kesa::test::make_temp_subdir("projects");
        kesa::set_projects_root("Tavin", root_);
        kesa::set_current_project("Tavin", "show");
        config_ = root_ + "/show/config";
        std::filesystem::create_directories(config_);
        save_ = config_ + "/default_save.svd";
        demo_ = read_file(std::string(KESA_SOURCE_DIR) + "/assets/demo/default_save.svd");
    }

    pid_t start()
    {
        const std::string out_path = kesa::test::temp_dir() + "/tavin_project_out.txt";
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = kesa::test::spawn_child({KESA_TAVIN_PATH, "-no_splash"}, -1, out);
        ::close(out);
        return pid;
    }

    /// One request answered: the server runs frames.
    static bool ping(host_keeper_peer& peer, std::chrono::milliseconds wait)
    {
        peer.send(host_keeper_command::get_executable);
        return !peer.receive(wait).empty();
    }

    static bool wait_for_frames(host_keeper_peer& peer, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
            if (ping(peer, 250ms))
                return true;
        return false;
    }

    std::string log_text() const
    {
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/show/logs"))
            log += read_file(entry.path().string());
        return log;
    }

    std::string root_;
    std::string config_;
    std::string save_;
    std::string demo_;
};

TEST_F(tavin_project, runs_the_demo_project_paced_and_saves_it_on_each_way_out)
{
    std::ofstream(save_, std::ios::binary) << demo_;
    host_keeper_peer peer;
    ASSERT_TRUE(peer.bound());

    // First run: the demo project, frames paced by its 60 fps limiter, SIGTERM.
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    if (!wait_for_frames(peer, 120s)) {
        kesa::test::kill_child(pid);
        FAIL() << "no answer from the server";
    }
    // Requests sent one after the other are each answered in a frame of
    // their own: the gaps between answers are frame periods.
    std::vector<double> gaps;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) {
        if (!ping(peer, 2000ms))
            continue;
        const auto now = std::chrono::steady_clock::now();
        gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    ASSERT_GE(gaps.size(), 30u);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], 1000.0 / 60.0 * 0.85) << "frames faster than the project's limiter";
    ::kill(pid, SIGTERM);
    ASSERT_EQ(wait_child_for(pid, 90s), 0);
    const std::string first = read_file(save_);
    EXPECT_NE(first, demo_) << "the local server's own entry joins the saved map";
    EXPECT_NE(log_text().find("Loading project from version : Tavin 11.5.13437"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(config_ + "/default_save.uuc"));
    EXPECT_TRUE(std::filesystem::exists(config_ + "/network_config.dat"));
    EXPECT_FALSE(std::filesystem::exists(config_ + "/default_save.tmp.svd"));
    // Sections of subsystems without readers come through byte for byte.
    for (const char* section : {"<show_sequence_interface>", "<slac_v2>", "<data_cue_interface>"}) {
        const std::size_t a = demo_.find(section);
        const std::size_t b = first.find(section);
        ASSERT_NE(a, std::string::npos);
        ASSERT_NE(b, std::string::npos);
        const std::string close = std::string("</") + (section + 1);
        EXPECT_EQ(demo_.substr(a, demo_.find(close, a) - a), first.substr(b, first.find(close, b) - b)) << section;
    }

    // Second run: the saved project, the Host Keeper's quit request; the
    // same project is written again, byte for byte.
    pid = start();
    ASSERT_GT(pid, 0);
    if (!wait_for_frames(peer, 120s)) {
        kesa::test::kill_child(pid);
        FAIL() << "no answer from the server";
    }
    peer.send(host_keeper_command::quit);
    ASSERT_EQ(wait_child_for(pid, 90s), 0);
    // The time line saves its playhead where the running show left it.
    const auto without_playhead = [](std::string text) {
        const std::size_t at = text.find("<time_current>");
        const std::size_t end = text.find("</time_current>", at);
        if (at != std::string::npos && end != std::string::npos)
            text.erase(at, end - at);
        return text;
    };
    const std::string second = read_file(save_);
    EXPECT_NE(second.find("<time_line>\n<time_line>\n"), std::string::npos);
    EXPECT_EQ(without_playhead(second), without_playhead(first));
}

// Fifty kills of the real server in all, in shards that run as tests of
// their own: each kill starts the whole server on a project whose save
// takes about a second, and lands at a random moment of that save.
constexpr int kill_shards = 25;
constexpr int kills_per_shard = 2;

class tavin_project_kill : public tavin_project, public ::testing::WithParamInterface<int> {};

TEST_P(tavin_project_kill, killed_at_any_moment_of_its_exit_save_it_leaves_a_whole_project)
{
    const std::string initial = kesa::test::big_project(demo_, 16);
    const std::size_t open = initial.find("<slac_v2>");
    const std::size_t close = initial.find("</slac_v2>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // A new project is whole when it has both ends of the document and
    // still holds the large carried section byte for byte (a check without
    // a load, which would cost each kill as much again; the saved project's
    // load is the demo-project test's).
    const std::string carried = initial.substr(open, close - open);
    const std::string head = std::string(kesa::Sivrel::magic_token) + "\n<data>\n";
    const std::string tail = "</data>\n" + std::string(kesa::Sivrel::magic_token) + "\n";
    auto whole_new = [&](const std::string& text) {
        const std::size_t at = text.find("<slac_v2>");
        return text.starts_with(head) && text.ends_with(tail) && at != std::string::npos &&
               text.compare(at, carried.size(), carried) == 0;
    };
    std::ofstream(save_, std::ios::binary) << initial;
    host_keeper_peer peer;
    ASSERT_TRUE(peer.bound());
    std::mt19937 rng(12345u + static_cast<unsigned>(GetParam()));
    const std::string temp = config_ + "/default_save.tmp.svd";
    int killed = 0;
    for (int run = 0; run < kills_per_shard; ++run) {
        SCOPED_TRACE(run);
        // A temporary file a killed save left must not pass for the next save's.
        std::filesystem::remove(temp);
        const pid_t pid = start();
        ASSERT_GT(pid, 0);
        if (!wait_for_frames(peer, 120s)) {
            kesa::test::kill_child(pid);
            FAIL() << "no answer from the server";
        }
        ::kill(pid, SIGTERM);
        // The save has begun once its temporary file exists; the kill lands
        // somewhere in the next 0 to 0.6 s.
        const auto before = std::filesystem::last_write_time(save_);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!std::filesystem::exists(temp) && std::filesystem::last_write_time(save_) == before &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 600));
        ::kill(pid, SIGKILL);
        if (wait_child_for(pid, 90s) != 0)
            ++killed;
        const std::string now = read_file(save_);
        EXPECT_TRUE(now == initial || whole_new(now)) << "size " << now.size();
    }
    EXPECT_GT(killed, 0);
}

INSTANTIATE_TEST_SUITE_P(shards, tavin_project_kill, ::testing::Range(0, kill_shards));

} // namespace
