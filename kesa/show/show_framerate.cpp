// Changing the show's frame rate without moving any clock, and anchoring a
// sub-sequence's own clock.
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_engine.h"

namespace kesa::show {

namespace {
/// Stores the rate on `engine` and anchors it at the time it showed before.
void change_rate(time_engine& engine, std::int32_t frame_rate_mhz)
{
    std::lock_guard<std::recursive_mutex> lock(engine.mutex());
    const timing::time now = engine.current_time();
    engine.set_framerate(frame_rate_mhz);
    engine.set_time(now);
}
} // namespace

void show_interface::set_framerate(std::int32_t frame_rate_mhz)
{
    {
        time_engine& engine = show_data_.show_clock_;
        std::lock_guard<std::recursive_mutex> lock(engine.mutex());
        const timing::time now = engine.current_time();
        engine.set_framerate(frame_rate_mhz);
        timing::set_default_frame_rate(frame_rate_mhz);
        engine.set_time(now);
    }
    show_data_.sequence_interface_.set_framerate(frame_rate_mhz);
    show_controller_.time_line_.build_time_regions();
}

void sequence_interface::set_framerate(std::int32_t frame_rate_mhz)
{
    for (sequence* s : sequences_)
        for (sub_sequence* ss : s->sub_sequences_)
            change_rate(ss->clock_, frame_rate_mhz);
}

void sub_sequence::set_time(const timing::time& t)
{
    std::lock_guard<std::recursive_mutex> lock(clock_.mutex());
    clock_.set_time(t);
}

} // namespace kesa::show
