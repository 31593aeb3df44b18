// A value that moves linearly from one number to another over a duration,
// after a delay, on the millisecond clock (opacity, tracking faders).
#pragma once

#include <cstdint>

namespace kesa::sg {

/// Times are in seconds; `start_ms` is on timing::get_monotonic_ms. Every
/// operation has a form that takes the clock reading, for callers that
/// already hold one and for tests.
struct fade_value {
    std::int64_t start_ms = 0;
    double from = 0.0;
    double to = 0.0;
    double duration = 0.0;
    double delay = 0.0;

    fade_value() = default;
    /// Holds `v` at once.
    explicit fade_value(double v) : from(v), to(v) {}

    /// 0 before the fade starts, 1 once it ended; never a NaN (a fade of no
    /// duration jumps from 0 to 1 when its delay ends).
    double progress() const;
    double progress(std::int64_t now_ms) const;
    /// `to` once the fade ended, else the linear mix of `from` and `to`.
    double value() const;
    double value(std::int64_t now_ms) const;
    /// Starts a fade toward `target`. A running fade toward the same target
    /// only takes the new timing; with no duration and no delay the value
    /// jumps there.
    void set(double target, double duration_s, double delay_s);
    void set(double target, double duration_s, double delay_s, std::int64_t now_ms);
    /// `set`, answering the current target when only the timing of a fade
    /// toward it changed, else 0.
    double set_target(double target, double duration_s, double delay_s);
    double set_target(double target, double duration_s, double delay_s, std::int64_t now_ms);
};

/// The faded value of the scene model's persistence and operations.
using timed_value = fade_value;

} // namespace kesa::sg
