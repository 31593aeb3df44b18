#include "kesa/show/time_engine.h"

#include <cmath>

#include "kesa/socket/socket_udp.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {
using lock_type = std::lock_guard<std::recursive_mutex>;

std::int32_t effective_rate(std::int64_t frame_rate_mhz)
{
    return static_cast<std::int32_t>(frame_rate_mhz > 0 ? frame_rate_mhz : timing::get_default_frame_rate());
}

timing::time zero_time()
{
    timing::time t;
    t.frame_rate = timing::get_default_frame_rate();
    return t;
}
} // namespace

// The network constructor part (adapter lookup and its log line) lives with
// the rest of the sync in time_engine_sync.cpp.

time_engine::~time_engine() = default;

std::int32_t time_engine::framerate() const
{
    lock_type lock(mutex_);
    return framerate_;
}

void time_engine::set_framerate(std::int64_t frame_rate_mhz)
{
    lock_type lock(mutex_);
    framerate_ = effective_rate(frame_rate_mhz);
}

bool time_engine::network_sync() const
{
    lock_type lock(mutex_);
    return network_enabled_;
}

std::int64_t time_engine::local_time_ms() const
{
    lock_type lock(mutex_);
    if (frame_counter_ != 0 && frame_counter_rate_ > 0.0)
        return static_cast<std::int64_t>(static_cast<double>(frame_counter_) * 1000.0 / frame_counter_rate_);
    return timing::get_precise_time_ms();
}

timing::time time_engine::current_time(std::int64_t local_ms) const
{
    lock_type lock(mutex_);
    if (reference_local_ms_ == 0)
        return zero_time();
    const std::int64_t now = local_ms != 0 ? local_ms : local_time_ms();
    timing::time t = reference_time_;
    if (speed_ != 0.0)
        t.usec += speed_ * (static_cast<double>(now) * 1000.0 - static_cast<double>(reference_local_ms_) * 1000.0);
    // The clock never runs below zero.
    if (!(std::trunc(t.usec) > 0.0))
        return zero_time();
    return t;
}

void time_engine::anchor(const timing::time& t, std::int64_t local_ms)
{
    reference_time_ = t;
    anchor_time_ = t;
    anchor_frame_counter_ = frame_counter_;
    reference_local_ms_ = local_ms;
}

void time_engine::set_time(const timing::time& t, std::int64_t local_ms)
{
    lock_type lock(mutex_);
    anchor(t, local_ms != 0 ? local_ms : local_time_ms());
}

void time_engine::set_speed(double speed)
{
    lock_type lock(mutex_);
    const timing::time now = current_time();
    const bool running = speed_ <= -0.001 || speed_ >= 0.001;
    // A running clock whose time still equals its anchor keeps the anchor:
    // re-anchoring would add nothing but a rounding step.
    const bool keep = reference_local_ms_ != 0 && running && std::trunc(now.usec) == std::trunc(reference_time_.usec);
    if (!keep)
        anchor(now, local_time_ms());
    speed_ = speed;
}

double time_engine::speed() const
{
    lock_type lock(mutex_);
    return speed_;
}

void time_engine::set_frame_counter(std::uint32_t counter)
{
    lock_type lock(mutex_);
    frame_counter_ = counter;
}

void time_engine::set_frame_counter_rate(double hertz)
{
    lock_type lock(mutex_);
    frame_counter_rate_ = hertz;
}

void time_engine::set_jump_threshold(double frames)
{
    lock_type lock(mutex_);
    network_sync_max_frame_offset_ = frames;
}

double time_engine::jump_threshold() const
{
    lock_type lock(mutex_);
    return network_sync_max_frame_offset_;
}

void time_engine::set_mean_threshold(double value)
{
    lock_type lock(mutex_);
    network_sync_max_avg_frame_offset_ = value;
}

double time_engine::mean_threshold() const
{
    lock_type lock(mutex_);
    return network_sync_max_avg_frame_offset_;
}

void time_engine::set_process_threshold(std::int32_t frames)
{
    lock_type lock(mutex_);
    network_sync_max_system_time_frame_offset_ = frames;
}

std::int32_t time_engine::process_threshold() const
{
    lock_type lock(mutex_);
    return network_sync_max_system_time_frame_offset_;
}

} // namespace kesa::show
