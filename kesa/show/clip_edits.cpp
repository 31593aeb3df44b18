// The time line's clip edits on one sub-sequence, and their forms that walk
// every sub-sequence of a sequence.
#include "kesa/show/clip_edits.h"

#include <algorithm>
#include <cmath>

#include "kesa/show/parameter_eval.h"
#include "kesa/show/sequence.h"

namespace kesa::show {

namespace {

bool is_master_clip(const layer_container& c)
{
    return c.media_mode() == clip_kind::master;
}

/// The given clips, or the selected ones when none are given; master clips dropped.
clip_list working_set(const sub_sequence& s, const clip_list& clips)
{
    clip_list out;
    for (const auto& c : clips.empty() ? s.selected_containers() : clips)
        if (c && !is_master_clip(*c))
            out.push_back(c);
    return out;
}

template <typename Pick>
void select_where(sub_sequence& s, Pick&& pick)
{
    for (layer* l : s.layers_) {
        if (l->lock)
            continue;
        for (auto& c : l->containers_)
            if (!is_master_clip(*c) && pick(*c))
                c->selected_ = true;
    }
}

/// The start of the clip after the last one that starts at or before `x`
/// (`x` when the last clip does, the first clip's start when none does).
timing::time start_after(const layer& l, const timing::time& x)
{
    timing::time remembered = x;
    for (auto it = l.containers_.rbegin(); it != l.containers_.rend(); ++it) {
        if (whole_us((*it)->ti) <= whole_us(x))
            return remembered;
        remembered = (*it)->ti;
    }
    return remembered;
}

/// The start of the last clip that starts strictly before `x`, else `x`.
timing::time start_before(const layer& l, const timing::time& x)
{
    for (auto it = l.containers_.rbegin(); it != l.containers_.rend(); ++it)
        if (whole_us((*it)->ti) < whole_us(x))
            return (*it)->ti;
    return x;
}

template <typename Target>
void step_selection(sub_sequence& s, const timing::time& t, Target&& target)
{
    layer* l = s.current_layer();
    if (!l || l->lock)
        return;
    std::shared_ptr<layer_container> found;
    auto selected = s.selected_containers();
    if (selected.size() == 1 && l->find_container(selected[0]->id) == selected[0]) {
        found = l->container_at(target(*l, selected[0]->ti));
    } else {
        found = l->container_at(t);
        if (!found)
            found = l->container_at(target(*l, t));
    }
    if (!found)
        return;
    s.deselect_all_containers();
    found->selected_ = true;
}

void clamp_duration(layer_container& c)
{
    if (c.du.usec < 0.0)
        c.du.usec = 0.0;
}

/// Runs `edit` on every clip of the set whose layer this sub-sequence holds,
/// then sorts each touched layer by start.
template <typename Edit>
void edit_on_layers(sub_sequence& s, const clip_list& clips, Edit&& edit)
{
    std::vector<layer*> touched;
    for (const auto& c : working_set(s, clips)) {
        layer* l = find_layer_of_container(s, *c);
        if (!l)
            continue;
        edit(*c);
        if (std::find(touched.begin(), touched.end(), l) == touched.end())
            touched.push_back(l);
    }
    for (layer* l : touched)
        l->sort_containers();
}

/// Carries a cut clip's curves into its later part: the curve's value at
/// the cut becomes the default, the keys before the cut go and the rest move
/// to the new start.
void carry_keyframes_to_copy(layer_container& copy, const timing::time& cut, const timing::time& head)
{
    for (auto& [pid, keys] : copy.keyframes_) {
        if (keys.empty())
            continue;
        const double v = curve_value_at(copy, pid, cut);
        auto e = copy.parameters_.find(pid);
        if (e != copy.parameters_.end()) {
            e->second.default_keyframe.set_value(v);
            e->second.parameter_changed_ = true;
        }
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [&](const auto& k) { return whole_us(k->time) < whole_us(head); }),
                   keys.end());
        for (auto& k : keys)
            k->set_time(k->time - head);
    }
}

/// Media points of the two parts of a cut media clip whose new length is
/// shorter than its media.
void split_media_points(layer_container& cut, layer_container& copy)
{
    if (cut.media_mode() != clip_kind::media)
        return;
    container_state& a = cut.state_;
    if (cut.du.to_frame() >= a.offset_end.to_frame() - a.offset_start.to_frame())
        return;
    if (!a.lock_out_point)
        a.offset_end = a.offset_start + cut.du;
    if (!copy.state_.lock_in_point)
        copy.state_.offset_start = a.offset_end;
}

} // namespace

