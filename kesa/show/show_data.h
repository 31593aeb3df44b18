// The show model: the show-wide settings, the show clock, the shared time
// code list and the sequence interface that owns every sequence.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kesa/show/container_state.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_types.h"
#include "kesa/show/time_engine.h"
#include "kesa/timing/time.h"

namespace kesa::show {

using clip_colour = std::array<double, 4>;

/// The show's settings and data. Built and used on the main thread.
class show_data {
public:
    show_data();
    show_data(const show_data&) = delete;
    show_data& operator=(const show_data&) = delete;
    ~show_data();

    /// The default colour of every clip kind (unset kinds stay grey).
    void set_default_clip_colours();

    timing::time sequence_show_time = timing::time::from_time_code(2, 0, 0, 0);
    timing::time composition_show_time = timing::time::from_time_code(0, 5, 0, 0);
    timing::time region_show_time = timing::time::from_time_code(0, 2, 0, 0);
    timing::time clip_show_time;
    timing::time marker_clip_time = timing::time::from_time_code(0, 0, 30, 0);
    double cross_fade_threshold_sec = 4.0;
    bool global_free_run = false;
    /// Set by a rendered countdown effect, cleared at the start of every render.
    bool countdown = false;
    /// True while the pre-roll renders the clip starts.
    bool pre_rolling = false;
    /// Raised while a frame is rendered out of play: cue clips fire no cue.
    bool no_cue = false;
    std::array<std::int32_t, 2> default_resolution{0, 0};
    std::array<std::int32_t, 2> row_heights{16, 20};
    std::array<clip_colour, clip_kind::count> default_clips_color;
    double time_code_sync_max_frame_offset = 2.0;
    std::int32_t time_code_sync_min_consecutive_frames = 0;
    double time_code_sync_min_audio_level = 0.0;
    double audio_sync_max_frame_offset = 2.0;
    double freerun_sync_max_frame_offset = 2.0;
    bool keep_media_resolution = false;
    std::int32_t default_frame_number_mode = 1;
    std::int32_t default_media_play_mode = 0;
    double default_media_volume = 0.0;
    bool is_current_sequence_selection_locked = false;
    bool are_clip_loop_cuts_enabled = false;
    bool are_clip_icons_enabled = true;
    bool show_regions_markers = true;
    bool auto_create_regions_cues = false;
    /// The show clock: 30000 mHz, network sync on.
    time_engine show_clock_;
    std::shared_ptr<type::time_code_data> time_code_data_;
    sequence_interface sequence_interface_;
    /// A long time of the show's engine (30 hours).
    timing::time long_time = timing::time::from_time_code(30, 0, 0, 0);

private:
    static std::shared_ptr<type::time_code_data> make_time_code_data(show_data& self);
};

/// What an edit or a UI event acts on: the sequence, sub-sequence, layer,
/// clips and region selected, the time, and the sender's id counters. The
/// editing actions store it with each undoable change; events carry it as text.
struct selection_state {
    /// Takes the record from `data` (with `follow_composition` as the
    /// current-sequence lookup's flag).
    static selection_state take(show_data& data, bool follow_composition);
    /// The record taken from `data` and then read from `text`: the text's
    /// values, defaults for keys it lacks; only the binding comes from `data`.
    static selection_state from_text(show_data& data, bool follow_composition, const std::string& text);
    /// The text of the record taken from `data` now (follow cleared).
    static std::string current_text(show_data& data);
    /// The keys as tag-per-line text, without an enclosing element.
    void write_xml(std::ostream& os) const;
    /// Resets every value except the binding, then reads the keys present.
    void read_xml(std::istream& is);

    show_data* data = nullptr;
    std::int32_t sequence_id = -1;
    std::int32_t sub_sequence_id = -1;
    std::int32_t clip_id = -1;
    std::int32_t region_id = -1;
    std::int32_t layer_id = -1;
    timing::time time;
    std::vector<std::int32_t> clip_ids;
    bool own_time = false;
    std::int32_t next_generate_sub_sequence_id = -1;
    std::int32_t next_generate_layer_id = -1;
    std::int32_t next_generate_container_id = -1;
};

} // namespace kesa::show
