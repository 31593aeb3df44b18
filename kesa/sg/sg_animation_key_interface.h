// The scene presets of a scene: for every primitive, which of its own state
// keys a preset shows. Owned by the scene graph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::sg {

class scene_graph;

/// One primitive of a preset.
struct scene_animation_key_data {
    std::int32_t sg_id = -1;
    std::int32_t primitive_animation_key_id = -1;
    std::int32_t fix_preset_id = -1;
};

/// One scene preset.
class scene_state_key {
public:
    std::string name;
    std::int32_t id = 0;
    std::vector<scene_animation_key_data> entries;

    /// The first entry of that primitive, or null.
    const scene_animation_key_data* find_entry(std::int32_t sg_id) const;
    /// Erases the first entry of that primitive.
    void remove_primitive(std::int32_t sg_id);
};

/// Runs the per-frame key updates of the running transitions.
class sg_key_updater {
public:
    scene_graph* sg_ = nullptr;
};

class sg_animation_key_interface {
public:
    /// The first preset with that id, or null.
    scene_state_key* find_scene_preset(std::int32_t id);
    /// In every preset, erases the first entry of that primitive.
    void remove_primitive(std::int32_t primitive_id);

    scene_graph* sg_ = nullptr;
    sg_key_updater key_updater_;
    std::int32_t cur_ = -1;
    std::vector<scene_state_key> scene_presets_;
};

} // namespace kesa::sg