void give_new_container_id(layer_container& clip)
{
    clip.id = next_generate_container_id().take();
    if (clip.state_.cccs)
        clip.state_.cccs->set_clip_id(clip.id);
}

timing::time shift_frames(const timing::time& t, std::int64_t frames)
{
    timing::time r = t;
    r.from_frame(t.to_frame() + frames);
    return r;
}

layer* find_layer_of_container(const sub_sequence& s, const layer_container& clip)
{
    for (layer* l : s.layers_)
        for (const auto& c : l->containers_)
            if (c.get() == &clip)
                return l;
    return nullptr;
}

layer* find_layer_of_container(const sequence& seq, const layer_container& clip)
{
    for (const sub_sequence* s : seq.sub_sequences_)
        if (layer* l = find_layer_of_container(*s, clip))
            return l;
    return nullptr;
}

void shift_keyframes(layer_container& clip, std::int64_t parameter_id, std::int64_t frames)
{
    for (auto& [pid, keys] : clip.keyframes_)
        if (parameter_id == no_parameter || pid == parameter_id)
            for (auto& k : keys)
                k->set_time(shift_frames(k->time, frames));
}

double curve_value_at(layer_container& clip, std::int64_t parameter_id, const timing::time& t)
{
    if (const auto keyed = sample_keys(clip, parameter_id, t))
        return keyed->value;
    const parameter_entry* e = clip.find_parameter_entry(parameter_id);
    return e ? e->default_keyframe.value : 0.0;
}

// Selection.

void select_all_containers(sub_sequence& s)
{
    select_where(s, [](const layer_container&) { return true; });
}

void select_containers_from(sub_sequence& s, const timing::time& t)
{
    select_where(s, [&](const layer_container& c) { return whole_us(c.ti) >= whole_us(t); });
}

void select_containers_before(sub_sequence& s, const timing::time& t)
{
    select_where(s, [&](const layer_container& c) { return whole_us(c.ti) < whole_us(t); });
}

void select_containers_at(sub_sequence& s, const timing::time& t, std::int32_t kind)
{
    select_where(s, [&](const layer_container& c) {
        return (kind == clip_kind::count || c.media_mode() == kind) && whole_us(c.ti) <= whole_us(t) &&
               (whole_us(t) <= whole_us(c.ti + c.du) || c.du.is_zero());
    });
}

void select_media_containers(sub_sequence& s)
{
    select_where(s, [](const layer_container& c) { return c.media_mode() == clip_kind::media; });
}

void select_next_container(sub_sequence& s, const timing::time& t)
{
    step_selection(s, t, start_after);
}

void select_previous_container(sub_sequence& s, const timing::time& t)
{
    step_selection(s, t, start_before);
}

// Fades, times and lengths.

void set_fade_in_to(sub_sequence& s, const timing::time& t, const clip_list& clips)
{
    for (const auto& c : working_set(s, clips))
        if (whole_us(t) > whole_us(c->ti) && (whole_us(t) < whole_us(c->ti + c->du) || c->du.is_zero()))
            c->state_.fade_in = std::max(0.0, static_cast<double>((t - c->ti).to_milliseconds()) / 1000.0);
}

void set_fade_out_from(sub_sequence& s, const timing::time& t, const clip_list& clips)
{
    if (t.is_zero())
        return;
    for (const auto& c : working_set(s, clips)) {
        const timing::time end = c->ti + c->du;
        if (c->du.usec > 0.0 && whole_us(c->ti) < whole_us(t) && whole_us(t) < whole_us(end))
            c->state_.fade_out = std::max(0.0, static_cast<double>((end - t).to_milliseconds()) / 1000.0);
    }
}

void set_containers_start(sub_sequence& s, const timing::time& t, const clip_list& clips)
{
    edit_on_layers(s, clips, [&](layer_container& c) { c.ti = t; });
}

void align_containers_end(sub_sequence& s, const timing::time& t, const clip_list& clips)
{
    if (t.is_zero())
        return;
    edit_on_layers(s, clips, [&](layer_container& c) {
        if (c.du.is_zero())
            return;
        std::int64_t e = t.to_frame() - (c.ti + c.du).to_frame();
        if (c.ti.to_frame() + e < 0)
            e = -c.ti.to_frame();
        c.ti = shift_frames(c.ti, e);
    });
}

