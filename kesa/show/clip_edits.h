// The time line's clip edits on the model: selection by time and kind,
// fades, trims, length changes, cuts and moves across layers, applied to one
// sub-sequence or to every sub-sequence of a sequence; moving clips and
// layer rows, removing time, and the dependents of a clip's layer.
//
// They are free functions over the model so that the widely included model
// headers stay as they are. A clip list that is empty means the selected
// clips; master clips are never edited.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::show {

class layer;
class layer_container;
class sequence;
class sub_sequence;

using clip_list = std::vector<std::shared_ptr<layer_container>>;

/// The layer of the sub-sequence that holds the clip (by identity), or null.
layer* find_layer_of_container(const sub_sequence& s, const layer_container& clip);
/// The same over every sub-sequence of the sequence.
layer* find_layer_of_container(const sequence& seq, const layer_container& clip);
/// A time in whole microseconds, as the time line compares times.
inline std::int64_t whole_us(const timing::time& t)
{
    return static_cast<std::int64_t>(t.usec);
}
/// A new clip id from the process counter, given to the clip's colour look too.
void give_new_container_id(layer_container& clip);
/// Moves a time by whole frames at its own rate.
timing::time shift_frames(const timing::time& t, std::int64_t frames);
/// Moves every key of a parameter (every parameter with 19) by whole frames.
void shift_keyframes(layer_container& clip, std::int64_t parameter_id, std::int64_t frames);
/// The value of a parameter's curve at an absolute show time (the default
/// keyframe's value when it is not animated).
double curve_value_at(layer_container& clip, std::int64_t parameter_id, const timing::time& t);

// Selection (clips on locked layers are skipped).
void select_all_containers(sub_sequence& s);
void select_containers_from(sub_sequence& s, const timing::time& t);
void select_containers_before(sub_sequence& s, const timing::time& t);
/// Kind 25 selects every kind.
void select_containers_at(sub_sequence& s, const timing::time& t, std::int32_t kind);
void select_media_containers(sub_sequence& s);
void select_next_container(sub_sequence& s, const timing::time& t);
void select_previous_container(sub_sequence& s, const timing::time& t);

// Fades, times and lengths of one sub-sequence.
void set_fade_in_to(sub_sequence& s, const timing::time& t, const clip_list& clips);
void set_fade_out_from(sub_sequence& s, const timing::time& t, const clip_list& clips);
void set_containers_start(sub_sequence& s, const timing::time& t, const clip_list& clips);
void align_containers_end(sub_sequence& s, const timing::time& t, const clip_list& clips);
/// Mode 0 changes the length, mode 1 moves the head (the end stays).
void change_containers_length(sub_sequence& s, std::int64_t frames, std::int32_t mode,
                              const timing::time& sequence_duration, const clip_list& clips);
void trim_containers_start_to(sub_sequence& s, const timing::time& t, bool with_fade, const clip_list& clips);
void trim_containers_end_to(sub_sequence& s, const timing::time& t, bool with_fade, const clip_list& clips);
/// Cuts the clips at `t`; returns the ids of the new (later) parts.
std::vector<std::int32_t> split_containers_at(sub_sequence& s, const timing::time& t, bool to_new_layers,
                                              const clip_list& clips, bool deselect_cut);
/// Moves (or copies) the clips by `frames` and `layer_offset` rows; returns
/// the ids of the moved clips or of the copies.
std::vector<std::int32_t> move_containers_to_layer(sub_sequence& s, double frames, std::int32_t layer_offset,
                                                   bool copy, const clip_list& clips, bool select_copies);

// The same applied to every sub-sequence of a sequence in order.
void select_previous_container(sequence& seq, const timing::time& t);
void select_containers_at(sequence& seq, const timing::time& t, std::int32_t kind);
void set_containers_start(sequence& seq, const timing::time& t, const clip_list& clips);
void align_containers_end(sequence& seq, const timing::time& t, const clip_list& clips);
void set_fade_in_to(sequence& seq, const timing::time& t, const clip_list& clips);
void set_fade_out_from(sequence& seq, const timing::time& t, const clip_list& clips);
void trim_containers_start_to(sequence& seq, const timing::time& t, bool with_fade, const clip_list& clips);
void trim_containers_end_to(sequence& seq, const timing::time& t, bool with_fade, const clip_list& clips);
/// Passes the sequence's own duration on.
void change_containers_length(sequence& seq, std::int64_t frames, std::int32_t mode, const clip_list& clips);
std::vector<std::int32_t> split_containers_at(sequence& seq, const timing::time& t, bool to_new_layers,
                                              const clip_list& clips, bool deselect_cut);

// Moving clips and layers across a sequence.

/// Moves or copies clips by a frame offset and from the anchor layer's row
/// to the target layer's (-1: a new layer), keeping their layer offsets.
std::vector<std::int32_t> move_containers(sequence& seq, double frames, std::int32_t anchor_layer_id,
                                          std::int32_t target_layer_id, bool copy, bool adjust_sources,
                                          const clip_list& clips, bool select_copies);
bool move_needs_source_adjustment(sequence& seq, std::int32_t anchor_layer_id, std::int32_t target_layer_id,
                                  bool copy, const clip_list& clips);
/// Whether the clip refers to the layer as a mask or source.
bool uses_layer(const layer_container& clip, std::int32_t layer_id);
/// Zero durations count as open-ended.
bool containers_overlap(const layer_container& a, const layer_container& b);
clip_list dependent_containers(const sequence& seq, const layer_container& clip);
bool has_dependent_containers(const sequence& seq, const layer_container& clip);
/// Moves (or copies) a row of the time line to another row.
void move_layer(sequence& seq, std::int32_t source_index, std::int32_t destination_index, bool copy);
/// Removes `amount` at `position` (screen -100: every sub-sequence); the
/// amount actually removed is written back.
void remove_time(sequence& seq, const timing::time& position, timing::time& amount, std::int32_t screen_id,
                 bool with_regions);

} // namespace kesa::show
