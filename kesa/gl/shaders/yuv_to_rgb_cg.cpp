// The YUV-to-RGB library's entry points as Cg programs of one program
// library: each entry is registered with the parameter list in the order the
// Cg compiler lists it (the varying input first, then the uniforms as the
// GLSL text declares them), so that parameter ids are those positions.
#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/framework_shaders.h"

namespace kesa::gl::framework_shaders {

const std::string yuv_to_rgb_program_name = "yuv_to_rgb_library";

namespace {

using d = cg_parameter_decl;

d in() { return {"IN", cg::type_struct, cg::variability_varying}; }
d rect(const char* name) { return {name, cg::type_sampler_rect, cg::variability_uniform}; }
d f(const char* name) { return {name, cg::type_float, cg::variability_uniform}; }
d f2(const char* name) { return {name, cg::type_float2, cg::variability_uniform}; }
d f4(const char* name) { return {name, cg::type_float4, cg::variability_uniform}; }

cg_translation make(const char* entry, std::vector<d> parameters)
{
    return {yuv_to_rgb_program_name, "", entry, select_entry_point(yuv_to_rgb_library, entry), std::move(parameters)};
}

template <int N>
cg_translation entry();

template <> cg_translation entry<0>() { return make("bgra_2_rgba_fp", {in(), rect("texture"), f4("params")}); }
template <> cg_translation entry<1>() { return make("uyvy_2_rgb_fp", {in(), rect("texture"), f4("params"), f("useRec601")}); }
template <> cg_translation entry<2>()
{
    return make("uyvy_2_rgb_tex2d_fp",
                {in(), {"texture", cg::type_sampler2d, cg::variability_uniform}, f4("params"), f("useRec601")});
}
template <> cg_translation entry<3>()
{
    return make("uyva_2_rgba_fp", {in(), rect("texture"), rect("alpha_texture"), f2("params"), f("useRec601")});
}
template <> cg_translation entry<4>()
{
    return make("yv12_2_rgb_fp",
                {in(), rect("y_texture"), rect("u_texture"), rect("v_texture"), f2("params"), f("useRec601")});
}
template <> cg_translation entry<5>()
{
    return make("yv12_2_rgb_fp_pack", {in(), rect("y_texture"), rect("vu_texture"), f4("params"), f("useRec601")});
}
template <> cg_translation entry<6>()
{
    return make("yv12_2_rgb_fp_pack_single", {in(), rect("texture"), f4("params"), f("useRec601")});
}
template <> cg_translation entry<7>()
{
    return make("ya14_2_rgb_fp", {in(), rect("y_texture"), rect("u_texture"), rect("v_texture"), rect("a_texture"),
                                  f2("params"), f("useRec601")});
}
template <> cg_translation entry<8>()
{
    return make("ya14_2_rgb_fp_2", {in(), rect("ya_texture"), rect("uv_texture"), f2("params"), f("useRec601")});
}
template <> cg_translation entry<9>()
{
    return make("ya14_2_rgb_fp_pack", {in(), rect("y_texture"), rect("vua_texture"), f4("params"), f("useRec601")});
}
template <> cg_translation entry<10>() { return make("ya16_2_rgb_fp_pack", {in(), rect("texture"), f4("params"), f("useRec601")}); }
template <> cg_translation entry<11>() { return make("p016_2_rgb_fp_pack", {in(), rect("texture"), f4("params"), f("useRec601")}); }

const cg_translation_registrar registrars[] = {
    cg_translation_registrar(entry<0>),  cg_translation_registrar(entry<1>),  cg_translation_registrar(entry<2>),
    cg_translation_registrar(entry<3>),  cg_translation_registrar(entry<4>),  cg_translation_registrar(entry<5>),
    cg_translation_registrar(entry<6>),  cg_translation_registrar(entry<7>),  cg_translation_registrar(entry<8>),
    cg_translation_registrar(entry<9>),  cg_translation_registrar(entry<10>), cg_translation_registrar(entry<11>),
};

} // namespace

} // namespace kesa::gl::framework_shaders
