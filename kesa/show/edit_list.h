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
};

/// Reads the header ("title:" and "fcm:" lines) and then events until the
/// stream fails.
using edit_list_reader = std::function<void(std::istream&, std::vector<edit_event>&, std::string&, std::int32_t&)>;

/// The installed reader. The default reads the header and no events.
edit_list_reader& installed_edit_list_reader();

/// Reads the header lines of an edit list up to the first event line.
void read_edit_list_header(std::istream& is, std::string& title, std::int32_t& drop_frame);

} // namespace kesa::show
