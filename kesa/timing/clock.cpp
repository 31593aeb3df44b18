#include "kesa/timing/clock.h"

#include <algorithm>
#include <ctime>

namespace kesa::timing {

namespace {

std::int64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

std::uint64_t get_time_ms()
{
    // The 1 ms timer resolution request of other platforms is not needed:
    // the monotonic clock already has that resolution.
    return static_cast<std::uint32_t>(monotonic_ns() / 1000000LL);
}

std::int64_t get_monotonic_ms()
{
    return monotonic_ns() / 1000000LL;
}

std::int64_t get_precise_time_ms()
{
    return static_cast<std::int64_t>(get_performance_time_ms());
}

double get_performance_time_ms()
{
    return static_cast<double>(monotonic_ns()) / 1e6;
}

double get_performance_time_s()
{
    return static_cast<double>(monotonic_ns()) / 1e9;
}

double get_performance_time_us()
{
    return static_cast<double>(monotonic_ns()) / 1e3;
}

std::int64_t get_uptime_ms()
{
    static const std::int64_t first = get_monotonic_ms();
    return get_monotonic_ms() - first;
}

bool interval_gate::has_elapsed() const
{
    return get_monotonic_ms() - start_ > interval_;
}

void interval_gate::restart()
{
    interval_ = std::max<std::int64_t>(interval_, 1);
    start_ = get_monotonic_ms();
}

} // namespace kesa::timing
