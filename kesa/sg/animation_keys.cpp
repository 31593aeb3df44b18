#include "kesa/sg/animation_keys.h"

#include "kesa/sg/primitive.h"

namespace kesa::sg {

projector_animation_key::projector_animation_key(std::string name, std::int32_t id)
    : primitive_animation_key(std::move(name), id)
{
    add_view_control();
}

view_control* projector_animation_key::get_current_view_control()
{
    if (cur_vc_ < 0 || cur_vc_ >= static_cast<std::int32_t>(view_controls_.size()))
        return nullptr;
    return &view_controls_[static_cast<std::size_t>(cur_vc_)];
}

view_control& projector_animation_key::add_view_control()
{
    view_controls_.emplace_back();
    cur_vc_ = static_cast<std::int32_t>(view_controls_.size()) - 1;
    return view_controls_.back();
}

fix_data* projector_animation_key::get_current_fix_data()
{
    if (cur_fd_ >= 0 && cur_fd_ < static_cast<std::int32_t>(fix_data_list_.size()))
        return &fix_data_list_[static_cast<std::size_t>(cur_fd_)];
    if (view_control* view = get_current_view_control())
        return &view->get_fix_data();
    return nullptr;
}

std::vector<std::int32_t> projector_animation_key::get_visible_ids(bool include_blockers)
{
    if (const fix_data* data = get_current_fix_data())
        return data->visible_ids(include_blockers);
    std::vector<std::int32_t> out;
    for (const view_control& view : view_controls_) {
        std::vector<std::int32_t> ids = view.get_visible_ids(include_blockers);
        out.insert(out.begin(), ids.begin(), ids.end());
    }
    return out;
}

std::unique_ptr<primitive_animation_key> make_animation_key(std::int32_t key_type, const std::string& name,
                                                            std::int32_t id)
{
    if (key_type == 1)
        return std::make_unique<projector_animation_key>(name, id);
    if (key_type == 2)
        return std::make_unique<led_processor_animation_key>(name, id);
    return std::make_unique<primitive_animation_key>(name, id);
}

projector_animation_key* get_current_projector_key(primitive& p)
{
    primitive_animation_key* key = p.state_keys_.get_current_key();
    return key && key->type() == 1 ? dynamic_cast<projector_animation_key*>(key) : nullptr;
}

} // namespace kesa::sg
