#include "kesa/show/time_sync_pump.h"

#include <chrono>
#include <exception>
#include <thread>

#include "kesa/log_stream.h"
#include "kesa/show/time_engine.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {
constexpr int start_up_receives = 5;
constexpr std::int64_t start_up_gap_ms = 100;
constexpr std::int64_t master_send_interval_ms = 33;
constexpr std::int64_t slave_send_interval_ms = 100;
} // namespace

time_sync_pump::time_sync_pump()
    : time_sync_pump([](std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
                     timing::get_monotonic_ms)
{
}

time_sync_pump::time_sync_pump(std::function<void(std::int64_t)> sleep_ms, std::function<std::int64_t()> clock_ms)
    : sleep_ms_(std::move(sleep_ms)), clock_ms_(std::move(clock_ms))
{
}

void time_sync_pump::tick(time_engine& engine, const server_state& state)
{
    try {
        run(engine, state);
    } catch (...) {
        log_error() << "sivrel_model : exception during UDP send/receive sync";
    }
}

void time_sync_pump::run(time_engine& engine, const server_state& state)
{
    if (state.offline)
        return;
    // A starting server learns the current master before it speaks.
    if (state.sends && !listened_) {
        listened_ = true;
        for (int i = 0; i < start_up_receives; ++i) {
            engine.udp_receive_sync();
            sleep_ms_(start_up_gap_ms);
        }
    }
    engine.set_enabled(state.playhead_follow_mode != 2);
    if (state.sends) {
        const std::int64_t now = clock_ms_();
        const std::int64_t interval = is_master_ ? master_send_interval_ms : slave_send_interval_ms;
        if (!sent_ || now - last_send_ms_ > interval) {
            engine.send_sync();
            last_send_ms_ = now;
            sent_ = true;
        }
    }
    engine.udp_receive_sync();
    is_master_ = engine.is_master();
}

} // namespace kesa::show
