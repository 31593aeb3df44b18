// Stopwatches, event-rate counters, rolling sample statistics and a scoped
// duration printer, all on the high-resolution counter clock.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace kesa::timing {

class high_precision_timer_base {
public:
    virtual ~high_precision_timer_base() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual double elapsed_ms_until(std::int64_t counter) const = 0;
    virtual double elapsed_ms() const = 0;
};

/// Start/stop stopwatch on the performance counter.
class high_precision_timer : public high_precision_timer_base {
public:
    high_precision_timer();
    void start() override;
    void stop() override;
    /// Milliseconds from the start to a counter value (see `counter_now`).
    double elapsed_ms_until(std::int64_t counter) const override;
    /// Milliseconds from the start to the stop.
    double elapsed_ms() const override;

    /// The current counter value.
    static std::int64_t counter_now();

private:
    std::int64_t start_count_ = 0;
    std::int64_t stop_count_ = 0;
};

/// Counts events and reports them per second once per period.
class rate_counter {
public:
    rate_counter(std::string name, double period_s, bool print = false);

    void add(double amount) { count_ += amount; }
    /// Events per second over the last complete period.
    double get_rate();

private:
    std::string name_;
    double period_s_;
    std::int64_t base_time_us_;
    std::int64_t period_start_us_ = 0;
    double count_ = 0.0;
    double last_rate_ = 0.0;
    bool print_;
};

/// The newest samples with their times and statistics over them.
class sample_history {
public:
    sample_history(std::string name, std::int32_t stats_period_ms, std::uint64_t max_samples);

    void add(std::int32_t value, bool clear_after_update = false);
    std::int64_t get_min();
    std::int64_t get_max();
    std::uint64_t get_mean() const;
    double get_mean_value() const;
    double get_standard_deviation() const;
    /// Samples per second between the oldest and the newest sample.
    double get_sample_rate() const;

    std::size_t size() const { return samples_.size(); }
    /// Removes every sample.
    void clear()
    {
        samples_.clear();
        dirty_ = true;
    }
    const std::string& name() const { return name_; }

private:
    struct sample {
        std::int64_t value;
        double time_us;
    };
    void update_statistics();

    std::list<sample> samples_;
    std::string name_;
    std::int64_t last_update_ms_;
    std::int32_t stats_period_ms_;
    std::int64_t min_ = 0;
    std::int64_t max_ = 0;
    std::uint64_t max_samples_;
    bool dirty_ = true;
};

/// Prints "<name> duration : <n> ms" on the console when the scope took at
/// least the threshold.
class scoped_duration {
public:
    scoped_duration(std::string name, std::int64_t threshold_ms);
    ~scoped_duration();
    scoped_duration(const scoped_duration&) = delete;
    scoped_duration& operator=(const scoped_duration&) = delete;

private:
    std::string name_;
    std::int64_t start_ms_;
    std::int64_t threshold_ms_;
};

} // namespace kesa::timing
