// The operations that build and change a sub-sequence's layer list and its
// layers' clip lists, and the state transfer to and from render proxies.
#include <algorithm>

#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/media/media_library.h"
#include "kesa/media/player.h"
#include "kesa/show/show_data.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::show {

namespace {

void give_new_id(layer_container& clip)
{
    clip.id = next_generate_container_id().take();
    if (clip.state_.cccs)
        clip.state_.cccs->set_clip_id(clip.id);
}

} // namespace

void layer_container::set_media_mode(std::int32_t kind)
{
    if (kind == state_.media_mode)
        return;
    state_.set_media_mode(kind);
    na.clear();
    if (!state_.media_name.empty())
        state_.media_mode_changed = true;
    state_.media_name.clear();
    if (!state_.offset_start_held)
        state_.offset_start = timing::time();
    if (!state_.offset_end_held)
        state_.offset_end = timing::time();
    reset_parameters_for_kind();
    if (kind != clip_kind::composer)
        composer_.sources.clear();
}

void layer::sort_containers()
{
    std::stable_sort(containers_.begin(), containers_.end(),
                     [](const auto& a, const auto& b) { return a->ti < b->ti; });
}

void layer::deselect_all_containers()
{
    for (auto& c : containers_)
        c->selected_ = false;
}

void layer::assign_from(layer& other)
{
    name = other.name;
    id = other.id;
    lock = other.lock;
    visible = other.visible;
    or_ = other.or_;
    alpha = other.alpha;
    corners_ = other.corners_;
    region_ = other.region_;
    output_width_ = other.output_width_;
    output_height_ = other.output_height_;
    free_run_start_ms_ = other.free_run_start_ms_;
    free_run_elapsed_ms_ = other.free_run_elapsed_ms_;
    free_run_paused_ = other.free_run_paused_;
    show_data_ = other.show_data_;
    std::swap(current_container_id, other.current_container_id);
    std::swap(previous_container_id, other.previous_container_id);
    std::swap(current_container_index, other.current_container_index);
    containers_ = other.containers_;
    // Only media clips are shared with the source: every other kind keeps
    // per-layer state (effects, sessions) that the two layers must not share.
    if (auto current = current_container(); current && current->media_mode() != clip_kind::media) {
        auto copy = std::make_shared<layer_container>(*current);
        std::replace(containers_.begin(), containers_.end(), current, copy);
    }
    if (player_ && other.player_ && other.player_->is_open()) {
        if (is_free_running())
            set_free_run_ms(other.free_run_ms());
        other.seek_container_id_ = current_container_id;
        other.seek_value_ = static_cast<double>(other.player_->get_frame(true));
        std::swap(player_, other.player_);
        std::swap(volume_factor_, other.volume_factor_);
        std::swap(textures_[0], other.textures_[0]);
        return;
    }
    if (textures_[0])
        textures_[0]->reset();
    if (other.textures_[0])
        other.textures_[0]->reset();
}

layer* sub_sequence::add_layer(std::int32_t after_layer_id, bool make_current)
{
    const auto count = static_cast<std::int32_t>(layers_.size());
    const bool named = !layer_naming_base_.empty();
    const std::string base = named ? layer_naming_base_ : sequence_name;
    const std::int32_t n = named ? count + layer_naming_first_ - 1 : count;
    auto l = std::make_unique<layer>(base + " " + std::to_string(n), show_data_);
    l->id = next_generate_layer_id().take();
    layer* result = l.get();
    auto after = std::find_if(layers_.begin(), layers_.end(), [&](layer* x) { return x->id == after_layer_id; });
    layers_.insert(after == layers_.end() ? after : std::next(after), l.release());
    if (make_current)
        current_layer_id_ = result->id;
    return result;
}

layer* sub_sequence::move_layer(std::int32_t from, std::int32_t to, bool duplicate)
{
    const auto count = static_cast<std::int32_t>(layers_.size());
    if (from < 0 || from >= count || to < 0 || to > count)
        return nullptr;
    layer* source = layers_[static_cast<std::size_t>(from)];
    if (duplicate) {
        auto copy = std::make_unique<layer>(*source);
        copy->id = next_generate_layer_id().take();
        copy->name = "Copy of " + source->name;
        for (auto& clip : copy->containers_)
            give_new_id(*clip);
        layer* result = copy.get();
        layers_.insert(layers_.begin() + to, copy.release());
        return result;
    }
    layers_.insert(layers_.begin() + to, source);
    layers_.erase(layers_.begin() + (from < to ? from : from + 1));
    return source;
}

layer* sub_sequence::current_layer() const
{
    return find_layer(current_layer_id_);
}

void sub_sequence::clear_invalid_layer_references()
{
    const auto index_of = [&](std::int32_t layer_id) -> std::int32_t {
        for (std::size_t j = 0; j < layers_.size(); ++j)
            if (layers_[j]->id == layer_id)
                return static_cast<std::int32_t>(j);
        return -1;
    };
    for (std::size_t li = 0; li < layers_.size(); ++li) {
        const auto i = static_cast<std::int32_t>(li);
        // A source found at or below the clip's own layer cannot be drawn before it.
        const auto drop_if_below = [&](std::int32_t& source) {
            if (index_of(source) >= i)
                source = -1;
        };
        for (auto& clip : layers_[li]->containers_) {
            container_state& s = clip->state_;
            switch (clip->media_mode()) {
            case clip_kind::fx_stack: {
                if (!s.fxs)
                    break;
                const std::int32_t inputs = s.fxs->get_num_inputs();
                if (inputs == 0) {
                    s.fx_src_1 = s.fx_src_2 = -1;
                } else if (inputs == 1) {
                    s.fx_src_2 = -1;
                    drop_if_below(s.fx_src_1);
                } else if (inputs == 2) {
                    drop_if_below(s.fx_src_1);
                    drop_if_below(s.fx_src_2);
                }
                break;
            }
            case clip_kind::proxy: case clip_kind::virtual_projector:
                s.fx_src_2 = -1;
                drop_if_below(s.fx_src_1);
                break;
            case clip_kind::composer:
                s.fx_src_1 = s.fx_src_2 = -1;
                for (auto& input : clip->composer_.sources)
                    drop_if_below(input.id);
                break;
            default:
                s.fx_src_1 = s.fx_src_2 = -1;
                break;
            }
        }
    }
}

