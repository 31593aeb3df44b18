// New media meeting the screens' media patterns: each screen of the current
// sequence whose pattern (comma-separated words) a media name contains takes
// that media for a new clip; media that no screen takes are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::show {

class sequence;
class show_interface;

/// A media taken by a screen, and the media no screen took.
struct screen_media_result {
    struct match {
        std::int32_t sub_sequence_id = -1;
        std::string media_name;
        bool operator==(const match&) const = default;
    };
    std::vector<match> matched;
    std::vector<std::string> unmatched;
};

/// Each sub-sequence of `seq` in order whose media pattern is not empty takes
/// the first remaining name containing every word of its pattern (case
/// ignored); names left over stay in `unmatched`, in their order.
screen_media_result match_screen_media_patterns(const sequence& seq, const std::vector<std::string>& names);

/// The report of media that no screen took: the heading, then one line per name.
std::string unmatched_media_message(const std::vector<std::string>& names);

/// The layer interface's screen media patterns: new media are matched to the
/// current sequence's screens; matched names wait in the clip creator, whose
/// window opens; names left over are logged and shown in an information box
/// (when there is a toolkit). Without a current sequence nothing happens.
screen_media_result apply_screen_media_patterns(show_interface& show, const std::vector<std::string>& names);

} // namespace kesa::show