void change_containers_length(sub_sequence& s, std::int64_t frames, std::int32_t mode,
                              const timing::time& sequence_duration, const clip_list& clips)
{
    edit_on_layers(s, clips, [&](layer_container& c) {
        if (mode == 0) {
            if (c.du.to_frame() >= 1)
                c.du = shift_frames(c.du, frames);
            else if (frames < 0)
                c.du.from_frame(sequence_duration.to_frame() + frames - c.ti.to_frame());
        } else if (mode == 1) {
            const timing::time end = c.ti + c.du;
            c.ti = shift_frames(c.ti, frames);
            if (c.du.to_frame() >= 1)
                c.du = end - c.ti;
        }
        clamp_duration(c);
    });
}

void trim_containers_start_to(sub_sequence& s, const timing::time& t, bool with_fade, const clip_list& clips)
{
    edit_on_layers(s, clips, [&](layer_container& c) {
        if (c.state_.lock_duration)
            return;
        timing::time q = t;
        if (with_fade)
            q.usec -= c.state_.fade_in * 1e6;
        const std::int64_t d = q.to_frame() - c.ti.to_frame();
        const std::int64_t f = d < 0 ? -d : d;
        const timing::time end = c.ti + c.du;
        // The in point and the keys follow only a start that really moves:
        // a trim past the end of a clip leaves the clip as it was.
        const bool moves = whole_us(q) < whole_us(end) || c.du.is_zero();
        if (!moves)
            return;
        container_state& st = c.state_;
        if (c.media_mode() == clip_kind::media && d > 0 && d < st.offset_end.to_frame() - st.offset_start.to_frame() &&
            !st.lock_in_point)
            st.offset_start = shift_frames(st.offset_start, f);
        if (whole_us(q) < whole_us(end)) {
            c.ti = q;
            c.du = end - q;
        } else {
            c.ti = q;
        }
        clamp_duration(c);
        shift_keyframes(c, no_parameter, d <= 0 ? f : -f);
    });
}

void trim_containers_end_to(sub_sequence& s, const timing::time& t, bool with_fade, const clip_list& clips)
{
    edit_on_layers(s, clips, [&](layer_container& c) {
        if (c.state_.lock_duration)
            return;
        timing::time r = t;
        if (with_fade)
            r.usec += c.state_.fade_out * 1e6;
        if (whole_us(r) > whole_us(c.ti))
            c.du = r - c.ti;
        clamp_duration(c);
    });
}

std::vector<std::int32_t> split_containers_at(sub_sequence& s, const timing::time& t, bool to_new_layers,
                                              const clip_list& clips, bool deselect_cut)
{
    std::vector<std::int32_t> ids;
    clip_list set;
    for (const auto& c : working_set(s, clips))
        if (find_layer_of_container(s, *c))
            set.push_back(c);
    const auto cuts = [&](const layer_container& c) {
        return whole_us(t) > whole_us(c.ti) && (whole_us(t) < whole_us(c.ti + c.du) || c.du.is_zero());
    };
    if (to_new_layers) {
        const std::int32_t before = s.current_layer_id_;
        std::vector<layer*> cut_layers;
        for (const auto& c : set) {
            layer* l = find_layer_of_container(s, *c);
            if (cuts(*c) && std::find(cut_layers.begin(), cut_layers.end(), l) == cut_layers.end())
                cut_layers.push_back(l);
        }
        for (layer* l : cut_layers)
            s.add_layer(l->id, true);
        if (!deselect_cut)
            s.current_layer_id_ = s.find_layer(before) ? before : -1;
    }
    for (const auto& c : set) {
        if (c->state_.lock_duration)
            continue;
        const std::int64_t first = c->ti.to_frame();
        const std::int64_t cut = t.to_frame();
        const timing::time end = c->ti + c->du;
        timing::time copy_duration;
        if (first < cut && cut < end.to_frame()) {
            copy_duration = end - t;
        } else if (whole_us(t) > whole_us(c->ti) && c->du.is_zero()) {
            copy_duration = timing::time();
        } else {
            continue;
        }
        c->du = t - c->ti;
        auto copy = std::make_shared<layer_container>(*c);
        give_new_container_id(*copy);
        copy->selected_ = c->selected_;
        split_media_points(*c, *copy);
        carry_keyframes_to_copy(*copy, t, c->du);
        copy->ti = t;
        copy->du = copy_duration;
        layer* l = find_layer_of_container(s, *c);
        l->sort_containers();
        layer* target = l;
        if (to_new_layers) {
            auto it = std::find(s.layers_.begin(), s.layers_.end(), l);
            target = (it == s.layers_.end() || std::next(it) == s.layers_.end()) ? nullptr : *std::next(it);
        }
        if (target) {
            target->add_container(copy);
            ids.push_back(copy->id);
        }
        if (deselect_cut)
            c->selected_ = false;
    }
    return ids;
}