std::vector<std::shared_ptr<layer_container>> sub_sequence::selected_containers() const
{
    std::vector<std::shared_ptr<layer_container>> out;
    for (const layer* l : layers_)
        for (const auto& c : l->containers_)
            if (c->selected_)
                out.push_back(c);
    return out;
}

std::shared_ptr<layer_container> sub_sequence::single_selected_container() const
{
    auto selected = selected_containers();
    return selected.size() == 1 ? selected.front() : nullptr;
}

void sub_sequence::deselect_all_containers()
{
    for (layer* l : layers_)
        l->deselect_all_containers();
}

void sub_sequence::set_container_kind(std::int32_t clip_id, std::int32_t kind)
{
    auto clip = find_container(clip_id);
    if (!clip || clip->media_mode() == clip_kind::master)
        return;
    const bool changed = clip->media_mode() != kind;
    clip->set_media_mode(kind);
    if (!changed || kind != clip_kind::fx_stack)
        return;
    for (std::size_t i = 2; i < layers_.size(); ++i)
        if (layers_[i]->find_container(clip_id)) {
            clip->state_.fx_src_1 = clip->state_.fx_src_2 = layers_[i - 1]->id;
            break;
        }
}

void sub_sequence::set_container_media_name(std::int32_t clip_id, const std::string& name, bool fit_duration)
{
    auto clip = find_container(clip_id);
    if (!clip || clip->media_mode() == clip_kind::master)
        return;
    container_state& s = clip->state_;
    switch (clip->media_mode()) {
    case clip_kind::media:
        break;
    case clip_kind::cue: case clip_kind::input_device: case clip_kind::proxy: case 19:
    case clip_kind::shadow_session: case 22: case clip_kind::scheduler:
        s.set_media_name(name);
        return;
    default:
        KESA_ASSERT(false, "sub_sequence::set_container_media_name :trying to change media name of a none media "
                           "file clip");
        return;
    }
    s.set_media_name(name);
    if (!s.lock_in_point)
        s.offset_start = timing::time();
    // An unknown name leaves extension and out point as they are: the empty
    // item carries no extension or duration worth taking.
    if (const media::media_library* library = media::media_library::instance()) {
        const media::media_item item = library->find_media_by_name(name);
        if (item.valid && item.file_extension != ".vci") {
            s.file_extension = item.file_extension;
            if (!s.lock_out_point)
                s.offset_end = item.get_duration();
        }
    }
    if (!fit_duration)
        return;
    const std::int64_t frames = s.offset_end.to_frame();
    if (frames < 2) {
        if (show_data_)
            clip->du = show_data_->clip_show_time;
        return;
    }
    clip->du.from_frame(frames);
}

void sub_sequence::assign_from(sub_sequence& other)
{
    sequence_name = other.sequence_name;
    sequence_id = other.sequence_id;
    layer_naming_first_ = other.layer_naming_first_;
    sequence_screen_id = other.sequence_screen_id;
    current_layer_id_ = other.current_layer_id_;
    current_region_id_ = other.current_region_id_;
    sequence_visible = other.sequence_visible;
    sequence_minimized = other.sequence_minimized;
    view_flag_a = other.view_flag_a;
    view_flag_b = other.view_flag_b;
    show_data_ = other.show_data_;
    next_generate_region_id.set(other.next_generate_region_id.get());
    itc_id = other.itc_id;
    itc_enable = other.itc_enable;
    itc_aplay = other.itc_aplay;
    itc_apause = other.itc_apause;
    dmx_fix_id = other.dmx_fix_id;
    linked_id = other.linked_id;
    ite = other.ite;
    // One engine lock at a time: the other engine is read, then ours set.
    clock_.set_framerate(other.clock_.framerate());
    const timing::time now = other.clock_.current_time(other.clock_.local_time_ms());
    clock_.set_time(now, clock_.local_time_ms());
    clock_.set_speed(other.clock_.speed());
    if (layers_.size() != other.layers_.size()) {
        for (layer* l : layers_)
            delete l;
        layers_.clear();
        current_layer_id_ = -1;
        for (const layer* l : other.layers_)
            insert_layer_copy(*l, -1, false, true);
    }
    for (std::size_t i = 0; i < layers_.size(); ++i)
        layers_[i]->assign_from(*other.layers_[i]);
    regions_.clear();
    for (const time_region& r : other.regions_)
        add_region_copy(r, false, true);
}

std::vector<layer*> sub_sequence::displayed_layers() const
{
    std::vector<layer*> out;
    if (!sequence_visible)
        return out;
    for (layer* l : layers_)
        if (!sequence_minimized || l->is_master())
            out.push_back(l);
    return out;
}

} // namespace kesa::show
