// The editor's bounding-box overlay and the measure mode pass: the scene as
// flat grey shapes, the scene point under the mouse found and handed to the
// measure tool, which places, drags or unbreaks measurement points.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class measure_tool;
class primitive;
class view_control;
namespace render {
struct output_inputs;
}

/// The per-pass settings the two passes read.
struct render_settings {
    bool show_grid = false;
    bool show_axes = false;
    bool measure_place = false;
    bool measure_drag = false;
    bool measure_unbreak = false;
    bool output_pass = false;
    bool fill_background = false;
    std::int32_t render_mode = 0;
    /// 6: the measure tool.
    std::int32_t tool = 0;
    double aspect = 16.0 / 9.0;
    double overlay_alpha = 1.0;
    std::array<double, 3> background{0.0, 0.0, 0.0};
    /// Wireframe and texture pass: no hidden-line pre-pass in render mode 0.
    bool xray = false;
    /// Draw the calibration overlay of `view_primitive`.
    bool show_calibration_overlay = false;
    /// Size of the overlay's points.
    double overlay_point_size = 5.0;
    /// The projector, camera or moving light the view looks through, if any.
    primitive* view_primitive = nullptr;
    /// The editor's selected primitive, if any (its outline in the study).
    const primitive* selected = nullptr;
    /// Line colours of the wireframe pass: every primitive, and the selected ones.
    std::array<double, 4> wireframe_color{0.35, 0.35, 0.35, 1.0};
    std::array<double, 4> selected_color{0.5, 0.5, 0.5, 1.0};
    /// The selected primitive's outline when it is also flagged selected.
    std::array<double, 4> highlight_color{0.7, 0.7, 0.7, 1.0};
    /// 1: the calibration view, which colours primitives by how the view's
    /// projector refers to them.
    std::int32_t view_kind = 0;
    /// Calibration view: the projector's reference only, and a primitive
    /// only in its visibility list (both: `selected_color`).
    std::array<double, 4> reference_color{0.9, 0.6, 0.1, 1.0};
    std::array<double, 4> listed_color{0.2, 0.6, 0.9, 1.0};
    /// Calibration texture view: non-zero shows one shared grid on every
    /// object, zero a grid at each object's own texture resolution.
    std::int32_t shared_grid_texture = 0;
    /// The per-object grids get quarter lines.
    bool grid_subdivision = false;
    /// A textured output's blend mask, colour correction and blending
    /// records; defaults without them.
    const render::output_inputs* output_inputs = nullptr;
};

/// The measured point handed to the tool.
struct measured_point {
    std::int32_t primitive_id = -1;
    vec3 point{0.0, 0.0, 0.0};
    int candidate = 0;
};

/// The axes gizmo at the origin of the current model-view: x red, y green,
/// z blue, lines 3 wide, each 100 units drawn at a scale of 0.01 (so one
/// scene unit long).
void render_axes(double alpha);

/// Boxes of the visible objects that have `display_bbox_` set.
void render_bbox(const std::vector<primitive*>& primitives, const affine3x4& camera_pose, view_control& view,
                 const render_settings& settings);

/// The measure pass, with the mouse taken from the toolkit (less the
/// editor's 3D viewer item position when it exists) and Shift from the last
/// pointer event.
measured_point render_measure_mode(const std::vector<primitive*>& primitives, measure_tool& tool,
                                   primitive* current, const affine3x4& camera_pose, view_control& view,
                                   const render_settings& settings);
/// The same with the mouse position in the view (pixels from its top-left)
/// and the Shift state given.
measured_point render_measure_mode_at(const std::vector<primitive*>& primitives, measure_tool& tool,
                                      primitive* current, const affine3x4& camera_pose, view_control& view,
                                      const render_settings& settings, int mouse_x, int mouse_y, bool shift);

} // namespace kesa::sg
