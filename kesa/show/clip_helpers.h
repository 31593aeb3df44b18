// The show editors' sequence-wide and show-wide clip operations: clips from
// an edit list, media loops, deletion, media defaults, the media, cues and
// graphs the show uses, and the clip editor's parameter tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kesa::show {

class layer_container;
class sequence;
class sequence_interface;
class show_data;
class time_line;
struct edit_event;

/// The lower-case media names the show uses, published under its mutex.
struct used_media_names {
    std::mutex mutex;
    std::set<std::string> names;
};

/// One Media clip per event on the layer (the clips added end selected);
/// an event whose source out lies before its source in makes no clip.
void create_media_clips(time_line& editor, const std::vector<edit_event>& events, sequence& seq,
                        std::int32_t layer_id);
/// Media clips of the list (the selection when empty) last `loops` times
/// their media's length.
void set_media_loops(sequence& seq, std::int32_t loops, const std::vector<std::shared_ptr<layer_container>>& clips);
/// Deletes the clip from every layer but the master layers.
void remove_container(sequence& seq, std::int32_t clip_id);
/// A new or re-sourced Media clip takes the show's media defaults.
void apply_media_defaults(show_data& data, std::int32_t clip_id);
/// Replaces `target` with the lower-case names of every Media clip's media.
void collect_used_media_names(const sequence_interface& list, used_media_names& target);
/// The cue ids (kind 5) or FX-graph ids (kind 19) the clips use.
void collect_clip_references(const sequence_interface& list, std::set<std::int32_t>& out, std::int32_t kind);
/// Whether any parameter of an editor property group (0 to 3) differs from its default.
bool parameter_group_changed(const layer_container* clip, std::int32_t group);
/// Whether the parameter's value (or any of its keys when animated) differs
/// from the factory default.
bool parameter_differs_from_default(const layer_container& clip, std::int64_t parameter_id);
/// For kinds 1, 5, 9, 12 and 15: whether every clip has that kind.
bool all_containers_of_kind(const std::vector<std::shared_ptr<layer_container>>& clips, std::int32_t kind);

} // namespace kesa::show
