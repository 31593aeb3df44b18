// The scene editor's once-per-frame entry: the editor's per-frame data steps
// in their fixed order, the 3D view drawn into the editor's 3D viewer item,
// and the one-shot snapshots of that view and of the selected output. The
// steps that belong to other parts of the editor (calibration, tracking
// cameras, depth sensors, the 3D view passes) are reached through hooks so
// that the frame stays the single owner of their order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/sg/sg_types.h"
#include "kesa/sg/view_control.h"

namespace kesa::gl {
class texture;
}

namespace kesa::sg {

class primitive;
class projector_animation_key;
class scene_graph;
class sg_ui;
class view_control;

/// The view's frame with its rotation turned by Ry(pan) · Rx(tilt); the eye
/// stays.
affine3x4 get_oriented_pose(const view_control& view);

/// F · R · S: scale (first two axes, only when it differs from 1), then
/// rotation by `rotation` quarter turns about the view axis, then the mirror
/// of flip mode 4 (x) or 5 (y).
math::matrix4 output_orientation_matrix(std::int32_t flip_mode, std::int32_t rotation, double scale);

/// The path a snapshot request stores: ".png" appended when it occurs
/// nowhere in the path; nothing for an empty path.
std::optional<std::string> snapshot_request_path(const std::string& path);

/// Reads `width` x `height` pixels of `texture` through a temporary
/// framebuffer as RGB bytes and writes them as a PNG. False (logged) when
/// the size is not positive, the texture is invalid or the file cannot be
/// written.
bool write_texture_snapshot(const gl::texture& texture, std::int32_t width, std::int32_t height,
                            const std::string& path);

/// Ids and names of every primitive of the scene's flattened list, in list
/// order.
std::vector<std::int32_t> get_all_primitive_ids(scene_graph& scene);
std::vector<std::string> get_all_primitive_names(scene_graph& scene);

/// The 3D viewer's size when it shows an output of `aspect` (width /
/// height): the height kept, the width following it, both sides at least
/// 16 px; the size unchanged for a non-positive or non-finite aspect.
std::pair<std::int32_t, std::int32_t> viewer_size_for_aspect(std::int32_t width, std::int32_t height, double aspect);

/// What calibration reports show as a view's error: no error is measured
/// here, so always -1 (unknown), whatever the view.
double calibration_error(const view_control& view);
/// The list of views of a projector key, for the calibration code to walk.
std::vector<view_control>* get_view_list(projector_animation_key& key);

class editor_frame {
public:
    editor_frame(scene_graph& scene, sg_ui& editor) : scene_(&scene), editor_(&editor) {}

    /// The frame, in order: frame counter, calibration, tracking cameras,
    /// fixture tracking, view interpolation, depth sensors, picker view, the
    /// 3D view into the viewer item, then the pending snapshots.
    void render();

    /// Renders the current primitive's output at its own resolution and
    /// writes it to `output_snapshot_path`; nothing when no primitive is
    /// selected or the id no longer resolves.
    void save_projector_snapshot();

    /// The primitives the 3D scene view draws: the whole flattened list, or
    /// only those whose ids are in `primitive_filter` when it is not empty.
    std::vector<primitive*> get_render_list();

    /// Store the path and raise the pending flag (see `snapshot_request_path`).
    void request_view_snapshot(const std::string& path);
    void request_output_snapshot(const std::string& path);

    /// Hooks for the steps other parts of the editor own; an empty hook is
    /// skipped (its profiler section still opens and closes).
    struct hooks {
        std::function<void()> update_slac;
        std::function<void()> update_optitrack_cameras;
        std::function<void()> interpolate_view_control;
        std::function<void()> update_depth_sensors_data;
        std::function<void()> render_picker_view;
        std::function<void()> layout_editor_panel;
        std::function<void(std::int32_t width, std::int32_t height)> render_scene_3d_view;
        std::function<void(std::int32_t width, std::int32_t height)> render_view_text;
        /// Fits the viewer item to an output's aspect (width / height).
        std::function<void(double aspect)> fit_viewer_to_aspect;
        /// Draws a primitive's output into the bound target at intensity 1.
        std::function<void(primitive& output)> render_output;
        /// Gets each new frame counter value (the effect registry's frame).
        std::function<void(std::uint64_t frame)> publish_frame;
    } hooks_;

    /// Stores the 3D view's size and hands it to the view's items: the 3D
    /// view container (base + 54), the "Reference Object" container (base +
    /// 9007) and the viewer item (base + 53). In LED editing (view mode 1)
    /// the stored height leaves out the view container's header.
    void set_view_size(std::pair<std::int32_t, std::int32_t> size, std::int32_t view_mode);
    /// Shows or hides the editor's "3D Scene" window (base + 1).
    void set_window_visible(bool visible);
    /// The application's command: hides the window when it is visible and
    /// in front, shows it otherwise.
    void toggle_window();

    std::int32_t ui_id_base_ = 120000000;
    /// The 3D view's size as last stored by `set_view_size`.
    std::int32_t view_width_ = 0;
    std::int32_t view_height_ = 0;
    std::int32_t ui_widget_id_ = -999999999;
    double view_aspect_ = 16.0 / 9.0;
    /// 4: the 3D viewer shows the current primitive's output.
    std::int32_t view_mode_ = 0;
    bool picker_request_a_ = false;
    bool picker_request_b_ = false;
    std::string view_snapshot_path_;
    bool view_snapshot_pending_ = false;
    std::string output_snapshot_path_;
    bool output_snapshot_pending_ = false;
    std::vector<std::int32_t> primitive_filter_;
    std::uint64_t frame_counter_ = 0;
    /// The editor's own camera, through which the 3D scene view looks.
    view_control editor_view_;
    std::array<double, 3> scene_background_{0.1, 0.1, 0.1};

    const sg_ui* editor() const { return editor_; }

private:
    primitive* current_primitive();
    void draw_current_output(std::int32_t width, std::int32_t height);
    void write_view_snapshot();

    scene_graph* scene_;
    sg_ui* editor_;
};

} // namespace kesa::sg
