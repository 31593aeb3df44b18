// Moving clips across rows and screens, the dependents of a clip's layer,
// moving layer rows, and removing time from a sequence.
#include <algorithm>
#include <map>

#include "kesa/kesa_utils.h"
#include "kesa/show/clip_edits.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/sequence.h"

namespace kesa::show {

namespace {

std::int32_t index_of(const sub_sequence& s, const layer* l)
{
    auto it = std::find(s.layers_.begin(), s.layers_.end(), l);
    return it == s.layers_.end() ? -1 : static_cast<std::int32_t>(it - s.layers_.begin());
}

std::int32_t index_of(const sub_sequence& s, std::int32_t layer_id)
{
    return index_of(s, s.find_layer(layer_id));
}

/// Every sub-sequence shifts the clips in time only.
std::vector<std::int32_t> shift_in_time(sequence& seq, double frames, bool copy, const clip_list& clips,
                                        bool select_copies)
{
    std::vector<std::int32_t> ids;
    for (sub_sequence* s : seq.sub_sequences_) {
        auto part = move_containers_to_layer(*s, frames, 0, copy, clips, select_copies);
        ids.insert(ids.end(), part.begin(), part.end());
    }
    return ids;
}

/// The sub-sequence every clip lies in, or null when they lie in several.
sub_sequence* common_sub_sequence(const sequence& seq, const clip_list& clips)
{
    sub_sequence* common = nullptr;
    for (const auto& c : clips) {
        sub_sequence* s = seq.find_sub_sequence_by_container(c->id);
        if (!s || (common && s != common))
            return nullptr;
        common = s;
    }
    return common;
}

clip_list without_master(const sequence& seq, const clip_list& clips)
{
    clip_list out;
    for (const auto& c : clips.empty() ? seq.selected_containers() : clips)
        if (c && c->media_mode() != clip_kind::master)
            out.push_back(c);
    return out;
}

/// The anchor's row in `c`: -1 when it lies elsewhere, 0 when no layer has the id.
std::int32_t anchor_row(const sequence& seq, const sub_sequence& c, std::int32_t anchor_layer_id)
{
    if (!seq.find_sub_sequence_by_layer_id(anchor_layer_id))
        return 0;
    return index_of(c, anchor_layer_id);
}

std::int32_t target_row(const sub_sequence& e, std::int32_t target_layer_id)
{
    const std::int32_t w = index_of(e, target_layer_id);
    return w == 0 ? 1 : w;
}

} // namespace

namespace {
bool maps_to(const std::map<std::int32_t, std::int32_t>& sources, std::int32_t layer_id)
{
    for (const auto& [input, source_layer] : sources)
        if (source_layer == layer_id)
            return true;
    return false;
}
} // namespace

bool uses_layer(const layer_container& clip, std::int32_t layer_id)
{
    if (clip.mask_layer_id() != -1 && clip.mask_layer_id() == layer_id)
        return true;
    const container_state& s = clip.state_;
    switch (clip.media_mode()) {
    case clip_kind::fx_stack:
        return s.fx_src_1 == layer_id || s.fx_src_2 == layer_id;
    case clip_kind::proxy: case clip_kind::virtual_projector:
        return s.fx_src_1 == layer_id;
    // The source maps hold layer ids as values (their keys are the inputs):
    // the same entries `remap_ids` re-points, so a clip found here is one a
    // move with adjusted sources actually rewrites.
    case 16:
        return maps_to(s.pss.tsid, layer_id);
    case clip_kind::fx_graph:
        return maps_to(s.fxts.fxtsrcs, layer_id);
    default:
        // A Graph V2 clip carries no source set in this model.
        return false;
    }
}

bool containers_overlap(const layer_container& a, const layer_container& b)
{
    return (a.du.is_zero() || whole_us(b.ti) < whole_us(a.ti + a.du)) &&
           (b.du.is_zero() || whole_us(a.ti) < whole_us(b.ti + b.du));
}

namespace {
template <typename Visit>
void for_each_dependent(const sequence& seq, const layer_container& clip, Visit&& visit)
{
    const layer* l = find_layer_of_container(seq, clip);
    if (!l)
        return;
    // The order of `sequence::all_containers`, without copying the list per clip.
    for (const sub_sequence* s : seq.sub_sequences_)
        for (const layer* row : s->layers_)
            for (const auto& other : row->containers_)
                if (other.get() != &clip && uses_layer(*other, l->id) && containers_overlap(clip, *other))
                    if (!visit(other))
                        return;
}
} // namespace

clip_list dependent_containers(const sequence& seq, const layer_container& clip)
{
    clip_list out;
    for_each_dependent(seq, clip, [&](const std::shared_ptr<layer_container>& c) {
        out.push_back(c);
        return true;
    });
    return out;
}

bool has_dependent_containers(const sequence& seq, const layer_container& clip)
{
    bool found = false;
    for_each_dependent(seq, clip, [&](const std::shared_ptr<layer_container>&) {
        found = true;
        return false;
    });
    return found;
}

std::vector<std::int32_t> move_containers(sequence& seq, double frames, std::int32_t anchor_layer_id,
                                          std::int32_t target_layer_id, bool copy, bool adjust_sources,
                                          const clip_list& clips, bool select_copies)
{
    const clip_list list = without_master(seq, clips);
    if (list.empty())
        return {};
    sub_sequence* c = common_sub_sequence(seq, list);
    if (!c || target_layer_id == anchor_layer_id)
        return shift_in_time(seq, frames, copy, clips, select_copies);
    if (target_layer_id < 0)
        target_layer_id = c->add_layer(-1, true)->id;
    sub_sequence* e = seq.find_sub_sequence_by_layer_id(target_layer_id);
    if (!e)
        return {};
    e->sequence_minimized = false;
    const std::int32_t w = target_row(*e, target_layer_id);
    const std::int32_t d = anchor_row(seq, *c, anchor_layer_id);
    if (c == e && w == d)
        return shift_in_time(seq, frames, copy, {}, true);

    // First pass: the block keeps its rows relative to the anchor and slides
    // down until its top row is below the master layer.
    std::int32_t base = w;
    const auto append_until = [&](std::int64_t row) {
        while (row >= static_cast<std::int64_t>(e->layers_.size()))
            e->add_layer(-1, true);
    };
    for (const auto& clip : list) {
        const layer* l = find_layer_of_container(seq, *clip);
        if (!l)
            continue;
        const std::int32_t row = base + (index_of(*c, l) - d);
        append_until(row);
        if (row <= 0)
            base += 1 - row;
    }

    std::map<std::int32_t, std::int32_t> clip_map;
    if (adjust_sources) {
        // The clips that use each moved clip's layer, found in one walk; the
        // dependents of a clip are those of them that overlap it (the same
        // list, in the same order, as `dependent_containers`).
        std::map<std::int32_t, clip_list> users;
        for (const auto& clip : list)
            if (const layer* l = find_layer_of_container(seq, *clip))
                users[l->id];
        for (const sub_sequence* s : seq.sub_sequences_)
            for (const layer* row : s->layers_)
                for (const auto& other : row->containers_)
                    for (auto& [layer_id, found] : users)
                        if (uses_layer(*other, layer_id))
                            found.push_back(other);
        for (const auto& clip : list) {
            const layer* l = find_layer_of_container(seq, *clip);
            if (!l)
                continue;
            for (const auto& dep : users[l->id])
                if (dep != clip && containers_overlap(*clip, *dep) &&
                    (!copy || std::find(list.begin(), list.end(), dep) != list.end()))
                    clip_map[dep->id] = dep->id;
        }
    }

    std::map<std::int32_t, std::int32_t> layer_map;
    std::vector<std::int32_t> ids;
    const auto x = static_cast<std::int64_t>(frames);
    for (const auto& clip : list) {
        layer* from = find_layer_of_container(seq, *clip);
        if (!from)
            continue;
        const std::int32_t row = base + (index_of(*c, from) - d);
        const std::int32_t clamped = row > 0 ? row : 1;
        append_until(std::max(row, clamped));
        layer* to = e->layers_[static_cast<std::size_t>(clamped)];
        layer_map[from->id] = to->id;
        if (copy) {
            layer_container dup(*clip);
            give_new_container_id(dup);
            auto entry = clip_map.find(clip->id);
            if (adjust_sources && entry != clip_map.end())
                entry->second = dup.id;
            dup.ti = shift_frames(dup.ti, x);
            auto stored = to->add_container_copy(dup);
            stored->selected_ = select_copies;
            if (select_copies)
                clip->selected_ = false;
            ids.push_back(dup.id);
        } else {
            clip->ti = shift_frames(clip->ti, x);
            if (to != from) {
                auto keep = clip;
                from->remove_container(keep->id);
                to->add_container(keep);
            }
            ids.push_back(clip->id);
        }
        to->sort_containers();
    }
    if (adjust_sources)
        for (const auto& [key, id] : clip_map)
            if (auto dep = seq.find_container(id))
                dep->remap_ids(layer_map);
    return ids;
}

bool move_needs_source_adjustment(sequence& seq, std::int32_t anchor_layer_id, std::int32_t target_layer_id,
                                  bool copy, const clip_list& clips)
{
    if (copy)
        return false;
    const clip_list list = without_master(seq, clips);
    sub_sequence* c = common_sub_sequence(seq, list);
    if (!c || list.empty() || anchor_layer_id == target_layer_id)
        return false;
    sub_sequence* e = seq.find_sub_sequence_by_layer_id(target_layer_id);
    if (!e)
        return false;
    e->sequence_minimized = false;
    if (c == e && target_row(*e, target_layer_id) == anchor_row(seq, *c, anchor_layer_id))
        return false;
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& clip) { return has_dependent_containers(seq, *clip); });
}

