#include "kesa/timing/measurement.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

#include "kesa/timing/clock.h"

namespace kesa::timing {

namespace {

// The counter is the monotonic clock in nanoseconds.
constexpr double counter_frequency = 1e9;

} // namespace

high_precision_timer::high_precision_timer() = default;

std::int64_t high_precision_timer::counter_now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void high_precision_timer::start()
{
    start_count_ = counter_now();
}

void high_precision_timer::stop()
{
    stop_count_ = counter_now();
}

double high_precision_timer::elapsed_ms_until(std::int64_t counter) const
{
    return static_cast<double>(counter - start_count_) / counter_frequency * 1000.0;
}

double high_precision_timer::elapsed_ms() const
{
    return static_cast<double>(stop_count_ - start_count_) / counter_frequency * 1000.0;
}

rate_counter::rate_counter(std::string name, double period_s, bool print)
    : name_(std::move(name)), period_s_(period_s),
      base_time_us_(static_cast<std::int64_t>(get_performance_time_us())), print_(print)
{
}

double rate_counter::get_rate()
{
    const std::int64_t now = static_cast<std::int64_t>(get_performance_time_us()) - base_time_us_;
    const std::int64_t span = now - period_start_us_;
    if (span > 0 && static_cast<double>(span) >= period_s_ * 1000000.0) {
        last_rate_ = count_ / static_cast<double>(span) * 1000000.0;
        count_ = 0.0;
        period_start_us_ = now;
        if (print_)
            std::cout << name_ << last_rate_ << std::endl;
    }
    return last_rate_;
}

sample_history::sample_history(std::string name, std::int32_t stats_period_ms, std::uint64_t max_samples)
    : name_(std::move(name)), last_update_ms_(get_precise_time_ms()), stats_period_ms_(stats_period_ms),
      max_samples_(max_samples)
{
}

void sample_history::add(std::int32_t value, bool clear_after_update)
{
    dirty_ = true;
    samples_.push_back({value, get_performance_time_us()});
    while (samples_.size() > max_samples_)
        samples_.pop_front();

    const std::int64_t elapsed = get_precise_time_ms() - last_update_ms_;
    if (elapsed >= stats_period_ms_) {
        update_statistics();
        if (clear_after_update)
            samples_.clear();
        last_update_ms_ += elapsed;
    }
}

void sample_history::update_statistics()
{
    if (samples_.empty()) {
        min_ = max_ = 0;
    } else {
        min_ = max_ = samples_.front().value;
        for (const auto& s : samples_) {
            min_ = std::min(min_, s.value);
            max_ = std::max(max_, s.value);
        }
    }
    dirty_ = false;
}

std::int64_t sample_history::get_min()
{
    if (dirty_)
        update_statistics();
    return min_;
}

std::int64_t sample_history::get_max()
{
    if (dirty_)
        update_statistics();
    return max_;
}

std::uint64_t sample_history::get_mean() const
{
    if (samples_.empty())
        return 0;
    std::uint64_t sum = 0;
    for (const auto& s : samples_)
        sum += static_cast<std::uint64_t>(s.value);
    return sum / samples_.size();
}

double sample_history::get_mean_value() const
{
    if (samples_.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& s : samples_)
        sum += static_cast<double>(s.value);
    return sum / static_cast<double>(samples_.size());
}

double sample_history::get_standard_deviation() const
{
    if (samples_.empty())
        return 0.0;
    const double mean = get_mean_value();
    double sum = 0.0;
    for (const auto& s : samples_) {
        const double d = static_cast<double>(s.value) - mean;
        sum += d * d;
    }
    const double var = sum / static_cast<double>(samples_.size());
    return var > 0.0 ? std::sqrt(var) : 0.0;
}

double sample_history::get_sample_rate() const
{
    if (samples_.size() < 2)
        return 0.0;
    const double span = samples_.back().time_us - samples_.front().time_us;
    if (span <= 0.0)
        return 0.0;
    return static_cast<double>(samples_.size() - 1) * 1000000.0 / span;
}

scoped_duration::scoped_duration(std::string name, std::int64_t threshold_ms)
    : name_(std::move(name)), start_ms_(get_precise_time_ms()), threshold_ms_(threshold_ms)
{
}

scoped_duration::~scoped_duration()
{
    const std::int64_t elapsed = get_precise_time_ms() - start_ms_;
    if (elapsed >= threshold_ms_)
        std::cout << name_ << " duration : " << elapsed << " ms" << std::endl;
}

} // namespace kesa::timing
