// The scene editor, as far as the scene graph needs it: it is built inside
// the scene graph and then told which scene it edits; the scene presets ask
// it for the primitive in focus and refresh its panels.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>

#include "kesa/sg/fixture_tracking.h"
#include "kesa/sg/scene_graph_member.h"

namespace kesa::kglui {
class container;
}
namespace kesa::gl {
class texture_rectangle;
}
namespace kesa {
class undoable_object;
struct undo_action;
} // namespace kesa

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
    /// What an output shows while calibration runs: the engine's pattern
    /// (or focus grid) for a projector, blending `texture` in, or a camera's
    /// current image under "Show Map Debug". True when it drew the display
    /// (the caller then skips the scene).
    bool draw_calibration_output(primitive* output, gl::texture_rectangle* texture);
    /// The children of the editor's state element.
    void write_data(std::ostream& os) const;
    /// Couples every projector and moving light with its DMX fixture, both
    /// ways, and aims tracking fixtures at their targets; once per editor
    /// frame.
    void fixture_tracking();

    /// 1: calibration-display mode.
    std::int32_t mode_ = 0;
    std::int32_t current_primitive_id_ = -1;
    std::int32_t selected_calibration_display_id_ = -1;
    /// Per primitive id, created by the first tracking pass that meets it.
    std::map<std::int32_t, fixture_tracking_state> fixture_tracking_state_;
};

/// The editor's state element `sg_ui_data` with its children.
std::ostream& write_sg_ui_data(std::ostream& os, const sg_ui& editor);
/// A snapshot undo action ("sg_ui_undo_action") holding the stream's text;
/// null when the owner or the undo manager does not record.
std::unique_ptr<undo_action> make_sg_ui_undo_action(undoable_object* owner, std::istream& snapshot);

} // namespace kesa::sg
