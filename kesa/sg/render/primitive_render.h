// Helpers shared by the primitives' render operations.
#pragma once

#include <array>

#include "kesa/sg/render_params.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {
class primitive;
} // namespace kesa::sg

namespace kesa::sg::render {

/// The world matrix, or the parent's local transform and then the
/// primitive's own.
void apply_transform_step(const primitive& p, bool world_matrix);

/// Culls the primitive's chosen face (front with `front_face_culling`, else
/// back), culling on only with `model_culling`.
void apply_culling(const primitive& p);

/// The opacity a render uses: the record's when it is 0 or more.
double effective_opacity(const primitive& p, const render_params* params);

/// Where the label of a point at the origin of the current model-view goes:
/// (window x + 5, viewport height - window y + 20). False when the point's
/// projected w is 0 (no position) or its depth lies outside 0..1.
bool label_position(const std::array<double, 16>& modelview, const std::array<double, 16>& projection,
                    const std::array<int, 4>& viewport, double& x, double& y);

/// The record of a pass that draws primitives on their own: no callback, no
/// ghost, each primitive's own opacity.
render_params pass_params(bool use_display_lists, bool world_matrix, bool transparency, bool smooth_lines,
                          const std::array<double, 4>& colour);

/// Row-major 4 x 4 forms for the programs' matrix parameters.
std::array<double, 16> row_major(const affine3x4& m);
std::array<double, 16> row_major(const math::matrix4& m);
math::matrix4 to_matrix4(const affine3x4& m);

} // namespace kesa::sg::render
