// The scene pass of the wireframe and texture render modes: the editor's 3D
// views draw the scene as lines or as textured surfaces, a projector's
// output as the objects with their content; and the calibration overlay of
// the view's projector on top.
#pragma once

#include <array>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class sg_renderer;
class view_control;
struct render_settings;

namespace render {

/// One call draws `primitives` through `view` placed by `camera_pose`:
/// the background (`fill_background`), the hidden-line pre-pass (render
/// mode 0 without `xray`), grid and axes, every visible primitive (render
/// mode 3 textured, otherwise as lines; a textured output draws objects
/// only, each with its content at the output intensity `overlay_alpha`,
/// black without one; blocker objects filled black in outputs and the
/// texture view; in the editor's texture view each primitive's projector
/// silhouette), the selected primitive's outline through every surface
/// (not in render mode 3), then the calibration overlay of `view_primitive`.
/// The GL state is left as it was found.
void render_wireframe_or_texture(sg_renderer& renderer, const std::vector<primitive*>& primitives,
                                 const affine3x4& camera_pose, view_control& view, const render_settings& settings);

/// The line colour of a primitive in the pass (alpha as the settings give
/// it): in the calibration view by how the view's projector refers to it;
/// elsewhere plain-coloured primitives (measurements, decorative objects)
/// in their own ambient colour, the selected view projector and the
/// primitive the selection refers to highlighted, other selected ones in
/// the selection colour. A blocker object is red in the wireframe view
/// outside calibration, black everywhere else.
std::array<double, 4> wireframe_colour_of(const primitive& p, const render_settings& settings);

/// Fills the view with the settings' background at their opacity, depth
/// test off meanwhile.
void fill_background(const render_settings& settings);

/// The colours of a calibration overlay: the frustum's colour at alpha
/// opacity x silhouette opacity (clamped to 0..1) for the active points,
/// the same colour at 0.4 for the others.
struct calibration_overlay_colours {
    std::array<double, 4> active{0.0, 0.0, 0.0, 0.0};
    std::array<double, 4> inactive{0.0, 0.0, 0.0, 0.0};
};
/// False for a primitive that is not a projector, camera or moving light.
bool calibration_overlay_colours_of(const primitive& p, calibration_overlay_colours& out);

/// The calibration points of the current view of a projector, camera or
/// moving light in world space with the current GL matrices, as points of
/// `point_size`; nothing for other primitives or without points.
void render_calibration_overlay(primitive& view_primitive, double point_size);

} // namespace render
} // namespace kesa::sg
