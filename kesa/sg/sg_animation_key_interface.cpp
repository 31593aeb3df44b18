#include "kesa/sg/sg_animation_key_interface.h"

namespace kesa::sg {

const scene_animation_key_data* scene_state_key::find_entry(std::int32_t sg_id) const
{
    for (const auto& entry : entries)
        if (entry.sg_id == sg_id)
            return &entry;
    return nullptr;
}

void scene_state_key::remove_primitive(std::int32_t sg_id)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->sg_id == sg_id) {
            entries.erase(it);
            return;
        }
}

scene_state_key* sg_animation_key_interface::find_scene_preset(std::int32_t id)
{
    for (auto& preset : scene_presets_)
        if (preset.id == id)
            return &preset;
    return nullptr;
}

void sg_animation_key_interface::remove_primitive(std::int32_t primitive_id)
{
    for (auto& preset : scene_presets_)
        preset.remove_primitive(primitive_id);
}

} // namespace kesa::sg
