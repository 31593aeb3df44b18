// Every built-in Cg program text has a GLSL translation that compiles and
// links through the program classes, whose uniforms are the parameters it
// declares, each of them named in the Cg text.
#include <set>
#include <string>

#include "builtin_program_support.h"
#include "kesa/gl/compositing_shaders.h"
#include "kesa/gl/effect_shaders.h"
#include "kesa/gl/pixel_conversion_shaders.h"
#include "kesa/gl/program.h"

namespace gl = kesa::gl;

namespace {

struct builtin {
    const std::string* source;
    const char* entry;
    bool vertex;
};

} // namespace

TEST(builtin_programs, every_cg_text_runs_its_translation_with_the_declared_parameters)
{
    auto window = kesa::test::make_shader_test_window();
    std::vector<builtin> programs = {
        {&gl::straight_program_source(), "straight_fp", false},
        {&gl::smpte_bars_source, "fp_smpte_bars_75", false},
        {&gl::smpte_bars_source, "fp_smpte_bars_100", false},
        {&gl::solid_color_source, "fp_solid_color", false},
        {&gl::gradient_source, "fp_rectangular_gradient", false},
        {&gl::gradient_source, "fp_circular_gradient", false},
        {&gl::delay_source, "delay_fp", false},
        {&gl::projector_homography_source, "projector_homography_fp", false},
        {&gl::pellion_source, "swap_tex_pos_vp", true},
        {&gl::pellion_source, "pellion_fp", false},
        {&gl::pellion_source, "cubemap_fp", false},
        {&gl::pellion_source, "volumic_fp", false},
        {&gl::auto_fx_cg_vertex_source, "main", true},
        {&gl::pixel_conversion_source, "no_conversion_fp", false},
        {&gl::pixel_conversion_source, "conversion_32_to_30_be_fp", false},
        {&gl::pixel_conversion_source, "conversion_30_to_32_fp", false},
    };
    for (int v = 0; v < gl::blend_func_count; ++v)
        programs.push_back({&gl::transform_program_source(v), "transform_fp", false});

    for (const builtin& b : programs) {
        const gl::cg_translation* t = gl::find_cg_translation(*b.source, b.entry);
        ASSERT_NE(t, nullptr) << b.entry;
        gl::program program;
        gl::shader_stage& stage = b.vertex ? program.get_vertex_stage() : program.get_fragment_stage();
        const bool loaded = stage.compile(gl::shader_lang::cg, b.vertex ? gl::shader_type::vertex : gl::shader_type::fragment,
                                          *b.source, b.entry) &&
                            program.link() && program.is_cg_valid();
        EXPECT_TRUE(loaded) << b.entry;

        std::set<std::string> declared;
        for (const auto& p : t->parameters) {
            declared.insert(p.name);
            EXPECT_NE(b.source->find(" " + p.name + " "), std::string::npos)
                << b.entry << ": " << p.name << " is not in the Cg text";
        }
        for (const std::string& name : kesa::test::active_uniforms(t->glsl_source, b.vertex))
            EXPECT_TRUE(declared.count(name)) << b.entry << ": uniform " << name << " is not declared";
    }
}
