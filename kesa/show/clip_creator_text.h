// The request the Clip Creator posts when the user presses "Create Clips":
// its rows (one per screen) and common settings as the text between the
// "create_clips_data" tags, and the reading of that text on the executing side.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::show {

/// One screen's row of the clip creator.
struct clip_creator_row {
    std::int32_t s_id = -1;
    std::int32_t l_id = -1;
    timing::time in;
    timing::time dur;
    std::string media;
    /// Takes part in the request (not written).
    bool enabled = true;
    /// 0 "Playhead Front", 1 "Playhead Back", 2 "Playhead Mid", 3 "Set Manually".
    std::int32_t set_in = 0;
    /// 0 "Default", 1 "Media Length", 2 "Set Manually".
    std::int32_t set_dur = 0;
    /// 0 "New", 1 "First", 2 "Last", 3 "Set Manually".
    std::int32_t set_layer = 0;
};

/// The settings every row shares.
struct clip_creator_common {
    std::int32_t type = 1;
    std::int32_t set_screen = 0;
    std::string metadata;
};

/// The clip creator's settings as the request is built from them.
struct clip_creator_settings {
    std::vector<clip_creator_row> rows;
    /// "Create Clips on Selected Screens Only".
    bool selected_screens_only = false;
    std::vector<std::int32_t> selected_rows;
    clip_creator_common common;
};

/// What the executing side reads back.
struct clip_creator_request {
    std::int32_t seq = -1;
    clip_creator_common common;
    std::vector<clip_creator_row> rows;
};

/// "<", "&" and line feeds escaped; everything else as it is.
std::string escape_clip_creator_text(const std::string& text);
/// `seq`, `common`, then `clip` for every enabled row (only the selected
/// ones with "Create Clips on Selected Screens Only"), in the panel's order.
void write_create_clips_body(std::ostream& os, const clip_creator_settings& settings, std::int32_t sequence_id);
void write_row(std::ostream& os, const clip_creator_row& row);
/// Reads a "create_clips_data" element; false (stream put back) when the
/// next element is another one.
bool read_create_clips_data(std::istream& is, clip_creator_request& request);

} // namespace kesa::show
