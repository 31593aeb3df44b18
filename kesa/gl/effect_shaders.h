// The program texts of the built-in generators and effects, as process-wide
// constants: colour bars, solid colour, linear and circular gradients, the
// frame difference of the delay analyser, the keystone warp, the projection
// programs of the scene-through-a-camera effect and the fixed parts that wrap
// a user's shader into a program. The Cg texts are loaded through the Cg
// program classes, which run the GLSL 4.50 translation registered for each
// entry; the user-effect wrappers are GLSL already. Uniform names are the
// programs' interface: the effects set their parameters by name.
#pragma once

#include <string>

namespace kesa::gl {

/// Entries fp_smpte_bars_75 and fp_smpte_bars_100.
extern const std::string smpte_bars_source;
/// Entry fp_solid_color (output_color).
extern const std::string solid_color_source;
/// Entries fp_rectangular_gradient and fp_circular_gradient.
extern const std::string gradient_source;
/// Entry delay_fp: the grey difference of texture_1 and texture_2.
extern const std::string delay_source;
/// Entry projector_homography_fp: the keystone warp.
extern const std::string projector_homography_source;
/// Vertex entry swap_tex_pos_vp; fragment entries pellion_fp, cubemap_fp, volumic_fp.
extern const std::string pellion_source;
/// Vertex entry main of user effects written in Cg. Its translation reads
/// the generic attributes 0 (position), 3 (colour) and 8 (texture
/// coordinate), as the effects' render groups feed them.
extern const std::string auto_fx_cg_vertex_source;
/// GLSL ("#version 460") vertex shader of user effects written in GLSL.
extern const std::string auto_fx_glsl_vertex_source;
/// GLSL opening of a user effect's fragment shader (inputs and FragColor).
extern const std::string auto_fx_glsl_header_source;
/// GLSL main that writes auto_fx_entry_point() to FragColor.
extern const std::string auto_fx_glsl_footer_source;

/// The fragment shader of a user effect: header, the user's text, footer.
std::string auto_fx_glsl_fragment_source(const std::string& user_text);

} // namespace kesa::gl
