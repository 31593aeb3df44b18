// A GL stand-in for the GPU timing tests: a GPU clock the test advances,
// timestamp queries that take its time (plus an execution delay) when they
// are issued, a main context bound to one thread, and swap hooks the test
// triggers.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "kesa/monitoring/gpu_timing.h"
#include "kesa/timing/clock.h"

namespace kesa::test {

class fake_gpu_backend : public monitoring::gpu_backend {
public:
    /// The GPU clock, advanced by the test.
    std::uint64_t gpu_time_ns = 5'000'000'000ULL;
    /// How far behind the issue the GPU executes a timestamp.
    std::uint64_t execution_delay_ns = 300'000;
    /// Whether queries issued from now on have their result when read
    /// without waiting.
    bool results_available = true;
    /// How long a waiting read blocks.
    double wait_ms = 0.0;
    /// The thread whose context is the main one.
    std::thread::id main_thread = std::this_thread::get_id();

    std::atomic<int> queries_made{0};
    std::atomic<int> timestamps_issued{0};
    std::atomic<int> debug_groups{0};

    bool is_current_context_main() override { return std::this_thread::get_id() == main_thread; }

    std::unique_ptr<monitoring::gpu_query> make_query() override
    {
        ++queries_made;
        return std::make_unique<query>(*this);
    }

    std::uint64_t get_gpu_time_ns() override { return gpu_time_ns; }
    void push_debug_group(const char*) override { ++debug_groups; }
    void pop_debug_group() override {}

    std::uint64_t add_hook(gl_event event, std::function<void()> callback) override
    {
        hooks_[++last_hook_id_] = {event, std::move(callback)};
        return last_hook_id_;
    }
    bool remove_hook(std::uint64_t id) override { return hooks_.erase(id) > 0; }

    /// One buffer swap of the calling thread's context.
    void swap()
    {
        trigger(gl_event::before_swap);
        trigger(gl_event::after_swap);
    }
    void destroy_context() { trigger(gl_event::context_release); }
    std::size_t hook_count() const { return hooks_.size(); }

private:
    class query : public monitoring::gpu_query {
    public:
        explicit query(fake_gpu_backend& gpu) : gpu_(gpu) {}
        void query_counter() override
        {
            ++gpu_.timestamps_issued;
            issued_ = true;
            available_ = gpu_.results_available;
            result_ns_ = gpu_.gpu_time_ns + gpu_.execution_delay_ns;
        }
        bool is_issued() override { return issued_; }
        void get_result(std::uint64_t& result_ns, bool wait) override
        {
            if (wait) {
                const double until = timing::get_performance_time_ms() + gpu_.wait_ms;
                while (timing::get_performance_time_ms() < until) {
                }
            } else if (!available_) {
                return;
            }
            result_ns = result_ns_;
        }

    private:
        fake_gpu_backend& gpu_;
        bool issued_ = false;
        bool available_ = true;
        std::uint64_t result_ns_ = 0;
    };

    void trigger(gl_event event)
    {
        for (auto& [id, hook] : hooks_)
            if (hook.first == event)
                hook.second();
    }

    std::map<std::uint64_t, std::pair<gl_event, std::function<void()>>> hooks_;
    std::uint64_t last_hook_id_ = 0;
};

} // namespace kesa::test
