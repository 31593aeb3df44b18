#include "kesa/show/sequence.h"

#include "kesa/kesa_utils.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/show_data.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {
constexpr std::pair<double, double> default_resolution{1920.0, 1080.0};
}

sequence::sequence(std::string name, std::int32_t id, show_data* data, sg::scene_graph* scene, bool compo)
    : ssd_name(std::move(name)), ssd_id(id), stamp_ms(timing::get_time_ms()), show_data_(data), scene_graph_(scene),
      is_compo(compo)
{
    if (show_data_)
        duration = is_compo ? show_data_->composition_show_time : show_data_->sequence_show_time;
    build_new(compo);
}

void sequence::build_new(bool)
{
    sub_sequences_.push_back(add_sub_sequence(-1));
    resolutions_[-1] = default_resolution;
}

sequence::sequence(std::string name, std::int32_t id, show_data* data, sg::scene_graph* scene,
                   const sequence* source)
    : ssd_name(std::move(name)), ssd_id(id), stamp_ms(timing::get_time_ms()), show_data_(data), scene_graph_(scene)
{
    if (!source) {
        build_new(false);
        return;
    }
    duration = source->duration;
    auto_loop = source->auto_loop;
    master_alpha = source->master_alpha;
    master_lock = source->master_lock;
    master_visible = source->master_visible;
    is_compo = source->is_compo;

    std::map<std::int32_t, std::int32_t> layer_ids;
    sub_sequences_.reserve(source->sub_sequences_.size());
    for (const sub_sequence* src : source->sub_sequences_) {
        const std::int32_t new_id = next_generate_sub_sequence_id().take();
        auto* copy = new sub_sequence(src->sequence_name, new_id, src->sequence_screen_id, src->layers_,
                                      src->regions_, show_data_);
        copy->sequence_visible = src->sequence_visible;
        copy->sequence_minimized = src->sequence_minimized;
        copy->view_flag_a = src->view_flag_a;
        copy->view_flag_b = src->view_flag_b;
        copy->linked_id = src->linked_id;
        copy->media_pattern = src->media_pattern;
        if (KESA_ASSERT(src->layers_.size() == copy->layers_.size(),
                        "src_ss_layers.size() == dst_ss_layers.size()")) {
            for (std::size_t i = 0; i < src->layers_.size(); ++i)
                layer_ids[src->layers_[i]->id] = copy->layers_[i]->id;
        }
        sub_sequences_.push_back(copy);
    }

    // Links between sub-sequences point at the copies, by position.
    for (sub_sequence* copy : sub_sequences_) {
        if (copy->linked_id < 0)
            continue;
        std::int32_t relinked = -1;
        for (std::size_t j = 0; j < source->sub_sequences_.size(); ++j) {
            if (source->sub_sequences_[j]->sequence_id == copy->linked_id) {
                if (j < sub_sequences_.size())
                    relinked = sub_sequences_[j]->sequence_id;
                break;
            }
        }
        copy->linked_id = relinked;
        if (relinked < 0)
            copy->linked_cache_ = 0;
    }

    for (sub_sequence* copy : sub_sequences_)
        for (layer* l : copy->layers_)
            for (auto& clip : l->containers_)
                clip->remap_ids(layer_ids);

    auto res = source->resolutions_.find(-1);
    resolutions_[-1] = res != source->resolutions_.end() ? res->second : default_resolution;
    update_data();
}

sequence::~sequence()
{
    clear();
}

sub_sequence* sequence::add_sub_sequence(std::int32_t screen_id)
{
    std::string name = is_compo ? "Composition" : "Root";
    if (scene_graph_)
        if (sg::primitive* p = scene_graph_->get_object(screen_id))
            name = p->get_label();
    return new sub_sequence(std::move(name), next_generate_sub_sequence_id().take(), screen_id, show_data_);
}

sub_sequence* sequence::find_sub_sequence(std::int32_t screen_id) const
{
    for (sub_sequence* s : sub_sequences_)
        if (s->sequence_screen_id == screen_id)
            return s;
    return nullptr;
}

void sequence::clear_sub_sequences()
{
    for (sub_sequence* s : sub_sequences_)
        delete s;
    sub_sequences_.clear();
}

sequence_proxy::sequence_proxy(const sequence& source)
    : sequence(source.ssd_name, source.ssd_id, source.show_data_, source.scene_graph_, false), clock_(0, false)
{
    copy_from(source);
}

sequence_proxy::sequence_proxy() : sequence(std::string(), -1, nullptr, nullptr, false), clock_(0, false)
{
    clear_sub_sequences();
}

sequence_proxy::~sequence_proxy() = default;

} // namespace kesa::show
