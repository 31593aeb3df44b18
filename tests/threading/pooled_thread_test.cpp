// Runs on pooled threads: join waits for the work, threads are reused,
// a started run refuses a second start, and the work may join itself.
#include "kesa/threading/pooled_thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using kesa::threading::pooled_thread;

TEST(pooled_thread, join_waits_for_the_work_and_threads_are_reused)
{
    std::set<std::thread::id> used;
    for (int i = 0; i < 20; ++i) {
        std::atomic<bool> done{false};
        std::thread::id id;
        pooled_thread t;
        EXPECT_FALSE(t.joinable());
        ASSERT_TRUE(t.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            id = std::this_thread::get_id();
            done = true;
        }));
        EXPECT_TRUE(t.joinable());
        EXPECT_FALSE(t.start([] {})); // one run per object
        t.join();
        EXPECT_TRUE(done.load());
        EXPECT_FALSE(t.joinable());
        EXPECT_NE(id, std::this_thread::get_id());
        used.insert(id);
    }
    // One run after another finds the thread of the previous one idle.
    EXPECT_LT(used.size(), 20u);
}

TEST(pooled_thread, many_runs_at_once_and_self_join)
{
    constexpr int count = 300;
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    std::vector<std::unique_ptr<pooled_thread>> runs;
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<pooled_thread>());
        pooled_thread* self = runs.back().get();
        ASSERT_TRUE(self->start([&, self] {
            ++running;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            self->join(); // from the work itself: returns at once
            ++finished;
        }));
    }
    // Every run has a thread of its own while the others still hold theirs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(running.load(), count);
    release = true;
    runs.clear(); // each destructor joins
    EXPECT_EQ(finished.load(), count);
}
