// The scene editor, as far as the scene graph needs it: it is built inside
// the scene graph and then told which scene it edits; the scene presets ask
// it for the primitive in focus and refresh its panels.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "kesa/sg/fixture_tracking.h"
#include "kesa/sg/scene_graph_member.h"
#include "kesa/sg/sg_display_options.h"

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

class editor_frame;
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

    /// The editor's once-per-frame entry (see `editor_frame::render`); the
    /// application's view update calls it after the scene update.
    void render();
    /// The frame state and hooks `render` runs with, made on first use.
    editor_frame& frame();
    /// Draws the 3D scene through the editor's own camera into the bound
    /// target and viewport of `width` x `height`.
    void render_scene_3d_view(std::int32_t width, std::int32_t height, bool flag, std::int32_t highlight_id);
    /// Draws what the output whose source is primitive `output_id` shows
    /// into the current viewport of `render_width` x `render_height`: an
    /// object's texture, or the scene seen through a projector, camera or
    /// moving light. Nothing for a negative or unknown id.
    void render_output(std::int32_t output_id, double output_alpha, const std::array<double, 3>& background,
                       const std::string& output_name, std::int32_t resolution_width,
                       std::int32_t resolution_height, std::int32_t render_width, std::int32_t render_height);

    /// 1: calibration-display mode.
    std::int32_t mode_ = 0;
    std::int32_t current_primitive_id_ = -1;
    std::int32_t selected_calibration_display_id_ = -1;
    /// Per primitive id, created by the first tracking pass that meets it.
    std::map<std::int32_t, fixture_tracking_state> fixture_tracking_state_;
    sg_display_options display_options_;
    projection_study_settings projection_study_;
    /// Held by pointer so that this header needs no frame type.
    std::shared_ptr<editor_frame> frame_;
};

/// The editor's state element `sg_ui_data` with its children.
std::ostream& write_sg_ui_data(std::ostream& os, const sg_ui& editor);
/// A snapshot undo action ("sg_ui_undo_action") holding the stream's text;
/// null when the owner or the undo manager does not record.
std::unique_ptr<undo_action> make_sg_ui_undo_action(undoable_object* owner, std::istream& snapshot);

} // namespace kesa::sg
