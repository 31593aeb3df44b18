// The show clock: a show time that advances with the local clock at a speed,
// at a frame rate, guarded by its own lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "kesa/timing/time.h"

namespace kesa::show {

/// A clock of the show (the show's own, each sub-sequence's, each proxy's).
/// Every operation takes the engine's recursive lock.
class time_engine {
public:
    /// `frame_rate_mhz` 0 or below: the process default rate.
    time_engine(std::int64_t frame_rate_mhz, bool network_sync);
    time_engine(const time_engine&) = delete;
    time_engine& operator=(const time_engine&) = delete;

    /// The frame rate in milli-hertz.
    std::int32_t framerate() const;
    void set_framerate(std::int64_t frame_rate_mhz);
    bool network_sync() const;

    /// 0 stops the clock at the time it shows now.
    void set_speed(double speed);
    double speed() const;
    /// The offset in frames at which a slave engine jumps to the master time.
    void set_jump_threshold(double frames);
    double jump_threshold() const;

    /// The current show time plus `offset`.
    void current_time(timing::time& out, const timing::time& offset = timing::time()) const;
    /// Anchors the clock: it shows `t` at the local time `local_ms`.
    void set_time(const timing::time& t, double local_ms);
    /// Network sync thresholds: frame offsets, and the system-time offset.
    double network_sync_max_frame_offset() const;
    void set_network_sync_max_frame_offset(double frames);
    double network_sync_max_avg_frame_offset() const;
    void set_network_sync_max_avg_frame_offset(double frames);
    std::uint32_t network_sync_max_system_time_frame_offset() const;
    void set_network_sync_max_system_time_frame_offset(std::uint32_t offset);

    /// The frame counter of the swap group and its rate (hertz).
    void set_frame_counter(std::int64_t counter);
    void set_frame_counter_rate(double hertz);
    /// Frame counter x 1000 / rate when both are set, else the wall clock (ms).
    double local_time_ms() const;

private:
    mutable std::recursive_mutex mutex_;
    std::int64_t frame_rate_mhz_;
    bool network_sync_;
    double speed_ = 1.0;
    double jump_threshold_ = 2.0;
    double network_sync_max_frame_offset_ = 2.0;
    double network_sync_max_avg_frame_offset_ = 1.0;
    std::uint32_t network_sync_max_system_time_frame_offset_ = 2;
    double reference_usec_ = 0.0;
    double reference_ms_ = 0.0;
    std::int64_t frame_counter_ = 0;
    double frame_counter_rate_ = 0.0;
};

} // namespace kesa::show
