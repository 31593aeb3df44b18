// Editing a sub-sequence's time regions so that they never overlap: adding,
// removing, selecting, moving and changing a region's start, end or length.
// Frame numbers are at the show's rate; times are stored at the default rate.
#pragma once

#include <cstdint>

#include "kesa/timing/time.h"

namespace kesa::show {

class sub_sequence;
struct time_region;

/// A region "region <id>" from `start` to `end` (2 minutes long when `end`
/// is not after `start`); returns its id.
std::int32_t add_region(sub_sequence& s, const timing::time& start, const timing::time& end, bool make_current);
/// Removes the first region with that id; false when none has it.
bool remove_region(sub_sequence& s, std::int32_t id);
/// The current region, or null.
time_region* current_region(sub_sequence& s);
/// Any id on an empty list; otherwise only the id of a region of the list.
void set_current_region(sub_sequence& s, std::int32_t id);
/// Makes the region under `t` current (the next one at a shared border).
void select_region_at(sub_sequence& s, const timing::time& t);
/// `region` points into the sub-sequence's list (null or elsewhere: the list is only sorted).
void move_region(sub_sequence& s, std::int64_t frame, time_region* region);
void set_region_duration(sub_sequence& s, std::int64_t frames, time_region* region);
void set_region_start(sub_sequence& s, std::int64_t frame, time_region* region);
void set_region_end(sub_sequence& s, std::int64_t frame, time_region* region);

} // namespace kesa::show
