// Clocks: the millisecond clock, the high-resolution counter clocks, and the
// small interval gate used for throttling.
#pragma once

#include <cstdint>

namespace kesa::timing {

/// Milliseconds since system start as a 32-bit count (wraps after about
/// 49.7 days), widened to 64 bits. Intervals should use get_monotonic_ms.
std::uint64_t get_time_ms();

/// Milliseconds of the monotonic clock, 64-bit: never wraps. Every interval,
/// throttle and timer is measured on it.
std::int64_t get_monotonic_ms();

/// High-resolution counter clocks.
std::int64_t get_precise_time_ms();
double get_performance_time_ms();
double get_performance_time_s();
double get_performance_time_us();

/// Milliseconds since the first call of this function.
std::int64_t get_uptime_ms();

/// True once more than `interval` ms have passed since the last restart.
class interval_gate {
public:
    explicit interval_gate(std::int64_t interval_ms) : interval_(interval_ms) {}

    bool has_elapsed() const;
    /// Starts a new interval now; an interval below 1 ms becomes 1 ms.
    void restart();

    std::int64_t interval() const { return interval_; }

private:
    std::int64_t start_ = 0;
    std::int64_t interval_;
};

} // namespace kesa::timing
