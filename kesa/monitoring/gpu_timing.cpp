#include "kesa/monitoring/gpu_timing.h"

#include <algorithm>
#include <cstdio>

#include "kesa/log_record.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

namespace {

// A frame difference between GPU timestamps in milliseconds. A result older
// than its reference (a stale read after a context change, or no reference
// yet) gives 0 instead of an unsigned wrap-around of about 1.8e13 ms.
double difference_ms(std::uint64_t later_ns, std::uint64_t earlier_ns)
{
    if (earlier_ns == 0 || later_ns < earlier_ns)
        return 0.0;
    return static_cast<double>(later_ns - earlier_ns) / 1e6;
}

} // namespace

gpu_query_manager::~gpu_query_manager()
{
    std::shared_ptr<gpu_backend> backend;
    hook_ids ids;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        backend = backend_;
        ids.swap(hook_ids_);
        release_all_query_slots();
        profilers_.clear();
        for (auto& frame : frame_queries_)
            frame.query.reset();
    }
    if (backend)
        for (std::uint64_t id : ids)
            backend->remove_hook(id);
}

void gpu_query_manager::set_backend(std::shared_ptr<gpu_backend> backend)
{
    std::shared_ptr<gpu_backend> old_backend;
    hook_ids old_ids;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        release_all_query_slots();
        for (auto& frame : frame_queries_)
            frame = frame_query{};
        previous_result_ns_ = 0;
        old_backend = std::move(backend_);
        old_ids.swap(hook_ids_);
        backend_ = backend;
    }
    // The hook registry calls the handlers under its own lock, and they take
    // ours: never touch the registry while holding our mutex.
    if (old_backend)
        for (std::uint64_t id : old_ids)
            old_backend->remove_hook(id);
    if (backend) {
        hook_ids ids = register_hooks(*backend);
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        hook_ids_ = std::move(ids);
    }
}

std::shared_ptr<gpu_backend> gpu_query_manager::get_backend() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return backend_;
}

bool gpu_query_manager::is_current_context_main() const
{
    std::shared_ptr<gpu_backend> backend = get_backend();
    return backend && backend->is_current_context_main();
}

gpu_query_manager::hook_ids gpu_query_manager::register_hooks(gpu_backend& backend)
{
    hook_ids ids;
    ids.push_back(backend.add_hook(gpu_backend::gl_event::before_swap, [] { instance().on_before_swap(); }));
    ids.push_back(backend.add_hook(gpu_backend::gl_event::after_swap, [] { instance().on_after_swap(); }));
    ids.push_back(backend.add_hook(gpu_backend::gl_event::context_release, [] { instance().on_context_destroyed(); }));
    return ids;
}

void gpu_query_manager::add_profiler(profiler* record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    profilers_.push_back(record);
}

void gpu_query_manager::remove_profiler(profiler* record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    profilers_.erase(std::remove(profilers_.begin(), profilers_.end(), record), profilers_.end());
}

void gpu_query_manager::on_before_swap()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!backend_ || !backend_->is_current_context_main())
        return;
    if (!frame_queries_[0].query)
        for (auto& frame : frame_queries_)
            frame.query = backend_->make_query();
    frame_queries_[0].query->query_counter();
    frame_queries_[0].issue_ns = backend_->get_gpu_time_ns();
}

void gpu_query_manager::on_after_swap()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!backend_ || !backend_->is_current_context_main())
        return;

    frame_query& oldest = frame_queries_[2];
    if (oldest.query && oldest.query->is_issued()) {
        backend_->push_debug_group("waiting_for_queries");
        const double wait_start = timing::get_performance_time_ms();
        oldest.query->get_result(oldest.result_ns, true);
        const double wait = timing::get_performance_time_ms() - wait_start;
        wait_ms_.store(wait, std::memory_order_relaxed);
        if (wait > 0.1) {
            char text[96];
            std::snprintf(text, sizeof(text), "Long time waiting for queries: %.03f ms\n", wait);
            KESA_LOG_THROTTLED(3000, log_level_info, "", text);
        }
        backend_->pop_debug_group();
    }

    const std::uint64_t r = oldest.result_ns;
    latency_ms_.store(difference_ms(r, oldest.issue_ns), std::memory_order_relaxed);
    const double frame_ms = difference_ms(r, previous_result_ns_);
    gpu_frame_ms_.store(frame_ms, std::memory_order_relaxed);
    previous_result_ns_ = r;
    detail::rotate_queries(frame_queries_);

    for (profiler* record : profilers_) {
        std::uint64_t begin_ns = 0;
        std::uint64_t end_ns = 0;
        {
            std::lock_guard<std::recursive_mutex> record_lock(record->mutex_);
            auto& slot = record->query_slots_[2];
            if (!slot.begin || !slot.end)
                continue;
            slot.begin->get_result(begin_ns, false);
            slot.end->get_result(end_ns, false);
            detail::rotate_queries(record->query_slots_);
        }
        // An end still pending on the GPU reads as 0: no sample this frame.
        if (end_ns < begin_ns)
            continue;
        record->add_gpu_sample(static_cast<double>(end_ns - begin_ns) / 1e6, frame_ms);
    }
}

void gpu_query_manager::on_context_destroyed()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!backend_ || !backend_->is_current_context_main())
        return;
    release_all_query_slots();
}

void gpu_query_manager::shutdown()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (backend_ && backend_->is_current_context_main())
        release_all_query_slots();
    profilers_.clear();
    for (auto& frame : frame_queries_)
        frame = frame_query{};
}

void gpu_query_manager::release_all_query_slots()
{
    for (profiler* record : profilers_) {
        std::lock_guard<std::recursive_mutex> record_lock(record->mutex_);
        record->release_query_slots();
    }
}

} // namespace kesa::monitoring
