// The measurement of one profiled section: CPU statistics from the
// high-precision timer and GPU statistics from GL timestamp queries.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/timing/measurement.h"

namespace kesa::monitoring {

class gpu_query;
class gpu_query_manager;

namespace detail {

/// A statistic written by one thread and read by others without a lock:
/// relaxed atomic access keeps those reads defined at the cost of a plain
/// load or store.
template <class T>
class relaxed_value {
public:
    relaxed_value(T value = T()) : value_(value) {}
    relaxed_value(const relaxed_value& other) : value_(other) {}
    relaxed_value& operator=(const relaxed_value& other)
    {
        *this = static_cast<T>(other);
        return *this;
    }
    operator T() const { return value_.load(std::memory_order_relaxed); }
    relaxed_value& operator=(T value)
    {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
};

/// Count, last, minimum, maximum, total and usage of one side (CPU or GPU)
/// of a section's measurements, in milliseconds.
struct side_statistics {
    static constexpr double no_minimum = std::numeric_limits<double>::max();

    relaxed_value<std::int32_t> count{0};
    relaxed_value<double> last{0.0};
    relaxed_value<double> min{no_minimum};
    relaxed_value<double> max{0.0};
    relaxed_value<double> total{0.0};
    relaxed_value<double> usage{0.0};

    /// Adds one duration; the usage is the owner's to set.
    void add(double duration_ms);
    void reset();
};

} // namespace detail

/// The values of one side as messages and recordings carry them.
struct side_values {
    std::int32_t count = 0;
    double last = 0.0;
    double min = std::numeric_limits<double>::max();
    double max = 0.0;
    double total = 0.0;
    double usage = 0.0;
};

/// The timing record of one section. Held by shared ownership so that a view
/// can keep it alive after its store dropped it.
class profiler {
public:
    /// Largest finite double: the minimum of an empty statistic.
    static constexpr double no_minimum = detail::side_statistics::no_minimum;

    /// A record for copies received from other hosts: empty name, CPU only.
    profiler();
    /// A record that measures CPU time when `cpu` and GPU time when `gpu`;
    /// GPU-timed records register with the GPU timing.
    profiler(std::string name, bool cpu, bool gpu);
    /// A snapshot for a message: every field under the source's lock, the
    /// query handles shared with it. The copy is not registered for GPU
    /// timing.
    profiler(const profiler& other);
    profiler& operator=(const profiler&) = delete;
    ~profiler();

    /// Enters the section: starts the timer and, on the main GL context,
    /// issues the GPU begin timestamp. Nothing while disabled.
    void start();
    /// Leaves the section and adds the CPU measurement. Nothing while disabled.
    void stop();

    /// Both counts, last, max, total and usage to 0, minimums to `no_minimum`.
    void reset_statistics();
    /// Statistics received from another host or read from a recording.
    void set_statistics(const side_values& cpu, const side_values& gpu);

    const std::string& get_name() const { return name_; }
    std::uint32_t get_id() const { return id_; }
    void set_id(std::uint32_t id) { id_ = id; }
    bool is_cpu() const { return cpu_; }
    bool is_gpu() const { return gpu_; }
    bool is_enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }
    bool is_running() const { return running_; }
    bool is_gpu_pending() const { return gpu_pending_; }

    std::int32_t get_num_iter() const { return cpu_stats_.count; }
    double get_cpu_last() const { return cpu_stats_.last; }
    double get_cpu_min() const { return cpu_stats_.min; }
    double get_cpu_max() const { return cpu_stats_.max; }
    double get_cpu_total() const { return cpu_stats_.total; }
    /// Share of one second spent in the section, in percent.
    double get_cpu_usage() const { return cpu_stats_.usage; }

    std::int32_t get_gpu_count() const { return gpu_stats_.count; }
    double get_gpu_last() const { return gpu_stats_.last; }
    double get_gpu_min() const { return gpu_stats_.min; }
    double get_gpu_max() const { return gpu_stats_.max; }
    double get_gpu_total() const { return gpu_stats_.total; }
    /// The last GPU duration as a share of the last GPU frame time, in percent.
    double get_gpu_usage() const { return gpu_stats_.usage; }

private:
    friend class gpu_query_manager;

    struct query_slot {
        std::shared_ptr<gpu_query> begin;
        std::shared_ptr<gpu_query> end;
    };

    void add_gpu_sample(double duration_ms, double frame_ms);
    void release_query_slots();

    mutable std::recursive_mutex mutex_;
    // Only records made to measure are in the GPU timing's list.
    bool registered_ = false;
    bool cpu_ = true;
    bool gpu_ = false;
    std::string name_;
    std::uint32_t id_ = 0;
    detail::relaxed_value<bool> enabled_{true};
    detail::relaxed_value<bool> running_{false};
    detail::side_statistics cpu_stats_;
    detail::side_statistics gpu_stats_;
    timing::high_precision_timer timer_;
    detail::relaxed_value<bool> gpu_pending_{false};
    // Slot 0 takes the timestamps of the frame being drawn, slots 1 and 2
    // those of the two frames before; the GPU timing reads slot 2.
    std::array<query_slot, 3> query_slots_;
};

} // namespace kesa::monitoring
