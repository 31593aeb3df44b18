#include "kesa/sg/fade_value.h"

#include <algorithm>

#include "kesa/timing/clock.h"

namespace kesa::sg {

double fade_value::progress() const { return progress(timing::get_monotonic_ms()); }

double fade_value::progress(std::int64_t now_ms) const
{
    if (duration <= 0.0 && delay <= 0.0)
        return 1.0;
    const double elapsed = std::max(0.0, static_cast<double>(now_ms - start_ms) / 1000.0 - delay);
    // A fade of no duration but a delay would divide 0 by 0 until its delay
    // ends: it is a step at the end of the delay instead.
    if (duration <= 0.0)
        return static_cast<double>(now_ms - start_ms) / 1000.0 >= delay ? 1.0 : 0.0;
    return elapsed / duration;
}

double fade_value::value() const { return value(timing::get_monotonic_ms()); }

double fade_value::value(std::int64_t now_ms) const
{
    const double p = progress(now_ms);
    if (p >= 1.0)
        return to;
    return p * to + (1.0 - p) * from;
}

void fade_value::set(double target, double duration_s, double delay_s)
{
    set(target, duration_s, delay_s, timing::get_monotonic_ms());
}

void fade_value::set(double target, double duration_s, double delay_s, std::int64_t now_ms)
{
    const bool timed = duration_s != 0.0 || delay_s != 0.0;
    if (timed && target == to) {
        duration = duration_s;
        delay = delay_s;
        return;
    }
    if (timed) {
        from = value(now_ms);
        to = target;
    } else {
        from = to = target;
    }
    start_ms = now_ms;
    delay = delay_s;
    duration = duration_s;
}

double fade_value::set_target(double target, double duration_s, double delay_s)
{
    return set_target(target, duration_s, delay_s, timing::get_monotonic_ms());
}

double fade_value::set_target(double target, double duration_s, double delay_s, std::int64_t now_ms)
{
    const bool retimed = (duration_s != 0.0 || delay_s != 0.0) && target == to;
    set(target, duration_s, delay_s, now_ms);
    return retimed ? to : 0.0;
}

} // namespace kesa::sg
