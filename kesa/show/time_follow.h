// How the show follows time from outside and keeps free-running clips of
// several servers in step: the time code sources and the LTC chase, the
// free-run position exchange and the pause cues. The show render reaches
// these steps through its render hooks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kesa/log_stream.h"
#include "kesa/timing/time.h"

namespace kesa {
struct cue;
}

namespace kesa::show {

class show_interface;
class layer;
class sequence;
namespace type {
struct time_code_parameters;
}

/// The chase's memory between frames.
struct ltc_chase_state {
    /// The last time code, at its source's rate, and the one before it.
    timing::time ltc_time;
    timing::time previous_ltc_time;
    std::int32_t play_count = 0;
    std::int32_t pause_count = 0;
    std::int32_t consecutive_count = 0;
    /// When the chase last reported a re-sync: each show (and each test's
    /// show) keeps its own 3 s quiet period.
    throttle_site resync_report;
};

/// What the show keeps for following time; one per show.
struct show_follow_state {
    /// The time code module's flag: sources are read and chased only while it is set.
    bool time_code_flag = true;
    ltc_chase_state chase;
    /// The show time of the previous frame and, per sub-sequence with its
    /// own clock, that clock's time at the previous frame.
    timing::time previous_show_time;
    std::map<std::int32_t, timing::time> previous_sub_sequence_times;
    /// Posts a toolkit event for a control (the time line's "Play" and
    /// "Pause"); by default into the toolkit's queue.
    std::function<void(std::int32_t control_id, const std::string& text)> post_control_event;
    /// The cue with that id, or null (the cue service's records).
    std::function<const cue*(std::int32_t cue_id)> find_cue;
    /// A free-running media layer's position in frames (-1 without an open
    /// player) and its seek; by default the layer's player.
    std::function<std::int64_t(layer&)> media_position;
    std::function<void(layer&, std::int64_t frame)> seek_media;
};

/// The packed time code of a source converted to `rate_mhz`, its offset
/// applied (never below 0, wrapping at midnight); `stamp` records that the
/// chase asked for it.
std::int64_t current_time_code(type::time_code_parameters& source, std::int64_t rate_mhz, bool stamp);

/// The computer's clock as a packed time code: `ms_of_day` milliseconds
/// after midnight at a rate in mHz (not positive: the default rate).
std::int64_t clock_time_code(std::int64_t ms_of_day, std::int64_t fps_mhz);

/// The time code flag is set, the time line's source exists and its chase is on.
bool ltc_active(show_interface& show);
/// The chase step of the frame; returns `ltc_active` as it was at its start.
bool update_ltc(show_interface& show);
/// Reads every time code source the module runs (LTC decoders, MIDI, clock).
void refresh_time_code_sources(show_interface& show);

/// The text and colour of the 330 x 64 time code display.
struct time_code_display {
    std::string text = "00:00:00:00";
    std::array<double, 4> colour{1.0, 1.0, 1.0, 1.0};
};
time_code_display time_code_display_state(show_interface& show, std::int64_t now_ms);

/// Draws the display into the module's 330 x 64 texture (GL context
/// current); viewport, depth test and blending are restored.
void draw_time_code_display(show_interface& show, std::int64_t now_ms);
/// The module's step of the frame: the sources, then the display when its panel is shown.
void render_ltc(show_interface& show);

/// The master's step: where every free-running layer of the current sequence is.
void send_free_run_sync(show_interface& show);
/// A slave's step: pulls free-running layers onto the master's positions.
void receive_free_run_sync(show_interface& show);
/// Stops the show or a sub-sequence clock at the start of a pausing Cue clip.
void pre_check_pause_cue(show_interface& show);

/// The layers of every sub-sequence of the sequence in order; a free
/// sub-sequence gives the layers of its holder's copy instead (none without one).
std::vector<layer*> collect_layers(sequence& seq);

/// Fills the show render's hooks for these steps.
void install_time_follow_hooks();

} // namespace kesa::show
