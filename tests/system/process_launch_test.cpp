// Single instance, launches through the restart launcher, relaunch and the
// delayed restart, all with real processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include <fcntl.h>
#include <unistd.h>

#include "kesa/log_manager.h"
#include "kesa/system/process_info.h"
#include "kesa/system/process_launch.h"
#include "kesa/system/quit.h"
#include "kesa/system/single_instance.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

namespace kesa::system {
namespace {

using namespace std::chrono_literals;

// Arguments a shell would split, expand, redirect or run.
const std::vector<std::string> awkward_args{
    "my show", "it's", "\"quoted\"", "a&b", "<in", ">out", "x|y;z", "$(touch pwned)", "`touch pwned`",
    "back\\slash", "", "a^b|c", "line\nfeed", "--", "-sf"};

TEST(single_instance, one_holder_per_name_across_processes)
{
    EXPECT_FALSE(single_instance_lock(nullptr));
    EXPECT_TRUE(single_instance_lock("tavin-test-a"));
    EXPECT_FALSE(single_instance_lock("tavin-test-a")); // also within this process

    // A second process is refused while this one holds the name.
    const pid_t second = test::spawn_child({test::process_helper_path(), "lock", "tavin-test-a"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(test::wait_child(second), 1);

    // The other way round: a second process holds a name until it ends.
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_child, O_CLOEXEC), 0);
    const pid_t holder =
        test::spawn_child({test::process_helper_path(), "lock", "tavin-test-b"}, to_child[0], from_child[1]);
    ASSERT_GT(holder, 0);
    close(to_child[0]);
    close(from_child[1]);
    char said[5] = {};
    ASSERT_EQ(read(from_child[0], said, 4), 4); // blocks until the holder has it
    EXPECT_STREQ(said, "held");
    close(from_child[0]);
    EXPECT_FALSE(single_instance_lock("tavin-test-b"));
    close(to_child[1]); // the holder ends, and its lock with it
    EXPECT_EQ(test::wait_child(holder), 0);
    EXPECT_TRUE(single_instance_lock("tavin-test-b"));

    // A name is never a path: it stays a file of the runtime folder.
    EXPECT_TRUE(single_instance_lock("../escape/x"));
    EXPECT_TRUE(std::filesystem::exists(test::temp_dir() + "/.._escape_x.lock"));
}

TEST(quit_application, runs_the_quit_slots_then_ends_or_posts_the_quit)
{
    // Not graceful: the process ends at once with the code, after the slots.
    const std::string file = test::temp_dir() + "/quit_records";
    const pid_t child = test::spawn_child({test::process_helper_path(), "quit", file, "42"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(test::wait_child(child), 42);
    EXPECT_EQ(test::read_records(file), (std::vector<std::vector<std::string>>{{"quit slot"}}));

    // Graceful: the slots run in connection order, the quit is posted to the
    // main loop, and the log writer learns it was a clean quit.
    std::vector<int> calls;
    auto first = quit_signal().connect([&] { calls.push_back(1); });
    auto second = quit_signal().connect([&] { calls.push_back(2); });
    std::int32_t code = 0;
    EXPECT_FALSE(get_posted_quit(code));
    log_manager::instance().set_graceful_quit(false);
    quit_application(3, true);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(get_posted_quit(code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(log_manager::instance().is_graceful_quit());
}

TEST(process_launch, passes_every_argument_as_given_without_a_shell)
{
    const std::string folder = test::make_temp_subdir("start in 'here' & <there>");
    const std::string file = test::temp_dir() + "/launch_records";
    process_launch request;
    request.args = {test::process_helper_path(), "record", file};
    request.args.insert(request.args.end(), awkward_args.begin(), awkward_args.end());
    request.working_directory = folder;
    std::int32_t code = -99;
    request.on_finished = [&](std::int32_t c) { code = c; };
    EXPECT_TRUE(request.run());
    EXPECT_EQ(code, 0);

    const auto records = test::read_records(file);
    ASSERT_EQ(records.size(), 1u);
    std::vector<std::string> expected{folder};
    expected.insert(expected.end(), awkward_args.begin(), awkward_args.end());
    EXPECT_EQ(records[0], expected);
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(test::temp_dir() + "/pwned"));
}

TEST(process_launch, reports_the_program_result)
{
    struct row {
        std::vector<std::string> args;
        bool ok;
        std::int32_t code;
    };
    const row rows[] = {
        {{test::process_helper_path(), "exit", "0"}, true, 0},
        {{test::process_helper_path(), "exit", "7"}, false, 7},
        {{test::temp_dir() + "/no such program"}, false, 127},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args.back());
        process_launch request;
        request.args = r.args;
        std::int32_t code = -99;
        request.on_finished = [&](std::int32_t c) { code = c; };
        EXPECT_EQ(request.run(), r.ok);
        EXPECT_EQ(code, r.code);
    }
    EXPECT_FALSE(process_launch{}.run()); // nothing to start
}

TEST(process_launch, background_mode_returns_at_once_and_reports_later)
{
    process_launch request;
    request.args = {test::process_helper_path(), "exit", "5"};
    request.minimized = true;
    auto result = std::make_shared<std::promise<std::int32_t>>();
    request.on_finished = [result](std::int32_t c) { result->set_value(c); };
    test::log_capture log;
    EXPECT_TRUE(request.run());
    auto future = result->get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(future.get(), 5);
    EXPECT_EQ(log.containing("Running command in a background thread:").size(), 1u);
}

TEST(process_launch, waits_for_the_given_process_first)
{
    const pid_t earlier = test::spawn_child({"sleep", "0.3"});
    ASSERT_GT(earlier, 0);
    const std::string file = test::temp_dir() + "/after_wait";
    process_launch request;
    request.args = {test::process_helper_path(), "record", file};
    request.wait_process_id = earlier;
    request.wait_timeout_s = 20;
    request.run_as_admin = true; // not available: logged, started all the same
    request.on_finished = [](std::int32_t) {};
    test::log_capture log;
    EXPECT_TRUE(request.run());
    // The launcher started the program only once `earlier` had ended.
    int status = 0;
    EXPECT_EQ(waitpid(earlier, &status, WNOHANG), earlier);
    EXPECT_EQ(test::read_records(file).size(), 1u);
    EXPECT_EQ(log.containing("elevated is not available").size(), is_process_elevated() ? 0u : 1u);
}

TEST(relaunch, starts_the_program_again_with_the_same_arguments_once_it_has_ended)
{
    const std::string file = test::temp_dir() + "/relaunch_records";
    std::vector<std::string> argv{test::process_helper_path(), "relaunch", file};
    argv.insert(argv.end(), awkward_args.begin(), awkward_args.end());
    const pid_t first = test::spawn_child(argv);
    ASSERT_GT(first, 0);
    EXPECT_EQ(test::wait_child(first), 0); // ended at once by the relaunch

    const auto records = test::wait_for_records(file, 2, 20s);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], records[0]); // same folder, same arguments
    EXPECT_EQ(std::vector<std::string>(records[0].begin() + 1, records[0].end()), awkward_args);
    EXPECT_FALSE(std::filesystem::exists(test::temp_dir() + "/pwned"));
}

TEST(relaunch, delayed_restart_runs_the_launcher_of_the_current_directory)
{
    // The default launcher is ./start_process: give this folder one.
    const std::string folder = test::make_temp_subdir("restart");
    std::filesystem::create_symlink(get_launcher_path(), folder + "/start_process");
    const std::string file = folder + "/restart_records";
    std::vector<std::string> argv{test::process_helper_path(), "restart", file, "two words", "a&b"};
    std::filesystem::current_path(folder);
    const pid_t first = test::spawn_child(argv);
    std::filesystem::current_path(test::temp_dir());
    ASSERT_GT(first, 0);
    EXPECT_EQ(test::wait_child(first), 0);

    const auto records = test::wait_for_records(file, 2, 30s);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], records[0]);
    EXPECT_EQ(records[1], (std::vector<std::string>{folder, "two words", "a&b"}));
}

} // namespace
} // namespace kesa::system
