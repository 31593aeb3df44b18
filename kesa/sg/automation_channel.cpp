#include "kesa/sg/automation_channel.h"

#include <cmath>
#include <iterator>

#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"

namespace kesa::sg {

double automation_channel::predict(std::int32_t mode, std::int32_t lead_ms)
{
    return predict(mode, lead_ms, timing::get_monotonic_ms());
}

double automation_channel::predict(std::int32_t mode, std::int32_t lead_ms, std::int64_t now_ms)
{
    if (timeout_s_ > 0.0 && static_cast<double>(now_ms - last_sample_ms_) / 1000.0 > timeout_s_) {
        velocity_ = 0.0;
        acceleration_ = 0.0;
        recent_values_.clear();
    }
    const double t = static_cast<double>(now_ms + lead_ms - last_sample_ms_) / 1000.0;
    switch (mode) {
    case speed:
        return value_ + velocity_ * t;
    case acceleration:
        // v t + a t^2 as the machines' drivers expect it, not v t + a t^2 / 2.
        return value_ + (acceleration_ * t + velocity_) * t;
    case motor_velocity:
        return value_ + motor_velocity_ * t;
    default:
        return value_;
    }
}

} // namespace kesa::sg

namespace kesa::sg {

namespace {

constexpr double level_floor = 2147483647.0;
constexpr double level_ceiling = -2147483648.0;

void push_front_capped(std::list<double>& list, double v, std::size_t cap)
{
    list.push_front(v);
    while (list.size() > cap)
        list.pop_back();
}

void reset_levels(automation_channel& s)
{
    s.min_seen_ = level_floor;
    s.max_seen_ = level_ceiling;
}

// The weighted mean of the speed history, newest weighing 1 / sigma, the
// next 1 / sigma^2 and so on; false when the weights leave the finite range.
bool weighted_speed(const std::list<double>& speeds, double sigma, double& mean)
{
    double sum = 0.0;
    double weights = 0.0;
    double weight = 1.0;
    for (double v : speeds) {
        weight /= sigma;
        sum += v * weight;
        weights += weight;
    }
    mean = sum / weights;
    return std::isfinite(mean) && weights > 0.0;
}

} // namespace

void automation_channel::update(automation_channel& state, double sample, double period, double timeout,
                                double dead_band, double smoothing, bool adaptive, double speed_threshold,
                                double sigma, bool log)
{
    update(state, sample, period, timeout, dead_band, smoothing, adaptive, speed_threshold, sigma, log,
           timing::get_monotonic_ms());
}

void automation_channel::update(automation_channel& s, double sample, double period, double timeout,
                                double dead_band, double smoothing, bool adaptive, double speed_threshold,
                                double sigma, bool log, std::int64_t now_ms)
{
    // A value that is not a number would stay in every history.
    if (!std::isfinite(sample))
        return;
    const double p = period > 0.0 ? period : 0.1;
    std::int64_t elapsed = now_ms - s.last_sample_ms_;
    if (!s.filter_started_ || elapsed > 100) {
        if (log)
            log_info() << "Reset Adaptive filtering \n";
        s.filtered_values_.clear();
        s.recent_rates_.clear();
        reset_levels(s);
        s.filter_started_ = true;
    }
    s.last_sample_ms_ = now_ms;
    s.timeout_s_ = timeout;

    if (smoothing > 0.0 && !s.recent_values_.empty())
        sample = sample * (1.0 - smoothing) + smoothing * s.recent_values_.front();
    push_front_capped(s.recent_values_, sample, 10);

    if (s.recent_values_.size() < 3) {
        s.value_ = s.recent_values_.front();
        return;
    }
    auto it = s.recent_values_.begin();
    const double c = *it++;
    const double d = *it++;
    const double e = *it;
    const double delta = c - d;
    double speed = delta / p;
    double acceleration = (speed - (d - e) / p) / p;
    if (dead_band > 0.0 && dead_band > std::abs(delta)) {
        speed = 0.0;
        acceleration = 0.0;
    } else {
        s.value_ = c;
    }
    s.velocity_ = speed;
    s.acceleration_ = acceleration;

    if (!adaptive) {
        s.recent_rates_.clear();
        s.filtered_values_.clear();
        reset_levels(s);
        return;
    }
    double mean = 0.0;
    // A sigma of 0 or less has no weights: the adaptive stage waits for a
    // usable one.
    if (s.recent_rates_.size() >= 10 && sigma > 0.0 && weighted_speed(s.recent_rates_, sigma, mean)) {
        if (mean > s.max_seen_)
            s.max_seen_ = mean;
        if (mean < s.min_seen_)
            s.min_seen_ = mean;
        if (s.max_seen_ > s.min_seen_) {
            const double level = (mean - s.min_seen_) / (s.max_seen_ - s.min_seen_);
            if (speed_threshold > level && speed_threshold > 0.0 && s.filtered_values_.size() == 5) {
                const double q = 1.0 - (speed_threshold - level) / speed_threshold;
                const double o1 = s.filtered_values_.front();
                const double o2 = *std::next(s.filtered_values_.begin());
                s.value_ = (1.0 - q) * o2 + q * o1;
                if (log)
                    log_info() << "Adaptive filtering : " << q << " -- [ " << o1 << " , " << o2 << " ] --> "
                               << s.value_ << "\n";
            }
        }
    }
    // Two samples within one millisecond count as one millisecond apart.
    if (elapsed < 1)
        elapsed = 1;
    push_front_capped(s.recent_rates_, delta / static_cast<double>(elapsed), 10);
    push_front_capped(s.filtered_values_, s.value_, 5);
}

} // namespace kesa::sg
