#include "kesa/monitoring/section_record.h"

#include <algorithm>

#include "kesa/kesa_utils.h"
#include "kesa/monitoring/gpu_timing.h"

namespace kesa::monitoring {

namespace detail {

void side_statistics::add(double duration_ms)
{
    count = count + 1;
    last = duration_ms;
    min = std::min<double>(duration_ms, min);
    max = std::max<double>(duration_ms, max);
    total = total + duration_ms;
}

void side_statistics::reset()
{
    count = 0;
    last = 0.0;
    min = no_minimum;
    max = 0.0;
    total = 0.0;
    usage = 0.0;
}

} // namespace detail

profiler::profiler() = default;

profiler::profiler(std::string name, bool cpu, bool gpu) : cpu_(cpu), gpu_(gpu), name_(std::move(name))
{
    if (gpu_) {
        gpu_query_manager::instance().add_profiler(this);
        registered_ = true;
    }
}

profiler::profiler(const profiler& other)
{
    std::lock_guard<std::recursive_mutex> lock(other.mutex_);
    cpu_ = other.cpu_;
    gpu_ = other.gpu_;
    name_ = other.name_;
    id_ = other.id_;
    enabled_ = other.enabled_;
    running_ = other.running_;
    cpu_stats_ = other.cpu_stats_;
    gpu_stats_ = other.gpu_stats_;
    timer_ = other.timer_;
    gpu_pending_ = other.gpu_pending_;
    query_slots_ = other.query_slots_;
}

profiler::~profiler()
{
    if (!registered_)
        return;
    gpu_query_manager::instance().remove_profiler(this);
    // Queries released away from the main context are left to the GL
    // layer's query objects, which delete their names in their own contexts.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    release_query_slots();
}

void profiler::start()
{
    if (!enabled_)
        return;
    if (cpu_)
        timer_.start();
    if (gpu_) {
        auto& manager = gpu_query_manager::instance();
        std::shared_ptr<gpu_backend> backend = manager.get_backend();
        if (backend && backend->is_current_context_main()) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!query_slots_[0].begin) {
                for (auto& slot : query_slots_) {
                    slot.begin = backend->make_query();
                    slot.end = backend->make_query();
                }
                // Prime the two older slots so that the reads of the next two
                // frames find results.
                for (std::size_t i = 1; i < query_slots_.size(); ++i) {
                    query_slots_[i].begin->query_counter();
                    query_slots_[i].end->query_counter();
                }
            }
            gpu_pending_ = true;
            query_slots_[0].begin->query_counter();
        }
    }
    running_ = true;
}

void profiler::stop()
{
    if (!enabled_)
        return;
    if (cpu_) {
        cpu_stats_.add(timer_.elapsed_ms_until(timing::high_precision_timer::counter_now()));
        cpu_stats_.usage = cpu_stats_.total * 0.1;
    }
    if (gpu_) {
        if (gpu_pending_) {
            auto& manager = gpu_query_manager::instance();
            std::shared_ptr<gpu_backend> backend = manager.get_backend();
            const bool is_main = backend && backend->is_current_context_main();
            report_assertion(is_main, "gl::gl_context::is_current_context_main()", __FILE__, __LINE__);
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // The slots are gone when the context was destroyed in between.
            if (backend && query_slots_[0].end)
                query_slots_[0].end->query_counter();
        }
        gpu_pending_ = false;
    }
    running_ = false;
}

void profiler::reset_statistics()
{
    cpu_stats_.reset();
    gpu_stats_.reset();
}

void profiler::set_statistics(const side_values& cpu, const side_values& gpu)
{
    auto assign = [](detail::side_statistics& to, const side_values& from) {
        to.count = from.count;
        to.last = from.last;
        to.min = from.min;
        to.max = from.max;
        to.total = from.total;
        to.usage = from.usage;
    };
    assign(cpu_stats_, cpu);
    assign(gpu_stats_, gpu);
}

void profiler::add_gpu_sample(double duration_ms, double frame_ms)
{
    gpu_stats_.add(duration_ms);
    // Without a frame time there is no share to give: an infinite or NaN
    // usage would poison every message that carries it.
    gpu_stats_.usage = frame_ms > 0.0 ? duration_ms * 100.0 / frame_ms : 0.0;
}

void profiler::release_query_slots()
{
    for (auto& slot : query_slots_) {
        slot.begin.reset();
        slot.end.reset();
    }
}

} // namespace kesa::monitoring
