// One frame of the application and the main loop around it: the frame
// limiter, actions posted from other threads, and exceptions escaping a
// frame phase.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/exception_policy.h"
#include "app/run_application.h"
#include "app/sivrel_model.h"
#include "kesa/gl/gl_window.h"
#include "kesa/log_manager.h"
#include "kesa/threading/action_queue.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

class application_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        kesa::application_instance = std::make_unique<kesa::application>();
        ASSERT_TRUE(kesa::action_queue::instance().is_owner_thread());
        ASSERT_NE(app().get_shared_gl_context(), nullptr);
    }
    void TearDown() override
    {
        kesa::detail::set_policy_exit(nullptr);
        kesa::detail::reset_exception_count();
        kesa::set_max_exceptions(0);
        kesa::application_instance.reset();
    }
    kesa::application& app() { return *kesa::application_instance; }
    kesa::data& data() { return app().get_model().get_data(); }

    /// Time from the start of the first of `frames` frames to the end of the
    /// last, after one frame that starts the limiter's clock.
    // Time from before one frame to after `periods` more: at least that many
    // periods separate the first and last frames' starts, however long each
    // frame's own work takes (timing from the end of the first frame would
    // subtract its work, which a loaded machine makes long).
    std::chrono::milliseconds time_frames(int periods)
    {
        const auto start = clock_type::now();
        for (int i = 0; i <= periods; ++i)
            app().update();
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
    }
};

TEST_F(application_test, frame_limiter_spaces_frames_by_its_period)
{
    // Off by default: frames do not wait for each other.
    EXPECT_FALSE(data().accurate_vsync);
    data().accurate_vsync = true;
    data().vsync_fps = 60.0;
    EXPECT_GE(time_frames(5).count(), 82);
    for (double rate : {0.5, 0.0}) {
        SCOPED_TRACE(rate);
        data().vsync_fps = rate;
        EXPECT_GE(time_frames(1).count(), 999); // clamped to one frame a second
    }
    // Switched on after a long time: the first frame passes at once.
    data().accurate_vsync = false;
    std::this_thread::sleep_for(1100ms);
    data().accurate_vsync = true;
    const auto start = clock_type::now();
    app().update();
    EXPECT_LT(clock_type::now() - start, 900ms);
    EXPECT_EQ(app().get_model().frame_count(), 11u);
    EXPECT_EQ(data().get_show().clock_steps(), 11u);
}

TEST_F(application_test, actions_from_other_threads_run_in_the_next_frames_execute_phase)
{
    auto& queue = kesa::action_queue::instance();
    std::vector<std::pair<std::string, std::uint64_t>> ran;
    auto record = [&](const std::string& name) { ran.emplace_back(name, app().get_model().frame_count()); };

    app().update(); // frame 1
    queue.run_or_post([&] { record("main"); });
    ASSERT_EQ(ran.size(), 1u); // the main thread's action ran at once

    std::thread worker([&] {
        queue.run_or_post([&] {
            record("worker");
            // Posted while the batch runs: waits for the frame after.
            std::thread([&] { queue.run_or_post([&] { record("nested"); }); }).join();
        });
    });
    worker.join();
    EXPECT_EQ(ran.size(), 1u);
    app().update(); // frame 2: the worker's action, before the model's update
    app().update(); // frame 3: the nested one
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"main", 1}, {"worker", 1}, {"nested", 2}};
    EXPECT_EQ(ran, expected);
}

TEST_F(application_test, an_exception_in_a_phase_is_printed_logged_and_counted)
{
    kesa::set_max_exceptions(3);
    std::vector<bool> ended;
    kesa::detail::set_policy_exit([&](bool restart) { ended.push_back(restart); });
    auto& queue = kesa::action_queue::instance();
    std::atomic<int> frames_after{0};
    // Three exceptions from three frames, then the loop is told to quit.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            queue.run_or_post([] { throw std::runtime_error("phase failed"); });
        queue.run_or_post([&] { ++frames_after; });
    });
    worker.join();
    std::thread quitter([&] {
        for (int i = 0; i < 500 && frames_after == 0; ++i)
            std::this_thread::sleep_for(10ms);
        queue.run_or_post([] { kesa::gl::post_quit_message(0); });
    });
    kesa::test::log_capture log;
    testing::internal::CaptureStdout();
    kesa::run_message_loop(app());
    const std::string out = testing::internal::GetCapturedStdout();
    quitter.join();

    const std::string line = "Main::Unhandled Exception during timer_update() - Exception: phase failed\n";
    std::size_t count = 0;
    // Whole console lines (the log's own console echo carries a prefix).
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        count += at == 0 || out[at - 1] == '\n' ? 1 : 0;
    EXPECT_EQ(count, 3u) << out;
    EXPECT_EQ(log.containing("Main::Unhandled Exception during timer_update() - Exception: phase failed").size(), 6u);
    EXPECT_EQ(log.containing("Exception left before quit : ").size(), 2u);
    // The third reached the maximum: the policy ended the program (here: the
    // test's stand-in), without restarting it.
    EXPECT_EQ(ended, std::vector<bool>{false});
    EXPECT_EQ(frames_after.load(), 1);
    EXPECT_EQ(kesa::get_exception_count(), 3);
    // The caught exceptions flushed the log without stopping its writer.
    auto& log_writer = kesa::log_manager::instance();
    const auto before = log_writer.next_id();
    log_writer.add_message("still logging", kesa::log_level_info, "", kesa::timing::date_time(), "");
    EXPECT_EQ(log_writer.next_id(), before + 1);
}

} // namespace
