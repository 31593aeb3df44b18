#include "kesa/show/time_engine.h"

#include "kesa/timing/clock.h"

namespace kesa::show {

time_engine::time_engine(std::int64_t frame_rate_mhz, bool network_sync)
    : frame_rate_mhz_(frame_rate_mhz > 0 ? frame_rate_mhz : timing::get_default_frame_rate()),
      network_sync_(network_sync)
{
    reference_ms_ = local_time_ms();
}

std::int32_t time_engine::framerate() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<std::int32_t>(frame_rate_mhz_);
}

void time_engine::set_framerate(std::int64_t frame_rate_mhz)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    frame_rate_mhz_ = frame_rate_mhz > 0 ? frame_rate_mhz : timing::get_default_frame_rate();
}

bool time_engine::network_sync() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return network_sync_;
}

void time_engine::set_speed(double speed)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Re-anchor first so that a change of speed does not move the time shown.
    timing::time now;
    current_time(now);
    reference_usec_ = now.usec;
    reference_ms_ = local_time_ms();
    speed_ = speed;
}

double time_engine::speed() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return speed_;
}

void time_engine::set_jump_threshold(double frames)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    jump_threshold_ = frames;
}

double time_engine::jump_threshold() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return jump_threshold_;
}

void time_engine::current_time(timing::time& out, const timing::time& offset) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const double elapsed_ms = speed_ == 0.0 ? 0.0 : local_time_ms() - reference_ms_;
    out.usec = reference_usec_ + elapsed_ms * 1000.0 * speed_ + offset.usec;
    out.frame_rate = frame_rate_mhz_;
}

void time_engine::set_time(const timing::time& t, double local_ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    reference_usec_ = t.usec;
    reference_ms_ = local_ms;
}

void time_engine::set_frame_counter(std::int64_t counter)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    frame_counter_ = counter;
}

void time_engine::set_frame_counter_rate(double hertz)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    frame_counter_rate_ = hertz;
}

double time_engine::local_time_ms() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (frame_counter_ != 0 && frame_counter_rate_ > 0.0)
        return static_cast<double>(frame_counter_) * 1000.0 / frame_counter_rate_;
    return timing::get_performance_time_ms();
}

double time_engine::network_sync_max_frame_offset() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return network_sync_max_frame_offset_;
}

void time_engine::set_network_sync_max_frame_offset(double frames)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    network_sync_max_frame_offset_ = frames;
}

double time_engine::network_sync_max_avg_frame_offset() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return network_sync_max_avg_frame_offset_;
}

void time_engine::set_network_sync_max_avg_frame_offset(double frames)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    network_sync_max_avg_frame_offset_ = frames;
}

std::uint32_t time_engine::network_sync_max_system_time_frame_offset() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return network_sync_max_system_time_frame_offset_;
}

void time_engine::set_network_sync_max_system_time_frame_offset(std::uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    network_sync_max_system_time_frame_offset_ = offset;
}

} // namespace kesa::show
