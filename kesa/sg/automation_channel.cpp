#include "kesa/sg/automation_channel.h"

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