void move_layer(sequence& seq, std::int32_t source_index, std::int32_t destination_index, bool copy)
{
    const std::vector<layer*> rows = seq.displayed_layers();
    const auto size = static_cast<std::int32_t>(rows.size());
    if (!KESA_ASSERT(source_index >= 0 && source_index < size && destination_index >= 0 &&
                     destination_index <= size))
        return;
    layer* moved = rows[static_cast<std::size_t>(source_index)];
    bool after = destination_index == size;
    layer* reference = rows[static_cast<std::size_t>(after ? size - 1 : destination_index)];
    if (reference->is_master() && destination_index > 0) {
        reference = rows[static_cast<std::size_t>(destination_index - 1)];
        after = true;
    }
    sub_sequence* s2 = seq.find_sub_sequence_by_layer_id(moved->id);
    sub_sequence* s3 = seq.find_sub_sequence_by_layer_id(reference->id);
    if (!s2 || !s3)
        return;
    const std::int32_t i = index_of(*s2, moved);
    std::int32_t c = index_of(*s3, reference);
    layer* result = nullptr;
    if (i == 0) {
        if (s2 != s3) {
            auto& list = seq.sub_sequences_;
            const auto pos2 = std::find(list.begin(), list.end(), s2) - list.begin();
            const auto pos3 = std::find(list.begin(), list.end(), s3) - list.begin();
            list.erase(list.begin() + pos2);
            auto at3 = std::find(list.begin(), list.end(), s3);
            const bool before = pos2 > pos3 && destination_index == 0;
            list.insert(before ? at3 : std::next(at3), s2);
        }
        result = moved;
    } else {
        if (after)
            ++c;
        if (c == 0) {
            result = reference;
        } else if (s2 == s3) {
            result = s2->move_layer(i, c, copy);
            if (!result)
                return;
            if (copy)
                copy_layer_container_mappings(*moved, *result, -1, -1);
        } else {
            result = s3->insert_layer_copy(*moved, c, copy, false);
            if (!result)
                return;
            if (copy)
                copy_layer_container_mappings(*moved, *result, s2->sequence_id, s3->sequence_id);
            else
                delete_layer_at(*s2, i);
        }
    }
    seq.set_current_layer(result->id);
}

