#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/threading/async.h"
#include "kesa/threading/semaphore.h"
#include "kesa/threading/thread.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
using namespace std::chrono_literals;

namespace {

/// Polls `done` for up to two seconds.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

/// A thread whose run executes a given body.
class body_thread : public kesa::threading::thread {
public:
    body_thread(std::string name, std::function<void(void*)> body)
        : thread(std::move(name)), body_(std::move(body))
    {
    }
    ~body_thread() override { join(); }
    void on_start() override { ++starts; }
    void run(void* argument) override { body_(argument); }
    std::atomic<int> starts{0};

private:
    std::function<void(void*)> body_;
};

std::string comm_of(std::uint32_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

/// Records what a crashed thread asked for instead of relaunching this process.
struct crash_recorder {
    crash_recorder()
    {
        previous = kesa::threading::set_crash_actions(
            {[this] { ++relaunches; },
             [this](const std::string& source, const std::string& text) { events.push_back(source + "|" + text); }});
    }
    ~crash_recorder()
    {
        kesa::threading::set_crash_actions(previous);
        kesa::config_singleton::instance().set_restart_on_thread_crash(false);
    }
    kesa::threading::crash_actions previous;
    std::atomic<int> relaunches{0};
    std::vector<std::string> events;
};

} // namespace

TEST(semaphore, counts_up_to_its_maximum)
{
    kesa::threading::semaphore s(0, 2);
    EXPECT_FALSE(s.try_acquire_for(1ms));
    EXPECT_TRUE(s.release());
    EXPECT_TRUE(s.release());
    EXPECT_FALSE(s.release()); // past the maximum: refused
    EXPECT_FALSE(s.release(0));
    EXPECT_EQ(s.count(), 2);
    s.acquire();
    EXPECT_TRUE(s.try_acquire_for(1ms));
    EXPECT_EQ(s.count(), 0);
    EXPECT_TRUE(s.release(2));
    EXPECT_FALSE(s.release(1));
}

TEST(thread, start_join_name_and_id)
{
    std::atomic<std::uint32_t> seen_id{0};
    std::string seen_comm;
    int value = 7;
    body_thread t("a_long_worker_thread_name", [&](void* arg) {
        seen_id = kesa::threading::get_current_thread_id();
        seen_comm = comm_of(seen_id);
        *static_cast<int*>(arg) += 1;
    });
    EXPECT_EQ(t.get_thread_id(), 0u);
    EXPECT_FALSE(t.join()); // never started: nothing to join
    EXPECT_FALSE(t.is_running());

    t.start(&value);
    EXPECT_TRUE(t.is_running());
    EXPECT_NE(t.get_thread_id(), 0u);
    EXPECT_NE(t.get_thread_id(), kesa::threading::get_current_thread_id());
    EXPECT_TRUE(t.join());
    EXPECT_FALSE(t.is_running());
    EXPECT_FALSE(t.has_handle());
    EXPECT_FALSE(t.join());

    EXPECT_EQ(value, 8);
    EXPECT_EQ(t.starts.load(), 1);
    EXPECT_EQ(seen_id.load(), t.get_thread_id()); // kept after the join
    EXPECT_EQ(seen_comm, "a_long_worker_t"); // the system keeps 15 characters
    EXPECT_EQ(t.get_name(), "a_long_worker_thread_name");
}

TEST(thread, restart_waits_for_the_previous_run)
{
    std::atomic<int> active{0};
    std::atomic<int> overlap{0};
    std::atomic<int> runs{0};
    body_thread t("restarted", [&](void*) {
        if (++active > 1)
            ++overlap;
        std::this_thread::sleep_for(30ms);
        --active;
        ++runs;
    });
    t.start();
    t.start(); // joins the first run before starting the second
    EXPECT_EQ(runs.load(), 1);
    t.wait();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_TRUE(t.has_handle()); // wait closes nothing
    EXPECT_TRUE(t.join());
    EXPECT_EQ(overlap.load(), 0);
    EXPECT_EQ(t.starts.load(), 2);
}

TEST(thread, join_from_its_own_run_does_not_wait_forever)
{
    std::atomic<int> own_join{-1};
    body_thread* self = nullptr;
    body_thread t("self_join", [&](void*) { own_join = self->join() ? 1 : 0; });
    self = &t;
    t.start();
    EXPECT_TRUE(t.join());
    EXPECT_EQ(own_join.load(), 0);
}

std::atomic<bool> g_plain_started{false};
std::atomic<bool> g_plain_ended{false};

TEST(thread, destroying_a_running_thread_waits_for_its_run)
{
    {
        // The base destructor alone must wait: this class does not join, and
        // its run touches nothing of the object.
        struct plain : kesa::threading::thread {
            plain() : thread("plain") {}
            void on_start() override {}
            void run(void*) override
            {
                g_plain_started = true;
                std::this_thread::sleep_for(30ms);
                g_plain_ended = true;
            }
        };
        plain t;
        t.start();
        ASSERT_TRUE(eventually([] { return g_plain_started.load(); }));
    }
    EXPECT_TRUE(g_plain_ended.load());
}

TEST(thread, escaping_exceptions_are_reported)
{
    struct crash_case {
        const char* name;
        std::function<void()> body;
        bool restart;
        std::string report;
        bool event_log;
    };
    const std::vector<crash_case> cases = {
        {"boom_std", [] { throw std::runtime_error("boom"); }, false,
         "Ostrel Software just generated a boom exception in thread \"boom_std\"\nThis thread is now stopped", false},
        {"boom_int", [] { throw 42; }, false,
         "Tavin 11.5.13437 just generated an uncatched exception in thread \"boom_int\"\nThis thread is now stopped",
         true},
        {"boom_restart", [] { throw std::logic_error("boom"); }, true,
         "Ostrel Software just generated a boom exception in thread \"boom_restart\"\nThis thread is now stopped",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        crash_recorder crashes;
        kesa::config_singleton::instance().set_restart_on_thread_crash(c.restart);
        log_capture log;
        body_thread t(c.name, [&](void*) { c.body(); });
        t.start();
        EXPECT_TRUE(t.join()); // the object stays usable after a crash

        const auto reports = log.containing("This thread is now stopped");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, c.report);
        EXPECT_EQ(reports[0].level, kesa::log_level_error);
        EXPECT_EQ(reports[0].module, "global.thread");

        EXPECT_EQ(crashes.relaunches.load(), c.restart ? 1 : 0);
        EXPECT_EQ(log.containing("Rebooting software to recover ... ").size(), c.restart ? 1u : 0u);
        if (c.event_log) {
            ASSERT_EQ(crashes.events.size(), 1u);
            EXPECT_EQ(crashes.events[0], "Tavin 11.5.13437|" + c.report);
        } else {
            EXPECT_TRUE(crashes.events.empty());
        }

        // A crashed thread can be started again.
        log.clear();
        t.start();
        EXPECT_TRUE(t.join());
        EXPECT_EQ(log.containing("This thread is now stopped").size(), 1u);
    }
}

TEST(async, runs_its_job_once_and_clears_busy)
{
    std::atomic<int> calls{0};
    std::atomic<bool> go{false};
    auto job = std::make_unique<kesa::async>([&] {
        while (!go)
            std::this_thread::sleep_for(1ms);
        ++calls;
    });
    EXPECT_EQ(job->get_name(), "async");
    EXPECT_FALSE(job->is_busy());
    job->set_busy(true);
    job->start();
    EXPECT_TRUE(job->is_busy());
    go = true;
    EXPECT_TRUE(eventually([&] { return !job->is_busy(); }));

    // Replacing the job destroys the previous one, which waits for its thread.
    std::atomic<bool> second_done{false};
    job = std::make_unique<kesa::async>([&] {
        std::this_thread::sleep_for(20ms);
        second_done = true;
    });
    job->set_busy(true);
    job->start();
    job.reset();
    EXPECT_TRUE(second_done.load());
    EXPECT_EQ(calls.load(), 1);
}

TEST(async, empty_job_is_reported_and_stays_busy)
{
    crash_recorder crashes;
    log_capture log;
    kesa::async job{std::function<void()>()};
    job.set_busy(true);
    job.start();
    EXPECT_TRUE(job.join());
    const auto reports = log.containing(std::string(std::bad_function_call().what()) + " exception in thread \"async\"");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(job.is_busy());
    EXPECT_EQ(crashes.relaunches.load(), 0);
}
