// Small sequence operations shared by the readers and the editors: listing
// layers, emptying a sequence, moving the clips of a time window and giving
// a sequence's content new ids.
#include <algorithm>
#include <map>

#include "kesa/show/renumber.h"
#include "kesa/show/sequence.h"

namespace kesa::show {

std::vector<layer*> sequence::all_layers() const
{
    std::vector<layer*> layers;
    for (const sub_sequence* s : sub_sequences_)
        layers.insert(layers.end(), s->layers_.begin(), s->layers_.end());
    return layers;
}

void sequence::release_free_render_proxies()
{
    free_render_proxies_.clear();
}

void sequence::clear()
{
    release_free_render_proxies();
    clear_sub_sequences();
}

void sequence::shift_containers_in_window(double shift, const timing::time& start, const timing::time& end,
                                          const std::vector<std::shared_ptr<layer_container>>& clips)
{
    const auto whole_us = [](const timing::time& t) { return static_cast<std::int64_t>(t.usec); };
    std::vector<std::int32_t> touched;
    for (const auto& clip : clips) {
        if (!clip || clip->media_mode() == clip_kind::master)
            continue;
        if (whole_us(clip->ti) >= whole_us(start) && whole_us(clip->ti) < whole_us(end))
            clip->ti.from_frame(clip->ti.to_frame() + static_cast<std::int64_t>(shift));
        for (const layer* l : all_layers()) {
            if (std::find(l->containers_.begin(), l->containers_.end(), clip) == l->containers_.end())
                continue;
            if (std::find(touched.begin(), touched.end(), l->id) == touched.end())
                touched.push_back(l->id);
            break;
        }
    }
    const std::vector<layer*> layers = all_layers();
    for (std::int32_t id : touched) {
        auto it = std::find_if(layers.begin(), layers.end(), [id](const layer* l) { return l->id == id; });
        if (it != layers.end())
            std::stable_sort((*it)->containers_.begin(), (*it)->containers_.end(),
                             [](const auto& a, const auto& b) { return a->ti.to_frame() < b->ti.to_frame(); });
    }
}

void take_new_ids(sequence& seq, renumber_tables& own)
{
    for (sub_sequence* s : seq.sub_sequences_) {
        const std::int32_t id = next_generate_sub_sequence_id().take();
        own.sub_sequences.emplace(s->sequence_id, id);
        s->sequence_id = id;
        for (layer* l : s->layers_) {
            const std::int32_t layer_id = next_generate_layer_id().take();
            own.layers.emplace(l->id, layer_id);
            if (s->current_layer_id_ == l->id)
                s->current_layer_id_ = layer_id;
            l->id = layer_id;
            for (auto& clip : l->containers_) {
                clip->id = next_generate_container_id().take();
                if (clip->state_.cccs)
                    clip->state_.cccs->set_clip_id(clip->id);
            }
        }
    }
}

void remap_references(sequence& seq, const renumber_tables& own, const renumber_tables* show_wide)
{
    for (sub_sequence* s : seq.sub_sequences_) {
        if (s->linked_id < 0)
            continue;
        auto it = own.sub_sequences.find(s->linked_id);
        s->linked_id = it != own.sub_sequences.end() ? it->second : -1;
        if (s->linked_id < 0)
            s->linked_cache_ = 0;
    }
    // The sequence's own layers first: older files numbered layers per
    // sequence, so another sequence may have had a layer of the same id.
    std::map<std::int32_t, std::int32_t> layers = own.layers;
    if (show_wide)
        layers.insert(show_wide->layers.begin(), show_wide->layers.end());
    for (layer* l : seq.all_layers())
        for (auto& clip : l->containers_)
            clip->remap_ids(layers);
}

void sequence::renumber_ids()
{
    renumber_tables own;
    take_new_ids(*this, own);
    remap_references(*this, own, nullptr);
}

} // namespace kesa::show
