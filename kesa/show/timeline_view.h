// The time line's view logic, free of widgets: the normalised view range and
// its clamps, the rule by which the view follows the play head, the layout
// pass's geometry, the play-head colours, clip box and region item geometry
// and the selection of the clips of a time range. The panels apply what these
// compute (the widgets come with the editor panels).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kesa/timing/time.h"

namespace kesa::show {

class sequence;
class show_interface;
class sub_sequence;

using rgba = std::array<double, 4>;

/// A visible part of a sequence as fractions of its duration.
struct view_range {
    double min = 0.0;
    double max = 1.0;
    bool operator==(const view_range&) const = default;
};

/// The range stored for a requested one: moved inside [0, 1] keeping its
/// width (at most 1), each end clamped; a range whose ends are not in order
/// logs `assertion` and is kept as clamped.
view_range clamp_view_range(double min, double max, const char* assertion = "time_pos_max_ > time_pos_min_");

/// The play head's place in the sequence (frames of `t` / frames of the
/// duration); none when the duration has no frame.
std::optional<double> playhead_fraction(const timing::time& t, const timing::time& duration);

/// The follow rule: the bar's new range when the play head at `c` must be
/// brought into view, else none. `speed` is the show clock's; `chasing`
/// whether the time line chases a running time code; mode 1 never scrolls.
std::optional<view_range> follow_play_head(double c, const view_range& bar, double speed, bool chasing,
                                           bool dragging, std::int32_t follow_mode);

/// The sizes the layout pass starts from (pixels).
struct timeline_layout_input {
    double panel_width = 0.0;
    double panel_height = 0.0;
    double margin = 0.0;
    double header_width = 0.0;
    double top_bar_height = 0.0;
    double tray_height = 0.0;
    view_range view;
};

/// The geometry of the layout pass. Without a positive extrapolated width
/// (a narrow panel, equal or inverted view ends) `valid` is false, the pass
/// logs "extrapolate_width >0" and the axis geometry is left at 0.
struct timeline_layout {
    bool valid = false;
    double axis_width = 0.0;
    std::int32_t extrapolated_width = 0;
    double ruler_offset = 0.0;
    double layer_area_width = 0.0;
    double layer_area_height = 0.0;
    double rows_height = 0.0;
    double strip_x = 0.0;
    double strip_height = 0.0;
    double tray_height = 0.0;
};
timeline_layout layout_timeline(const timeline_layout_input& in);

struct playhead_colours {
    rgba cursor;
    rgba line;
};
playhead_colours playhead_colors(bool snapped, bool preview_programming);
/// The "Current Time" slider's colour.
rgba current_time_colour(std::int32_t follow_mode, bool ltc_running);

/// A clip box or region item laid out in its row.
struct item_geometry {
    bool placed = false;
    /// The out frame as stored (wrapped when it came below the in frame).
    std::int64_t out = 0;
    double x = 0.0;
    double width = 0.0;
};
/// `limit` < 0: no end limit (region items).
item_geometry item_range(std::int64_t in, std::int64_t out, std::int64_t limit, std::int64_t row_frames,
                         double row_width);

/// Selects exactly the clips (input feeds excepted) that start in [from, to).
void select_clips_in_range(sequence& seq, const timing::time& from, const timing::time& to);

/// The current region after the play head moved to `t`: a current region
/// that no longer holds `t` has its loop counter reset when it loops
/// (num_loops, or -1 below 1); then, and without a current region, the last
/// region holding `t` becomes current (none found: the current one stays).
void update_current_region(sub_sequence& sub, const timing::time& t);

/// The time line's play head moved (`time_line::set_current_time`): stores
/// the time, follows the regions of the current sequence's composition
/// sub-sequence when it changed and, at or past the sequence's end, posts
/// "Current Time" 0 (auto loop) or "pause".
void set_time_line_time(show_interface& show, const timing::time& t);

/// "FS" when frame numbers count from the sequence start, else "F0".
std::string frame_numbering_label(bool from_start);

} // namespace kesa::show
