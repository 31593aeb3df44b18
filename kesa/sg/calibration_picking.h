// Picking in the editor's 3D view for the calibration tools: the
// calibration point of a projector, camera or moving light nearest to the
// mouse, or a vertex of the view's reference model as a new point, and the
// pixel the picked point receives.
#pragma once

#include "kesa/sg/object_manipulator.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class calibration_3d_interface;
class primitive;
class scene_graph;
class view_control;

/// The largest squared normalised distance a pick accepts: 1 / ((width +
/// height) / 2); 0 (nothing is ever picked) for an empty viewport.
double pick_threshold(const viewport4& viewport);

/// Where the calibration projects its point `index` (normalised pixel);
/// false, `out` untouched, when the projection has no depth there.
bool project_calibration_point(const calibration_3d_interface& c, std::size_t index, vec2& out);

/// Appends a point (3D 0, pixel 0, inactive) and makes it current.
void add_calibration_point(calibration_3d_interface& c);

/// Picks, for the output `p` and its view `view`, the calibration point
/// nearest to the mouse (`uv`, normalised with v downwards) or, with
/// `include_model_points`, a vertex of the view's reference model, which
/// becomes a new point. With `assign` the picked point toggles its
/// activation and takes its pixel. True when something was picked.
bool pick_calibration_point(scene_graph& sg, primitive* p, const vec2& uv, bool assign, bool include_model_points,
                            const math::matrix4& modelview, const math::matrix4& projection,
                            const viewport4& viewport, view_control* view);

} // namespace kesa::sg
