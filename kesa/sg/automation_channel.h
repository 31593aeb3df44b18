// One axis of the stage-automation input: its recent values and rates, the
// present value with its velocity and acceleration, and the predictor that
// extrapolates the position a short time ahead to make up for latency.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace kesa::sg {

class automation_channel {
public:
    /// Extrapolation modes of `predict`.
    enum mode : std::int32_t { disabled = 0, speed = 1, acceleration = 2, motor_velocity = 3 };

    /// The value `lead_ms` ahead of now. An axis without a sample for longer
    /// than its timeout has stopped: its velocity, acceleration and value
    /// history are reset first.
    double predict(std::int32_t mode, std::int32_t lead_ms);
    double predict(std::int32_t mode, std::int32_t lead_ms, std::int64_t now_ms);

    std::list<double> recent_values_;   ///< newest first, at most 10
    std::list<double> recent_rates_;    ///< at most 10
    std::list<double> filtered_values_; ///< at most 5
    std::string name_;
    double value_ = 0.0;
    double velocity_ = 0.0;       ///< per second
    double motor_velocity_ = 0.0; ///< reported by the machine, per second
    double acceleration_ = 0.0;   ///< per second squared
    double min_seen_ = 2147483647.0;
    double max_seen_ = -2147483648.0;
    std::int64_t last_sample_ms_ = 0;
    double timeout_s_ = 0.0; ///< 0 or less: never stopped
    /// Whether the filter has run once; its first update starts with a reset.
    bool filter_started_ = false;

    /// The adaptive filter every protocol parser runs on a received value:
    /// smoothing, a dead band, speed and acceleration over `period` seconds
    /// (0.1 when not positive), and with `adaptive` a slower output while
    /// the value moves slowly. `now_ms` is the process millisecond clock.
    static void update(automation_channel& state, double sample, double period, double timeout, double dead_band,
                       double smoothing, bool adaptive, double speed_threshold, double sigma, bool log);
    static void update(automation_channel& state, double sample, double period, double timeout, double dead_band,
                       double smoothing, bool adaptive, double speed_threshold, double sigma, bool log,
                       std::int64_t now_ms);
};

/// The per-value state of the automation input's filter.
using automation_filter = automation_channel;

} // namespace kesa::sg
