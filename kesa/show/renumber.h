// New ids for the content of sequences (an imported sequence, or a show
// read from a file written before show-wide ids): first every id is taken,
// recording old against new, then the references are mapped through the
// complete tables, so a clip may name a layer that comes after its own.
#pragma once

#include <cstdint>
#include <map>

namespace kesa::show {

class sequence;

struct renumber_tables {
    std::map<std::int32_t, std::int32_t> sub_sequences;
    std::map<std::int32_t, std::int32_t> layers;
};

/// Gives the sequence's sub-sequences, layers and clips new ids from the
/// process-wide counters and records the old and new ids in `own`.
void take_new_ids(sequence& seq, renumber_tables& own);

/// Maps the sub-sequences' `linked_id`s through `own` (a link to no
/// sub-sequence of the sequence is cleared) and the clips' layer references
/// through `own`, then for what `own` lacks through `show_wide` (may be null).
void remap_references(sequence& seq, const renumber_tables& own, const renumber_tables* show_wide);

} // namespace kesa::show
