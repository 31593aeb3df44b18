// The automatic cue a time region owns when the show's regions own cues.
#pragma once

#include <cstdint>

namespace kesa::show {

class time_line;

/// Deletes the region's automatic cue (its id becomes -1) and the
/// sequence's "<name> - Regions" playlist once it is empty; nothing unless
/// the time line's show has regions owning cues and the index names a sequence.
void remove_region_auto_cue(time_line& editor, std::int32_t region_id, std::int32_t sequence_index);

} // namespace kesa::show
