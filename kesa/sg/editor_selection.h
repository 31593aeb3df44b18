// The scene editor's current primitive and its framing: which primitives a
// framing aims at, the view that shows them, and the 1.5 second glide of the
// editor's view towards it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kesa/sg/view_control.h"

namespace kesa::sg {

class primitive;
class scene_graph;
class sg_ui;
struct mesh_tools;

/// The editor's view glide: `target` moves from `start` to `end` between
/// the two clock readings.
struct view_interpolation {
    view_control* target = nullptr;
    view_control start;
    view_control end;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool active = false;
};

/// Duration of the glide a framing starts.
inline constexpr std::int64_t framing_glide_ms = 1500;

/// What the selection and framing operations use of the editor.
struct editor_selection_state {
    /// The editor's own view.
    view_control own_view;
    /// The virtual camera the editor looks through (-1 none).
    std::int32_t camera_id = -1;
    /// 1: LED editing (framing aims at the selected display's target).
    std::int32_t view_mode = 0;
    bool picking = false;
    view_interpolation interpolation;
    /// Frames the whole scene (nothing current), refreshes the panels and
    /// lays the editor panel out; each may be empty.
    std::function<void()> frame_scene;
    std::function<void()> update_panels;
    std::function<void()> layout_panel;
};

/// The current view of the camera the editor looks through, else its own.
view_control* get_active_view_control(scene_graph& sg, editor_selection_state& state);

/// Makes the primitive with that id current (-1 when there is none), tells
/// the mesh tools, frames it (or the whole scene) when asked, refreshes.
void select_primitive(scene_graph& sg, editor_selection_state& state, mesh_tools* tools, std::int32_t id,
                      bool focus);

/// After the scene was replaced (a project load): the editor's current
/// primitive and selected output display are kept when their ids still
/// name primitives of its scene, else they become -1, so the editor never
/// shows a selection left over from the previous project.
void reapply_view_selection(sg_ui& editor);

/// The primitives a framing aims at, in the scene's depth-first order.
std::vector<primitive*> framing_targets(scene_graph& sg, std::int32_t view_mode);

/// The view that frames the targets from the direction of `active`; false
/// (nothing written) without targets. A lone virtual camera whose
/// calibration cannot give a projection yields its own current view.
bool compute_framing_view(const view_control& active, const std::vector<primitive*>& targets, view_control& out);

/// Whether two views differ in a pose or lens value.
bool view_pose_differs(const view_control& a, const view_control& b);

/// Starts the glide of the active view to the framing of the selection;
/// false when there is nothing to frame or the view is already there.
bool frame_selection(scene_graph& sg, editor_selection_state& state, std::int64_t now_ms);

} // namespace kesa::sg
