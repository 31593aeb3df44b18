// The timer step that drives the show clock's network sync: start-up
// listening, the on/off switch of the play-head follow mode, the send
// interval of master and slave, one receive per tick.
#pragma once

#include <cstdint>
#include <functional>

namespace kesa::show {

class time_engine;

/// One per server, run on the global timer thread only.
class time_sync_pump {
public:
    /// What the server is when a tick runs.
    struct server_state {
        /// The network is set "Offline": the tick does nothing.
        bool offline = false;
        /// The system mode sends ("Controller" or "Display Master").
        bool sends = false;
        /// The time line's play-head follow mode (2: no network sync).
        std::int32_t playhead_follow_mode = 0;
    };

    /// `sleep_ms` waits between the start-up receives; `clock_ms` measures
    /// the send interval (both replaceable by tests).
    time_sync_pump();
    time_sync_pump(std::function<void(std::int64_t)> sleep_ms, std::function<std::int64_t()> clock_ms);

    /// One tick on `engine`. Exceptions are caught and logged.
    void tick(time_engine& engine, const server_state& state);

    /// The engine's master flag as the last tick left it.
    bool is_master() const { return is_master_; }

private:
    void run(time_engine& engine, const server_state& state);

    std::function<void(std::int64_t)> sleep_ms_;
    std::function<std::int64_t()> clock_ms_;
    bool listened_ = false;
    bool is_master_ = false;
    bool sent_ = false;
    std::int64_t last_send_ms_ = 0;
};

} // namespace kesa::show
