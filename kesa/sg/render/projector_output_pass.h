// A projector's output drawn through the projector programs: each object
// shows its content with the projector's colour correction, weighed against
// the other projectors that light the same surface (from the scene preset's
// blend mask, the per-fragment blending records, the shadow boxes or the
// shadow blender's atlas).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class sg_renderer;
class mask_blending;
class view_control;
struct blending_parameters_data;
struct render_settings;

namespace render {

/// What an output render takes beyond the scene: all optional.
struct output_inputs {
    /// The view projector's precomputed blend mask (rectangle texture, alpha
    /// in red, projector count in green); 0 for none.
    std::uint32_t alpha_texture = 0;
    std::int32_t alpha_width = 0;
    std::int32_t alpha_height = 0;
    /// Let the program read the blend mask.
    bool use_alpha_texture = false;
    /// The view projector's record of the current scene preset; defaults
    /// without one.
    const blending_parameters_data* blend_parameters = nullptr;
    /// The per-fragment blending records of the output's state; when an
    /// object has records for the view projector's channel, the program
    /// computes the blend itself.
    const mask_blending* blending = nullptr;
    /// The output's blending-on flag, in force for objects with records.
    bool blending_on = true;
};

/// A box that casts a shadow into the other projectors' blending, in world
/// space.
struct bbox_shadow {
    vec3 min{0.0, 0.0, 0.0};
    vec3 max{1.0, 1.0, 1.0};
};

/// The pass-wide values of the projector fragment program for one output.
struct output_uniforms {
    /// At most four boxes: the program holds 32 corners.
    std::vector<bbox_shadow> boxes;
    /// (boxes, projectors of the shadow atlas, 0, 0).
    std::array<float, 4> bbox_shadows_params{0, 0, 0, 0};
    /// The blend mask, or the shadow atlas in its place; 0 for none.
    std::uint32_t alpha_texture = 0;
    std::array<float, 2> alpha_tex_ratio{0, 0};
    std::array<float, 4> mask_color_correction{1.0f, 1.0f, 1.0f / 2.2f, 0.0f};
    std::array<float, 4> video_color_correction{0.0f, 1.0f, 1.0f, 2.0f};
};

/// Shadow boxes of the visible "Shadow Projection" and "Shadow Blocker"
/// objects: each mesh's box corners taken to the world and spanned again;
/// an object whose mesh is missing casts the unit box.
std::vector<bbox_shadow> collect_bbox_shadows(const std::vector<primitive*>& primitives);

/// The pass-wide program values of an output of `settings.view_primitive`
/// (the shadow atlas replaces the blend mask while "Shadow Blender" is on
/// and the atlas exists). Only the first four boxes are kept; more are
/// logged.
output_uniforms output_uniforms_of(sg_renderer& renderer, const std::vector<primitive*>& primitives,
                                   const render_settings& settings, const output_inputs& inputs);

/// Loads the values into the projector fragment program (once per output).
void upload_output_uniforms(sg_renderer& renderer, const output_uniforms& values);

/// (participation, blocker, texture repeat, split mode) of an object: it
/// takes part in blending when `use_blending` is set and its blend mode is
/// 0, 2, 4 or 6 without `ignore_blending`; split mode 1 for `splitting`
/// with "Canvas splitting (WIP)" on.
std::array<float, 4> projection_params_of(const primitive& object, bool use_blending);

/// One object of an output drawn through the projector programs with its
/// content (none: its vertex colour), the view's `projection` and
/// `modelview` (row-major) and the pass-wide values already uploaded. The
/// object's own blending records for the view projector, when `inputs`
/// hold them, switch the program to computing the blend itself.
void draw_output_object(sg_renderer& renderer, primitive& object, const render_settings& settings,
                        const output_inputs& inputs, const std::array<double, 16>& projection,
                        const std::array<double, 16>& modelview, bool alpha_texture_valid);

} // namespace render
} // namespace kesa::sg