void remove_time(sequence& seq, const timing::time& position, timing::time& amount, std::int32_t screen_id,
                 bool with_regions)
{
    std::vector<layer*> layers;
    if (screen_id == -100) {
        layers = seq.all_layers();
    } else {
        for (sub_sequence* s : seq.sub_sequences_)
            if (s->sequence_screen_id == screen_id) {
                layers = s->layers_;
                break;
            }
    }
    const std::int64_t p = whole_us(position);
    struct clip_entry {
        layer_container* clip;
        bool after;
    };
    std::vector<clip_entry> clips;
    for (layer* l : layers)
        for (const auto& c : l->containers_) {
            if (c->media_mode() == clip_kind::master || whole_us(c->ti + c->du) < p)
                continue;
            const bool after = whole_us(c->ti) >= p;
            if (after && c->ti.to_frame() < amount.to_frame())
                amount = c->ti;
            if (!after && c->du.to_frame() > 0 && c->du.to_frame() < amount.to_frame())
                amount = c->du;
            clips.push_back({c.get(), after});
        }
    struct region_entry {
        time_region* region;
        bool after;
    };
    std::vector<region_entry> regions;
    sub_sequence* root = nullptr;
    for (sub_sequence* s : seq.sub_sequences_)
        if (s->sequence_screen_id == -1) {
            root = s;
            break;
        }
    if (with_regions && root)
        for (auto& r : root->regions_) {
            if (whole_us(r.end()) < p)
                continue;
            const bool after = whole_us(r.start) >= p;
            if (after && r.start.to_frame() < amount.to_frame())
                amount = r.start;
            if (!after && r.duration.to_frame() <= amount.to_frame())
                amount = shift_frames(r.duration, -1);
            regions.push_back({&r, after});
        }
    for (const auto& [clip, after] : clips) {
        if (after)
            clip->ti -= amount;
        else if (clip->du.to_frame() > 0)
            clip->du -= amount;
    }
    for (const auto& [region, after] : regions) {
        if (after)
            region->start -= amount;
        else
            region->duration -= amount;
    }
}

} // namespace kesa::show
