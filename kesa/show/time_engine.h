// The show clock: a show time that advances with the local clock at a speed
// from an anchor, guarded by its own recursive lock; the show's own engine
// also keeps the clocks of a group of servers in step over UDP (one elected
// master, the others correcting onto its time code).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/timing/date_time.h"
#include "kesa/timing/measurement.h"
#include "kesa/timing/time.h"

namespace kesa::socket {
class socket_udp;
}

namespace kesa::show {

/// A clock of the show (the show's own, each sub-sequence's, each proxy's,
/// each time auto-parameter's). Every operation takes the engine's
/// recursive lock; callers that need several reads to agree take `mutex`
/// around them.
class time_engine {
public:
    /// The multicast group of the sync lines.
    static constexpr const char* sync_multicast_group = "236.10.10.8";
    static constexpr std::int32_t default_sync_port = 60031;
    /// Silence of the master after which another server may take over.
    static constexpr std::int64_t master_timeout_ms = 5000;

    /// `frame_rate_mhz` 0 or below: the process default rate. With network
    /// sync on, the engine finds its adapter for configuration toggle 26 and
    /// logs it; the sockets open at the first send or receive.
    time_engine(std::int64_t frame_rate_mhz, bool network_sync);
    ~time_engine();
    time_engine(const time_engine&) = delete;
    time_engine& operator=(const time_engine&) = delete;

    /// Guards every field; recursive because operations call each other.
    std::recursive_mutex& mutex() const { return mutex_; }

    /// The frame rate in milli-hertz.
    std::int32_t framerate() const;
    /// Stores the rate (0 or below: the process default); the clock is not moved.
    void set_framerate(std::int64_t frame_rate_mhz);
    /// Whether network sync is on.
    bool network_sync() const;

    /// Frame counter x 1000 / its rate when both are set, else the precise
    /// millisecond clock. All sync traffic and anchors use this clock.
    std::int64_t local_time_ms() const;
    /// The show time at local time `local_ms` (0 = now); 0 until anchored,
    /// never below 0.
    timing::time current_time(std::int64_t local_ms = 0) const;
    /// The show time now into `out`.
    void current_time(timing::time& out) const { out = current_time(std::int64_t{0}); }
    /// Anchors the clock: it shows `t` at local time `local_ms` (0 = now).
    void set_time(const timing::time& t, std::int64_t local_ms = 0);

    /// Changes the speed without moving the time shown (0 = paused).
    void set_speed(double speed);
    double speed() const;
    void pause() { set_speed(0.0); }
    void play() { set_speed(1.0); }

    /// The output's frame counter (0 = none) and its rate in hertz.
    void set_frame_counter(std::uint32_t counter);
    void set_frame_counter_rate(double hertz);

    /// Offset in frames at which a slave jumps to the master's time code.
    void set_jump_threshold(double frames);
    double jump_threshold() const;
    /// Mean offset (ms) over the recent lines at which a slave jumps.
    void set_mean_threshold(double value);
    double mean_threshold() const;
    /// Drift in frames of the system-time tracking.
    void set_process_threshold(std::int32_t frames);
    std::int32_t process_threshold() const;

    // Network sync (the show's engine only). The pump calls these from the
    // global timer thread.

    /// Switches sync on or off; a change forgets the election.
    void set_enabled(bool enabled);
    /// Moves the sync to the adapter with that network id (0 = default adapter).
    void set_network_id(std::int32_t network_id);
    void set_port(std::int32_t port);
    /// Opens new sockets for multicast (true) or broadcast (false).
    void open_socket(bool multicast);
    /// Builds and sends one sync line.
    void send_sync();
    /// Handles at most one received datagram; never waits.
    void udp_receive_sync();

    /// This engine's own line was the last accepted master line.
    bool is_master() const;
    /// The identity of the current master (-1 = none).
    std::int32_t master_id() const;
    /// Local time of the last accepted master line.
    std::int64_t master_heard_ms() const;
    std::int32_t ip_id() const;
    std::string address() const;
    std::int32_t port() const;
    std::int32_t multicast_mode() const;
    /// Free-run positions by clip id; sent once by the master, taken by slaves.
    void set_free_run_position(std::int32_t clip_id, std::int64_t position);
    std::map<std::int32_t, std::int64_t> free_run_positions() const;
    /// The positions received, emptying the map: each is applied once.
    std::map<std::int32_t, std::int64_t> take_free_run_positions();
    /// Sends the date-time tail with every line (off unless a caller asks).
    void set_send_system_time(bool on);
    /// The date-time of the last SYST tail sent or received.
    timing::date_time system_time() const;

private:
    struct received_line;
    /// Reopens the sockets when toggle 26 no longer matches them.
    void check_multicast_mode();
    /// True when a datagram from `sender` carrying this engine's identity
    /// is this engine's own line, sent back by the group or the broadcast.
    bool is_own_sender(const std::string& sender) const;
    void apply_line(const received_line& line, std::int64_t local_ms, const std::string& sender);
    void track_process_time(std::int64_t received_delta_ms);
    void correct_clock(double time_code_usec, std::int64_t local_ms);
    /// The re-anchoring of a local change: reference and anchor take `t`.
    void anchor(const timing::time& t, std::int64_t local_ms);

    mutable std::recursive_mutex mutex_;
    std::shared_ptr<socket::socket_udp> send_socket_;
    std::shared_ptr<socket::socket_udp> receive_socket_;
    std::map<std::int32_t, std::int64_t> free_run_positions_;
    timing::sample_history sync_history_{"Time engine sync diff:", 1000, 30};
    std::string address_;
    std::int32_t ip_id_ = -1;
    std::int32_t port_ = default_sync_port;
    std::int32_t network_id_ = 0;
    std::int32_t master_id_ = -1;
    std::int64_t master_heard_ms_ = 0;
    std::int32_t network_sync_max_system_time_frame_offset_ = 2;
    std::int64_t process_reference_ms_ = 0;
    timing::sample_history process_history_{"Time engine process time sync diff:", 1000, 30};
    timing::time reference_time_;
    std::int64_t reference_local_ms_ = 0;
    timing::time anchor_time_;
    std::uint32_t frame_counter_ = 0;
    std::uint32_t anchor_frame_counter_ = 0;
    double frame_counter_rate_ = 0.0;
    double speed_ = 1.0;
    std::int32_t framerate_;
    bool network_enabled_;
    bool is_master_ = false;
    std::int32_t multicast_mode_ = -1;
    double network_sync_max_frame_offset_ = 0.5;
    double network_sync_max_avg_frame_offset_ = 0.1;
    bool send_system_time_ = false;
    timing::date_time system_time_;
    /// The adapter's IPv4 address and the sender address of the current
    /// master: two servers on different subnets may share a last number.
    std::string adapter_address_;
    std::string master_address_;
};

} // namespace kesa::show
