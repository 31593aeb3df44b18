// The "Timeline Advanced Search" window's list: the clips of the current
// sequence whose media name holds every word of the time line's search
// filter, one row per clip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::kglui {
class container;
class list;
} // namespace kesa::kglui

namespace kesa::show {

class sequence;
class time_line;

/// One clip a search found.
struct clip_search_hit {
    std::int32_t clip_id = -1;
    std::string media_name;
};

/// The clips of `seq` (sub-sequences, layers and clips in order) whose media
/// name matches `filter`; an empty filter finds every clip.
std::vector<clip_search_hit> search_clips(const sequence& seq, const std::string& filter);

/// Fills the search window: adds its list on first use, then rebuilds the
/// rows (text = media name, row id = clip id) for the time line's filter
/// over the current sequence and keeps the found ids as the time line's last
/// search. Without show data or a current sequence the list is left empty.
kglui::list* build_advanced_search_list(kglui::container& window, time_line& line);

} // namespace kesa::show
