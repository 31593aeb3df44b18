#include "kesa/timing/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/timing/clock.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

/// Records the start time of each call and sleeps for a scripted duration.
struct call_log {
    std::mutex mutex;
    std::vector<std::int64_t> starts;
    std::vector<int> durations_ms; // the i-th call sleeps durations_ms[i] (last one repeats)

    void call()
    {
        std::int64_t now = kesa::timing::get_monotonic_ms();
        int sleep_ms;
        {
            std::lock_guard<std::mutex> lock(mutex);
            starts.push_back(now);
            const std::size_t i = std::min(starts.size() - 1, durations_ms.size() - 1);
            sleep_ms = durations_ms[i];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    }

    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return starts.size();
    }

    void wait_for(std::size_t n)
    {
        for (int i = 0; i < 1000 && count() < n; ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(count(), n);
    }
};

} // namespace

TEST(timer, period_is_measured_start_to_start)
{
    call_log log;
    log.durations_ms = {60};
    kesa::timer t(100);
    t.callback = [&] { log.call(); };
    t.start_timer();
    log.wait_for(6);
    t.stop();
    // Measured from end to start, every gap would be at least 100 + 60; a
    // busy machine may delay some starts, not all of them.
    auto smallest = log.starts[1] - log.starts[0];
    for (std::size_t i = 1; i < 6; ++i) {
        const auto gap = log.starts[i] - log.starts[i - 1];
        EXPECT_GE(gap, 95) << i;
        smallest = std::min(smallest, gap);
    }
    EXPECT_LT(smallest, 150);
}

TEST(timer, overrun_is_not_made_up)
{
    // The second call overruns three periods: the third starts at once, and
    // the fourth a full period after the third instead of in a burst.
    call_log log;
    log.durations_ms = {0, 350, 0};
    kesa::timer t(100);
    t.callback = [&] { log.call(); };
    t.start_timer();
    log.wait_for(4);
    t.stop();
    EXPECT_GE(log.starts[2] - log.starts[1], 340);
    EXPECT_GE(log.starts[3] - log.starts[2], 90);
}

TEST(timer, restart_double_start_and_own_handler)
{
    struct counting_timer : kesa::timer {
        counting_timer() : kesa::timer(5) {}
        ~counting_timer() override { stop(); }
        std::atomic<int> calls{0};
        void on_timer() override { ++calls; }
    };

    kesa::test::log_capture log;
    counting_timer t;
    t.stop(); // stopping a stopped timer does nothing
    t.start_timer();
    t.start_timer();
    EXPECT_EQ(log.containing("timer::start_timer() : thread already running, could not start timer.").size(), 1u);
    for (int i = 0; i < 400 && t.calls < 3; ++i)
        std::this_thread::sleep_for(5ms);
    t.stop();
    const int after_stop = t.calls;
    EXPECT_GE(after_stop, 3);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(t.calls, after_stop);

    t.start_timer();
    for (int i = 0; i < 400 && t.calls == after_stop; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_GT(t.calls, after_stop);
}

TEST(timer, period_zero_runs_back_to_back_and_stop_is_prompt)
{
    std::atomic<int> calls{0};
    kesa::timer t(0);
    t.callback = [&] { ++calls; };
    t.start_timer();
    for (int i = 0; i < 400 && calls < 100; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(calls, 100);

    // A long period does not delay stop: the wait is woken.
    kesa::timer slow(60000);
    slow.callback = [] {};
    slow.start_timer();
    const auto begin = kesa::timing::get_monotonic_ms();
    slow.stop();
    EXPECT_LT(kesa::timing::get_monotonic_ms() - begin, 5000);
}
