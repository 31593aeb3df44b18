#include "kesa/show/sub_sequence.h"

#include <algorithm>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/show/show_data.h"

namespace kesa::show {

sub_sequence::sub_sequence() : clock_(0, false)
{
    construct_members();
}

sub_sequence::sub_sequence(std::string name, std::int32_t id, std::int32_t screen_id, show_data* data)
    : sequence_name(std::move(name)), sequence_id(id), sequence_screen_id(screen_id), clock_(0, false),
      show_data_(data)
{
    construct_members();
    create_default_layer();
}

sub_sequence::sub_sequence(std::string name, std::int32_t id, std::int32_t screen_id,
                           const std::vector<layer*>& layers, const std::vector<time_region>& regions,
                           show_data* data)
    : sequence_name(std::move(name)), sequence_id(id), sequence_screen_id(screen_id), clock_(0, false),
      show_data_(data)
{
    construct_members();
    layers_.reserve(layers.size());
    for (const layer* l : layers)
        insert_layer_copy(*l, -1, true, true);
    for (const time_region& r : regions)
        add_region_copy(r, true, true);
    clock_.set_speed(0.0);
    current_layer_id_ = layers_.empty() ? -1 : layers_.front()->id;
}

void sub_sequence::construct_members()
{
    texture_ = std::make_unique<gl::texture_rectangle>(true);
    second_texture_ = std::make_unique<gl::texture_rectangle>(true);
    framebuffer_ = std::make_unique<gl::framebuffer>();
    clock_.set_speed(0.0);
}

sub_sequence::~sub_sequence()
{
    for (layer* l : layers_)
        delete l;
    layers_.clear();
}

layer* sub_sequence::insert_layer_copy(const layer& source, std::int32_t position, bool new_ids, bool make_current)
{
    auto copy = std::make_unique<layer>(source);
    if (new_ids) {
        copy->id = next_generate_layer_id().take();
        for (auto& clip : copy->containers_) {
            clip->id = next_generate_container_id().take();
            if (clip->state_.cccs)
                clip->state_.cccs->set_clip_id(clip->id);
        }
    }
    layer* result = copy.get();
    if (position < 0 || position >= static_cast<std::int32_t>(layers_.size()))
        layers_.push_back(copy.release());
    else
        layers_.insert(layers_.begin() + position, copy.release());
    if (make_current)
        current_layer_id_ = result->id;
    return result;
}

void sub_sequence::create_default_layer()
{
    if (!layers_.empty())
        return;
    auto l = std::make_unique<layer>(sequence_name, show_data_);
    l->id = next_generate_layer_id().take();
    const std::int32_t layer_id = l->id;
    layers_.push_back(l.release());
    add_new_container(layer_id, timing::time(), clip_kind::master);
}

std::shared_ptr<layer_container> sub_sequence::add_new_container(std::int32_t layer_id, const timing::time& start,
                                                                 std::int32_t kind)
{
    layer* l = find_layer(layer_id);
    if (!l || l->lock || l->is_master())
        return nullptr;
    auto clip = std::make_shared<layer_container>();
    clip->id = next_generate_container_id().take();
    if (clip->state_.cccs)
        clip->state_.cccs->set_clip_id(clip->id);
    clip->ti = start;
    if (kind == clip_kind::marker && show_data_)
        clip->du = show_data_->marker_clip_time;
    else if (kind != clip_kind::master && show_data_)
        clip->du = show_data_->clip_show_time;
    if (show_data_ && kind >= 0 && kind < clip_kind::count)
        clip->state_.cc_v2 = show_data_->default_clips_color[static_cast<std::size_t>(kind)];
    l->add_container(clip);
    clip->set_media_mode(kind);
    return clip;
}

std::shared_ptr<layer_container> sub_sequence::add_container_copy(std::int32_t layer_id, const layer_container& clip)
{
    layer* l = find_layer(layer_id);
    if (!l || l->lock || l->is_master())
        return nullptr;
    auto copy = std::make_shared<layer_container>(clip);
    copy->id = next_generate_container_id().take();
    if (copy->state_.cccs)
        copy->state_.cccs->set_clip_id(copy->id);
    l->add_container(copy);
    return copy;
}

std::int32_t sub_sequence::add_region_copy(const time_region& region, bool new_id, bool make_current)
{
    time_region copy = region;
    if (new_id)
        copy.id = next_generate_region_id.take();
    const std::int32_t id = copy.id;
    insert_region(std::move(copy), make_current);
    return id;
}

void sub_sequence::insert_region(time_region region, bool make_current)
{
    const std::int64_t start = region.start.to_frame();
    const std::int64_t end = region.end().to_frame();
    for (const time_region& r : regions_) {
        const std::int64_t b = r.start.to_frame();
        const std::int64_t e = r.end().to_frame();
        if ((start >= b && start < e) || (end >= b && end < e)) {
            region.start = r.end();
            break;
        }
    }
    const std::int32_t id = region.id;
    regions_.push_back(std::move(region));
    sort_regions();
    if (make_current)
        current_region_id_ = id;
}

void sub_sequence::sort_regions()
{
    std::stable_sort(regions_.begin(), regions_.end(),
                     [](const time_region& a, const time_region& b) { return a.start < b.start; });
}

bool sub_sequence::remove_layer(std::int32_t index)
{
    if (index <= 0 || index >= static_cast<std::int32_t>(layers_.size()))
        return false;
    delete layers_[static_cast<std::size_t>(index)];
    layers_.erase(layers_.begin() + index);
    current_layer_id_ = layers_[static_cast<std::size_t>(index - 1)]->id;
    return true;
}

layer* sub_sequence::find_layer(std::int32_t layer_id) const
{
    for (layer* l : layers_)
        if (l->id == layer_id)
            return l;
    return nullptr;
}

std::shared_ptr<layer_container> sub_sequence::find_container(std::int32_t clip_id) const
{
    for (const layer* l : layers_)
        if (auto c = l->find_container(clip_id))
            return c;
    return nullptr;
}

void sub_sequence::set_name(const std::string& name)
{
    sequence_name = name;
    if (!layers_.empty())
        layers_.front()->name = name;
}

bool sub_sequence::first_clip_mlp() const
{
    if (layers_.empty() || layers_.front()->containers_.empty())
        return false;
    return layers_.front()->containers_.front()->state_.mlp;
}

void sub_sequence::set_first_clip_mlp(bool flag)
{
    if (layers_.empty() || layers_.front()->containers_.empty())
        return;
    layers_.front()->containers_.front()->state_.mlp = flag;
}

} // namespace kesa::show
