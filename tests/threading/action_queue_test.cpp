#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/threading/action_queue.h"
#include "kesa/threading/thread.h"

using namespace std::chrono_literals;

namespace {

/// Runs the queue on the owner (this test thread) until `done` or two seconds pass.
template <class Pred>
bool pump_until(Pred done)
{
    for (int i = 0; i < 400 && !done(); ++i) {
        kesa::action_queue::instance().run_pending();
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

} // namespace

TEST(action_queue, owner_runs_at_once_others_wait_for_the_next_pass)
{
    auto& queue = kesa::action_queue::instance(); // this thread is the owner
    EXPECT_TRUE(queue.is_owner_thread());
    EXPECT_EQ(queue.owner_thread_id(), kesa::threading::get_current_thread_id());
    queue.run_pending();

    std::vector<std::string> order;
    queue.run_or_post([&] { order.push_back("owner"); });
    EXPECT_EQ(order, std::vector<std::string>{"owner"});

    std::thread poster([&] {
        EXPECT_FALSE(queue.is_owner_thread());
        for (int i = 0; i < 3; ++i)
            queue.run_or_post([&order, i] { order.push_back("posted " + std::to_string(i)); });
    });
    poster.join();
    EXPECT_EQ(order.size(), 1u); // nothing ran on the other thread
    EXPECT_EQ(queue.size(), 3u);

    // A job posted by a job runs in the following pass, not this one.
    queue.run_or_post([&] { order.push_back("owner again"); }); // owner: runs now
    std::thread([&] {
        queue.run_or_post([&] {
            order.push_back("outer");
            std::thread([&] { queue.run_or_post([&] { order.push_back("inner"); }); }).join();
        });
    }).join();

    queue.run_pending();
    const std::vector<std::string> first = {"owner", "owner again", "posted 0", "posted 1", "posted 2", "outer"};
    EXPECT_EQ(order, first);
    queue.run_pending();
    EXPECT_EQ(order.back(), "inner");
    EXPECT_EQ(queue.size(), 0u);
}

TEST(action_queue, run_and_wait_blocks_until_the_owner_ran_it)
{
    auto& queue = kesa::action_queue::instance();
    queue.run_pending();
    std::atomic<std::uint32_t> ran_on{0};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        queue.run_and_wait([&] { ran_on = kesa::threading::get_current_thread_id(); });
        returned = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(pump_until([&] { return returned.load(); }));
    waiter.join();
    EXPECT_EQ(ran_on.load(), queue.owner_thread_id());

    int direct = 0;
    queue.run_and_wait([&] { ++direct; }); // on the owner: at once
    EXPECT_EQ(direct, 1);
}

TEST(action_queue, a_throwing_job_loses_nothing_and_frees_its_waiter)
{
    auto& queue = kesa::action_queue::instance();
    queue.run_pending();
    std::atomic<bool> waiter_back{false};
    std::vector<int> ran;
    std::thread waiter([&] {
        queue.run_and_wait([] { throw std::runtime_error("job failed"); });
        waiter_back = true;
    });
    while (queue.size() == 0)
        std::this_thread::sleep_for(1ms);
    std::thread([&] {
        queue.run_or_post([&] { ran.push_back(1); });
        queue.run_or_post([&] { ran.push_back(2); });
    }).join();

    EXPECT_THROW(queue.run_pending(), std::runtime_error);
    waiter.join();
    EXPECT_TRUE(waiter_back.load());
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.size(), 2u); // the rest waits for the next pass
    queue.run_pending();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(action_queue, empty_job_on_the_owner_throws_in_the_caller)
{
    EXPECT_THROW(kesa::action_queue::instance().run_or_post(std::function<void()>()), std::bad_function_call);
}