std::vector<std::int32_t> move_containers_to_layer(sub_sequence& s, double frames, std::int32_t layer_offset,
                                                   bool copy, const clip_list& clips, bool select_copies)
{
    std::vector<std::int32_t> ids;
    const auto x = static_cast<std::int64_t>(frames);
    const auto later = [&](const timing::time& t, bool clamp) {
        timing::time r = shift_frames(t, x);
        if (clamp && r.usec < 0.0)
            r.from_frame(0);
        return r;
    };
    for (const auto& c : working_set(s, clips)) {
        layer* own = find_layer_of_container(s, *c);
        if (!own || own->is_master())
            continue;
        const auto j = std::find(s.layers_.begin(), s.layers_.end(), own) - s.layers_.begin();
        const auto k = static_cast<std::int64_t>(j) + layer_offset;
        if (k < 0 || k >= static_cast<std::int64_t>(s.layers_.size()))
            continue;
        layer* target = s.layers_[static_cast<std::size_t>(k)];
        std::int32_t id = c->id;
        if (copy) {
            auto dup = std::make_shared<layer_container>(*c);
            give_new_container_id(*dup);
            dup->ti = later(c->ti, false);
            dup->selected_ = select_copies;
            if (select_copies)
                c->selected_ = false;
            target->containers_.push_back(dup);
            id = dup->id;
        } else if (layer_offset == 0) {
            c->ti = later(c->ti, true);
        } else {
            auto moved = std::make_shared<layer_container>(*c);
            moved->selected_ = c->selected_;
            moved->ti = later(c->ti, true);
            own->remove_container(c->id);
            target->containers_.push_back(moved);
        }
        target->sort_containers();
        ids.push_back(id);
    }
    return ids;
}

// Sequence forms.

namespace {
template <typename Op>
void each_sub_sequence(sequence& seq, Op&& op)
{
    for (sub_sequence* s : seq.sub_sequences_)
        op(*s);
}
} // namespace

void select_previous_container(sequence& seq, const timing::time& t)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { select_previous_container(s, t); });
}

void select_containers_at(sequence& seq, const timing::time& t, std::int32_t kind)
{
    seq.deselect_all_containers();
    each_sub_sequence(seq, [&](sub_sequence& s) { select_containers_at(s, t, kind); });
}

void set_containers_start(sequence& seq, const timing::time& t, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { set_containers_start(s, t, clips); });
}

void align_containers_end(sequence& seq, const timing::time& t, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { align_containers_end(s, t, clips); });
}

void set_fade_in_to(sequence& seq, const timing::time& t, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { set_fade_in_to(s, t, clips); });
}

void set_fade_out_from(sequence& seq, const timing::time& t, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { set_fade_out_from(s, t, clips); });
}

void trim_containers_start_to(sequence& seq, const timing::time& t, bool with_fade, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { trim_containers_start_to(s, t, with_fade, clips); });
}

void trim_containers_end_to(sequence& seq, const timing::time& t, bool with_fade, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { trim_containers_end_to(s, t, with_fade, clips); });
}

void change_containers_length(sequence& seq, std::int64_t frames, std::int32_t mode, const clip_list& clips)
{
    each_sub_sequence(seq, [&](sub_sequence& s) { change_containers_length(s, frames, mode, seq.duration, clips); });
}

std::vector<std::int32_t> split_containers_at(sequence& seq, const timing::time& t, bool to_new_layers,
                                              const clip_list& clips, bool deselect_cut)
{
    std::vector<std::int32_t> ids;
    each_sub_sequence(seq, [&](sub_sequence& s) {
        auto part = split_containers_at(s, t, to_new_layers, clips, deselect_cut);
        ids.insert(ids.end(), part.begin(), part.end());
    });
    return ids;
}

} // namespace kesa::show
