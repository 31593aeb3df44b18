// Giving new clips their sources and the selection narrowing that follows a
// clip search: the time line's side of placing media, cues, inputs and
// graphs on a layer.
#include <algorithm>

#include "kesa/show/editor_modules.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_callbacks.h"
#include "kesa/show/show_data.h"

namespace kesa::show {

namespace {

// The kind a clip made from a source of `kind` gets: the kinds that keep a
// source of their own stay, everything else plays the source as media.
std::int32_t applied_kind(std::int32_t kind)
{
    switch (kind) {
    case clip_kind::cue:
    case clip_kind::input_device:
    case clip_kind::fx_graph:
    case clip_kind::graph_v2:
        return kind;
    default:
        return clip_kind::media;
    }
}

} // namespace

void sequence::set_container_kind(std::int32_t clip_id, std::int32_t kind)
{
    for (sub_sequence* s : sub_sequences_)
        s->set_container_kind(clip_id, kind);
}

void time_line::set_container_source(layer_container& clip, const clip_source& source, sequence& seq,
                                     std::int32_t kind, bool media_name_flag)
{
    // The colour is the requested kind's, also when the clip becomes Media.
    if (show_data_ && kind >= 0 && kind < clip_kind::count)
        clip.state_.cc_v2 = show_data_->default_clips_color[static_cast<std::size_t>(kind)];
    const std::int32_t applied = applied_kind(kind);
    if (source.id >= 0) {
        if (applied == clip_kind::cue)
            clip.state_.cue_id = source.id;
        else if (applied == clip_kind::input_device)
            clip.state_.input_id = source.id;
        else if (applied == clip_kind::fx_graph)
            clip.state_.fxts.fxtid = source.id;
    }
    seq.set_container_kind(clip.id, applied);
    seq.set_container_media_name(clip.id, source.name, media_name_flag);
    if (update_callback_func_)
        call_clip_update_callback(clip.id,
                                  clip.state_.media_name.empty() ? update_kind::clip_changed : update_kind::clip_media_changed);
}

std::vector<std::shared_ptr<layer_container>> sequence::add_containers_in_row(time_line& editor,
                                                                              const std::vector<clip_source>& sources,
                                                                              std::int32_t source_kind,
                                                                              std::int32_t layer_id,
                                                                              const timing::time& start,
                                                                              std::int32_t clip_kind)
{
    std::vector<std::shared_ptr<layer_container>> added;
    sub_sequence* s = find_sub_sequence_by_layer_id(layer_id);
    if (!s)
        return added;
    timing::time at = start;
    for (const clip_source& source : sources) {
        auto clip = s->add_new_container(layer_id, at, clip_kind);
        if (!clip)
            continue;
        clip->selected_ = editor.select_new_containers_;
        editor.set_container_source(*clip, source, *this, source_kind, true);
        at.from_frame(at.to_frame() + clip->du.to_frame());
        added.push_back(std::move(clip));
    }
    return added;
}

void time_line::narrow_selection_to_found()
{
    if (!show_data_)
        return;
    sequence_interface& list = show_data_->sequence_interface_;
    sequence* current = list.find_sequence(list.current_sequence_id);
    if (!current)
        return;
    std::vector<std::int32_t> ids = current->selected_container_ids();
    std::erase_if(ids, [&](std::int32_t id) {
        return std::find(found_container_ids_.begin(), found_container_ids_.end(), id) == found_container_ids_.end();
    });
    current->select_containers(ids, false);
}

} // namespace kesa::show
