// The scene renderer's program texts: process-wide constants shared by every
// renderer. The scene source carries a placeholder for the per-projector
// array bound; `scene_source` substitutes it once, before any compile, and
// hands out that one text from then on, so renderers initialising on two
// threads never see a text being rewritten.
#pragma once

#include <string>

namespace kesa::sg::render {

/// Per-projector arrays of the projection study are sized by this bound.
inline constexpr int max_num_pj = 500;
/// Points of view the projector fragment program can hold.
inline constexpr int max_povs = 32;
/// Eye depth is stored in the depth maps divided by this factor.
inline constexpr double shadow_map_factor = 100.0;

/// The scene source as written, with the `MAX_NUM_PJ` placeholder.
extern const std::string scene_source_template;
/// The scene source with the placeholder replaced (built on first use,
/// immutable afterwards); entries shadow_gl_vp, texture_rendering_vp,
/// single_pass_fp, light_beam_fp, led_gl_fp, tex_coord_fp, color_invert_fp,
/// shading_gl_vp, shading_gl_fp, depth_gl_vp, depth_gl_fp.
const std::string& scene_source();
/// Colour-correction prefix + projector text (projector_render_vp/fp).
const std::string& projector_source();
/// Colour-correction prefix + LED processor text (led_processor_render_fp).
const std::string& led_processor_source();
/// Entry display_float_tex_fp.
extern const std::string float_texture_display_source;

} // namespace kesa::sg::render
