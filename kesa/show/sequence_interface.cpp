#include "kesa/show/sequence_interface.h"

#include "kesa/gl/framebuffer.h"
#include "kesa/show/show_types.h"
#include "kesa/timing/measurement.h"

namespace kesa::show {

sequence_interface::sequence_interface(show_data* data, std::shared_ptr<type::time_code_data> time_code)
    : show_data_(data), time_code_data_(std::move(time_code)), framebuffer_(std::make_unique<gl::framebuffer>())
{
    next_generate_sequence_id.set(1);
    add_sequence(true);
}

sequence_interface::~sequence_interface()
{
    timing::scoped_duration duration("~sequence_interface()", 0);
    clear_sequences();
}

sequence* sequence_interface::append(sequence* s, bool make_current)
{
    sequences_.push_back(s);
    if (make_current)
        set_current_sequence(s->ssd_id);
    return s;
}

sequence* sequence_interface::add_sequence(bool make_current)
{
    if (sequences_.size() >= max_sequences)
        return nullptr;
    const std::int32_t id = next_generate_sequence_id.take();
    return append(new sequence("Sequence " + std::to_string(id), id, show_data_, scene_graph_, false), make_current);
}

sequence* sequence_interface::add_composition(bool make_current)
{
    if (sequences_.size() >= max_sequences)
        return nullptr;
    const std::int32_t id = next_generate_sequence_id.take();
    return append(new sequence("Composition " + std::to_string(id), id, show_data_, scene_graph_, true),
                  make_current);
}

sequence* sequence_interface::add_sequence_copy(const sequence& source, bool make_current)
{
    if (sequences_.size() >= max_sequences)
        return nullptr;
    const std::int32_t id = next_generate_sequence_id.take();
    return append(new sequence("Sequence " + std::to_string(id), id, show_data_, scene_graph_, &source),
                  make_current);
}

sequence* sequence_interface::find_sequence(std::int32_t id) const
{
    for (sequence* s : sequences_)
        if (s->ssd_id == id)
            return s;
    return nullptr;
}

sequence* sequence_interface::current_sequence(bool follow_composition) const
{
    sequence* current = find_sequence(current_sequence_id);
    if (!follow_composition || !mode_flag_ || !current)
        return current;
    auto clip = current->single_selected_container();
    if (clip && clip->media_mode() == clip_kind::composition)
        if (sequence* compo = find_sequence(clip->state_.comst.id))
            return compo;
    return current;
}

namespace {

/// A sequence that stops being current goes quiet: its sub-sequences stop
/// their clips (closing media and releasing textures), and it drops the
/// proxies it rendered through.
void put_to_rest(sequence& s)
{
    for (sub_sequence* ss : s.sub_sequences_)
        ss->stop();
    s.release_free_render_proxies();
}

} // namespace

void sequence_interface::set_current_sequence(std::int32_t id)
{
    sequence* previous = find_sequence(current_sequence_id);
    if (previous && previous->ssd_id != id)
        put_to_rest(*previous);
    if (find_sequence(id))
        current_sequence_id = id;
}

void sequence_interface::set_current_sequence_index(std::int32_t index)
{
    sequence* previous = find_sequence(current_sequence_id);
    if (index >= 0 && index < static_cast<std::int32_t>(sequences_.size()))
        current_sequence_id = sequences_[static_cast<std::size_t>(index)]->ssd_id;
    if (previous && previous->ssd_id != current_sequence_id)
        put_to_rest(*previous);
}

void sequence_interface::remove_sequence_at(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(sequences_.size()))
        return;
    delete sequences_[static_cast<std::size_t>(index)];
    sequences_.erase(sequences_.begin() + index);
    if (sequences_.empty())
        current_sequence_id = -1;
    else
        current_sequence_id =
            sequences_[std::min(static_cast<std::size_t>(index), sequences_.size() - 1)]->ssd_id;
}

void sequence_interface::clear_sequences()
{
    for (sequence* s : sequences_)
        delete s;
    sequences_.clear();
    current_sequence_id = -1;
}

std::set<std::int32_t> sequence_interface::collect_clip_ids_by_kind(std::int32_t kind) const
{
    std::set<std::int32_t> ids;
    for_each_clip([&](layer_container& clip) {
        if (clip.media_mode() == kind)
            ids.insert(clip.id);
        return true;
    });
    return ids;
}

bool sequence_interface::clip_kind_in_use(std::int32_t kind) const
{
    bool found = false;
    for_each_clip([&](layer_container& clip) {
        found = clip.media_mode() == kind;
        return !found;
    });
    return found;
}

void sequence_interface::for_each_clip(const std::function<bool(layer_container&)>& f) const
{
    for (const sequence* s : sequences_)
        for (const sub_sequence* ss : s->sub_sequences_)
            for (const layer* l : ss->layers_)
                for (const auto& clip : l->containers_)
                    if (!f(*clip))
                        return;
}

} // namespace kesa::show
