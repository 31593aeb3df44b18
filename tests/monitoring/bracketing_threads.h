// Threads that bracket sections in a store while the test thread ends
// periods and reads the trees: the shared frame of both stores' tests that
// each thread records into its own tree.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "kesa/monitoring/thread_usage.h"

namespace kesa::test {

/// Starts `threads` threads that each call `bracket(i)` for i in 0 to
/// `pairs` - 1. Meanwhile the calling thread calls `meanwhile(period,
/// thread_id)` over and over, with a counter and the id of thread `period`
/// modulo `threads` (0 until that thread has started). When every thread is
/// through, `last_period()` runs and each thread brackets once more with
/// `bracket(0)`. Returns the threads' ids.
template <class Bracket, class Meanwhile, class Last>
std::vector<std::uint32_t> run_bracketing_threads(int threads, int pairs, Bracket bracket, Meanwhile meanwhile,
                                                  Last last_period)
{
    std::atomic<int> running{threads};
    std::atomic<bool> last_period_ended{false};
    std::vector<std::atomic<std::uint32_t>> ids(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ids[static_cast<std::size_t>(t)] = monitoring::current_thread_id();
            for (int i = 0; i < pairs; ++i)
                bracket(i);
            --running;
            while (!last_period_ended.load())
                std::this_thread::yield();
            bracket(0); // one bracket in the new period, kept or new tree alike
        });
    for (int period = 0; running.load() > 0; ++period)
        meanwhile(period, ids[static_cast<std::size_t>(period % threads)].load());
    last_period();
    last_period_ended = true;
    for (auto& w : workers)
        w.join();
    std::vector<std::uint32_t> out;
    for (const auto& id : ids)
        out.push_back(id.load());
    return out;
}

} // namespace kesa::test
