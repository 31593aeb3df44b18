// Edit lists: the header and events of an edit decision list file, and the
// reader the time line's loader hands an opened file to.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::show {

/// A time with the frame count it was written as.
struct edit_time {
    timing::time time;
    std::int64_t frames = 0;
};

/// One edit event.
struct edit_event {
    std::string media_name;
    edit_time source_in;
    edit_time source_out;
    edit_time record_in;
};

/// What the loader returns.
struct edit_list {
    std::string title;
    /// 1 for a drop-frame mode, 0 for a non-drop one, -1 without a mode line.
    std::int32_t drop_frame = -1;
    std::vector<edit_event> events;

    /// The transition kind of an event's transition field: "C" 0, "D" 1,
    /// any text beginning with "W" 2, "KB" 3, "K" 4, anything else 5 (an
    /// empty field, which a file can hold, included).
    static std::int32_t transition_code(const std::string& text);
};

/// The track kind of an event's track field: "A" 0, "B" 1, "V" 2, "A2" 3,
/// "A2/V" 4, "AA" 5, anything else 6.
std::int32_t edl_track_type(const std::string& text);

/// Hours, minutes, seconds and frames of a time-code field.
struct edl_time_fields {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frames = 0;
};
/// Reads up to four fields separated by ":" (or ";" before the frames of the
/// drop-frame form); a field that is empty or holds anything but digits is 0.
edl_time_fields edl_timecode(const std::string& text);

/// Each run of whitespace (C locale) replaced by one `c`, leading and
/// trailing runs included.
std::string collapse_whitespace(const std::string& text, char c);

/// Reads the header ("title:" and "fcm:" lines) and then events until the
/// stream fails.
using edit_list_reader = std::function<void(std::istream&, std::vector<edit_event>&, std::string&, std::int32_t&)>;

/// The installed reader. The default reads the header and no events.
edit_list_reader& installed_edit_list_reader();

/// Reads the header lines of an edit list up to the first event line.
void read_edit_list_header(std::istream& is, std::string& title, std::int32_t& drop_frame);

} // namespace kesa::show
