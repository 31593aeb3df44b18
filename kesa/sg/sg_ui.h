// The scene editor, as far as the scene graph needs it: it is built inside
// the scene graph and then told which scene it edits; the scene presets ask
// it for the primitive in focus and refresh its panels.
#pragma once

#include <cstdint>

#include "kesa/sg/scene_graph_member.h"

namespace kesa::kglui {
class container;
}

namespace kesa::sg {

class primitive;

class sg_ui : public scene_graph_member {
public:
    /// In calibration-display mode (mode 1), the selected output primitive
    /// (projector, camera, moving light or LED processor); otherwise null.
    /// An id naming another kind is reported.
    primitive* get_selected_calibration_display() const;
    /// The primitive whose id is the current primitive id, or null.
    primitive* get_current_primitive() const;
    /// Refreshes the scene-tree part of a panel.
    void refresh_scene_tree_panel(kglui::container& panel);
    /// Lays the editor's panels out again at their sizes.
    void reapply_panel_sizes();

    /// 1: calibration-display mode.
    std::int32_t mode_ = 0;
    std::int32_t current_primitive_id_ = -1;
    std::int32_t selected_calibration_display_id_ = -1;
};

} // namespace kesa::sg
