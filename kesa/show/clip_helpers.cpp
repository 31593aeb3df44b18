// The show editors' sequence-wide and show-wide clip operations.
#include "kesa/show/clip_helpers.h"

#include <algorithm>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/show/edit_list.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"

namespace kesa::show {

namespace {

/// An edit-list position: its time plus its frames at the time's rate (30
/// frames a second when the rate is unset).
timing::time edit_position(const edit_time& e)
{
    const double rate = e.time.frame_rate > 0 ? static_cast<double>(e.time.frame_rate) / 1000.0 : 30.0;
    timing::time t = e.time;
    t.usec += static_cast<double>(e.frames) * 1e6 / rate;
    return t;
}

/// Sets a parameter's default value and marks the clip for a refresh.
void set_default_value(layer_container& clip, std::int64_t parameter_id, double value)
{
    auto e = clip.parameters_.find(parameter_id);
    if (e == clip.parameters_.end())
        return;
    e->second.default_keyframe.set_value(value);
    clip.refresh_ = true;
}

} // namespace

void create_media_clips(time_line& editor, const std::vector<edit_event>& events, sequence& seq,
                        std::int32_t layer_id)
{
    std::vector<std::shared_ptr<layer_container>> added;
    for (const edit_event& ev : events) {
        const timing::time in = edit_position(ev.source_in);
        const timing::time out = edit_position(ev.source_out);
        if (out < in) {
            // A clip cannot run backwards: such an event (possible in a file) is left out.
            log_warning("show") << "edit list: the event of \"" << ev.media_name
                                << "\" ends before it starts in its source; no clip made";
            continue;
        }
        layer_container clip;
        clip.set_media_mode(clip_kind::media);
        clip.selected_ = false;
        clip.ti = edit_position(ev.record_in);
        clip.du = out - in;
        if (!clip.state_.lock_in_point)
            clip.state_.offset_start = in;
        if (!clip.state_.lock_out_point)
            clip.state_.offset_end = out;
        clip.state_.set_media_name(ev.media_name);
        editor.set_container_source(clip, clip_source{ev.media_name, unset_id}, seq, clip_kind::media, true);
        sub_sequence* s = seq.find_sub_sequence_by_layer_id(layer_id);
        if (!s)
            continue;
        if (auto copy = s->add_container_copy(layer_id, clip))
            added.push_back(std::move(copy));
    }
    for (auto& c : added)
        c->selected_ = true;
}

void set_media_loops(sequence& seq, std::int32_t loops, const std::vector<std::shared_ptr<layer_container>>& clips)
{
    for (const auto& c : clips.empty() ? seq.selected_containers() : clips) {
        if (!c || c->media_mode() != clip_kind::media)
            continue;
        const std::int64_t length = (c->state_.offset_end - c->state_.offset_start).to_frame();
        c->du.from_frame(loops * length);
    }
}

void remove_container(sequence& seq, std::int32_t clip_id)
{
    for (sub_sequence* s : seq.sub_sequences_)
        for (layer* l : s->layers_)
            if (!l->is_master())
                l->remove_container(clip_id);
}

void apply_media_defaults(show_data& data, std::int32_t clip_id)
{
    sub_sequence* s = data.sequence_interface_.find_sub_sequence(clip_id);
    auto clip = s ? s->find_container(clip_id) : nullptr;
    if (!clip || clip->media_mode() != clip_kind::media)
        return;
    set_default_value(*clip, 18, data.default_media_play_mode);
    // The media library keeps no picture size yet: a kept media resolution
    // is an unknown one, which the size factors give as 0.
    const double size = data.keep_media_resolution ? 0.0 : 1.0;
    set_default_value(*clip, 2, size);
    set_default_value(*clip, 3, size);
}

void collect_used_media_names(const sequence_interface& list, used_media_names& target)
{
    std::set<std::string> names;
    list.for_each_clip([&](const layer_container& c) {
        if (c.media_mode() != clip_kind::media || c.state_.media_name.empty())
            return true;
        std::string lower = c.state_.media_name;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        names.insert(std::move(lower));
        return true;
    });
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        target.names.swap(names);
    }
    // The old set goes here, outside the lock.
}

void collect_clip_references(const sequence_interface& list, std::set<std::int32_t>& out, std::int32_t kind)
{
    list.for_each_clip([&](const layer_container& c) {
        if (c.media_mode() == kind && kind == clip_kind::cue)
            out.insert(c.state_.cue_id);
        else if (c.media_mode() == kind && kind == clip_kind::fx_graph)
            out.insert(c.state_.fxts.fxtid);
        return true;
    });
}

bool parameter_group_changed(const layer_container* clip, std::int32_t group)
{
    static const std::vector<std::vector<std::int64_t>> groups{
        {134, 135, 136, 137, 138, 139, 140}, {142, 143, 123}, {0, 1, 2, 3, 145}, {5, 4}};
    if (!clip || group < 0 || group >= static_cast<std::int32_t>(groups.size()))
        return false;
    const auto& ids = groups[static_cast<std::size_t>(group)];
    return std::any_of(ids.begin(), ids.end(),
                       [&](std::int64_t id) { return parameter_differs_from_default(*clip, id); });
}

bool parameter_differs_from_default(const layer_container& clip, std::int64_t parameter_id)
{
    auto entry = clip.parameters_.find(parameter_id);
    const parameter_entry* kfi = entry == clip.parameters_.end() ? nullptr : &entry->second;
    if (!report_assertion(kfi != nullptr, "kfi != 0", "kesa/show/layer_container_impl", __LINE__))
        return false;
    if (!kfi->enabled_)
        return kfi->default_keyframe.value != kfi->default_value;
    auto keys = clip.keyframes_.find(parameter_id);
    if (keys == clip.keyframes_.end())
        return false;
    return std::any_of(keys->second.begin(), keys->second.end(),
                       [&](const auto& k) { return k->value != kfi->default_value; });
}

bool all_containers_of_kind(const std::vector<std::shared_ptr<layer_container>>& clips, std::int32_t kind)
{
    static const std::int32_t kinds[] = {clip_kind::media, clip_kind::cue, clip_kind::input_device, clip_kind::proxy,
                                         clip_kind::virtual_projector};
    if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds))
        return false;
    return std::all_of(clips.begin(), clips.end(), [&](const auto& c) { return !c || c->media_mode() == kind; });
}

} // namespace kesa::show
