// The worker pool: start-up, job order, teardown and the processor count.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kesa/prores/prores_decoder.h"
#include "kesa/prores/prores_worker_pool.h"

namespace {

using namespace kesa::prores;

std::atomic<int> hook_calls{0};
std::mutex hook_mutex;
std::set<std::thread::id> hook_threads;

void record_start()
{
    ++hook_calls;
    std::lock_guard lock(hook_mutex);
    hook_threads.insert(std::this_thread::get_id());
}

void reset_hook()
{
    hook_calls = 0;
    std::lock_guard lock(hook_mutex);
    hook_threads.clear();
}

TEST(prores_pool, start_hook_runs_once_per_worker)
{
    reset_hook();
    prores_thread_start_fn hook = record_start;
    {
        auto pool = worker_pool::start(5, &hook);
        ASSERT_TRUE(pool);
        EXPECT_EQ(hook_calls.load(), 5); // before start returns: every worker is idle by then
        std::atomic<int> done{0};
        pool->run(
            50, [](void* c, worker_scratch&, std::size_t) { ++*static_cast<std::atomic<int>*>(c); }, &done);
        EXPECT_EQ(done.load(), 50);
    }
    EXPECT_EQ(hook_calls.load(), 5);
    EXPECT_EQ(hook_threads.size(), 5u);
    // A null hook, and a hook slot holding null, are both fine.
    prores_thread_start_fn empty = nullptr;
    EXPECT_TRUE(worker_pool::start(2, &empty));
    EXPECT_TRUE(worker_pool::start(2, nullptr));
    EXPECT_FALSE(worker_pool::start(0, nullptr));
}

TEST(prores_pool, destroy_right_after_create)
{
    for (int i = 0; i < 20; ++i) {
        prores_decoder_handle* handle = prores_decoder_create(1 + i % 4, nullptr);
        ASSERT_NE(handle, nullptr);
        prores_decoder_destroy(handle);
    }
    prores_decoder_destroy(nullptr);
}

TEST(prores_pool, one_thread_runs_jobs_in_array_order)
{
    auto pool = worker_pool::start(1, nullptr);
    ASSERT_TRUE(pool);
    std::vector<std::size_t> order;
    pool->run(
        200, [](void* c, worker_scratch&, std::size_t job) { static_cast<std::vector<std::size_t>*>(c)->push_back(job); },
        &order);
    ASSERT_EQ(order.size(), 200u);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
    // Zero jobs return once the workers are idle again; runs can follow.
    pool->run(0, nullptr, nullptr);
    order.clear();
    pool->run(
        3, [](void* c, worker_scratch&, std::size_t job) { static_cast<std::vector<std::size_t>*>(c)->push_back(job); },
        &order);
    EXPECT_EQ(order.size(), 3u);
}

TEST(prores_pool, many_runs_on_many_workers)
{
    auto pool = worker_pool::start(8, nullptr);
    ASSERT_TRUE(pool);
    for (int run = 0; run < 300; ++run) {
        std::vector<std::atomic<int>> hits(std::size_t(run % 17));
        pool->run(
            hits.size(), [](void* c, worker_scratch&, std::size_t job) { ++(*static_cast<std::vector<std::atomic<int>>*>(c))[job]; },
            &hits);
        for (auto& h : hits)
            ASSERT_EQ(h.load(), 1);
    }
}

TEST(prores_pool, thread_count_zero_follows_the_affinity_mask)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    if (CPU_COUNT(&saved) < 2)
        GTEST_SKIP() << "needs two processors";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++n;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int usable = usable_processor_count();
    reset_hook();
    prores_thread_start_fn hook = record_start;
    prores_decoder_destroy(prores_decoder_create(0, &hook));
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(usable, 2);
    EXPECT_EQ(hook_calls.load(), 2);

    reset_hook();
    prores_decoder_destroy(prores_decoder_create(100, &hook));
    EXPECT_EQ(hook_calls.load(), 64);
}

} // namespace
