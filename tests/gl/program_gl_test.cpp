// The general shader program: GLSL and Cg stages compiled, linked and
// drawn, parameters by name and by position, texture lists, the default
// language switch, failures that keep the last good program, and the named
// programs of the GL manager.
#include "kesa/gl/program.h"

#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/manager.h"
#include "shader_test_support.h"
#include "tests/support/test_support.h"

using kesa::gl::program;
using kesa::gl::shader_lang;
using kesa::gl::shader_type;
using kesa::test::rgba;
namespace cg = kesa::gl::cg;

namespace {

// A triangle over the whole viewport from the vertex ids alone.
const char* const cover_vs = R"(#version 450
void main() {
    vec2 p = vec2(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const levels_fs = R"(#version 450
uniform float red;
uniform vec2 green_blue;
uniform uint alpha_step;
uniform mat4 m;
layout(location = 0) out vec4 color;
void main() { color = m * vec4(red, green_blue, float(alpha_step) / 255.0); }
)";

const char* const blue_fs = R"(#version 450 compatibility
uniform float blue;
layout(location = 0) out vec4 color;
void main() { color = vec4(0.0, 0.0, blue, 1.0); }
)";

// Two rectangle textures, each weighted by a level.
const char* const mix_cg = "float4 mix_fp ( float2 tc : TEXCOORD0 , uniform samplerRECT first , uniform samplerRECT "
                           "second , uniform float level_a , uniform float level_b ) : COLOR { return texRECT ( first "
                           ", tc ) * level_a + texRECT ( second , tc ) * level_b ; }";

const char* const mix_glsl = R"(#version 450 compatibility
uniform sampler2DRect first;
uniform sampler2DRect second;
uniform float level_a;
uniform float level_b;
layout(location = 0) out vec4 color;
void main() {
    vec2 tc = gl_TexCoord[0].xy;
    color = texture(first, tc) * level_a + texture(second, tc) * level_b;
}
)";

void register_mix()
{
    static const bool done = [] {
        using d = kesa::gl::cg_parameter_decl;
        kesa::gl::register_cg_translation({"mix", mix_cg, "mix_fp", mix_glsl,
                                           {d{"tc", cg::type_float2, cg::variability_varying},
                                            d{"first", cg::type_sampler_rect, cg::variability_uniform},
                                            d{"second", cg::type_sampler_rect, cg::variability_uniform},
                                            d{"level_a", cg::type_float, cg::variability_uniform},
                                            d{"level_b", cg::type_float, cg::variability_uniform}}});
        return true;
    }();
    (void)done;
}

void draw_cover()
{
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class program_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_mix();
        window_ = kesa::test::make_shader_test_window();
    }
    void TearDown() override
    {
        kesa::gl::set_default_shader_lang(shader_lang::cg);
        kesa::gl::get_gl_options().set_verbose(false);
    }

    /// The levels program, linked.
    void build_levels(program& p)
    {
        p.set_language(shader_lang::glsl);
        ASSERT_TRUE(p.get_vertex_stage().compile(shader_lang::glsl, shader_type::vertex, cover_vs, "main"));
        ASSERT_TRUE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment, levels_fs, "main"));
        ASSERT_TRUE(p.link());
    }

    /// Draws with `p` after setting the levels.
    rgba draw_levels(program& p, float red)
    {
        EXPECT_TRUE(p.set_1f("red", red));
        EXPECT_TRUE(p.set_2f("green_blue", 0.5f, 0.25f));
        EXPECT_TRUE(p.set_1ui("alpha_step", 255));
        EXPECT_TRUE(p.set_matrix4f("m", 1, 1, identity));
        EXPECT_TRUE(p.enable());
        draw_cover();
        EXPECT_TRUE(p.disable());
        return kesa::test::read_pixel(32, 32);
    }

    std::unique_ptr<kesa::gl::gl_window> window_;
};

TEST_F(program_test, glsl_parameters_set_by_name_reach_the_drawing)
{
    program p;
    build_levels(p);
    EXPECT_TRUE(p.is_valid());
    EXPECT_TRUE(p.is_glsl_valid());
    EXPECT_FALSE(p.is_cg_valid());
    EXPECT_TRUE(kesa::test::near(draw_levels(p, 1.0f), rgba{255, 128, 64, 255}));

    // Row-major values are transposed on the way: out = (g, b, r, a).
    const float rotate[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(p.set_matrix4f("m", 1, 0, rotate));
    EXPECT_TRUE(p.enable());
    draw_cover();
    p.disable();
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(32, 32), rgba{128, 64, 255, 255}));

    kesa::test::log_capture log;
    EXPECT_FALSE(p.set_1f("missing", 1.0f));
    EXPECT_TRUE(log.records().empty()); // warnings only with "Verbose"
    kesa::gl::get_gl_options().set_verbose(true);
    EXPECT_FALSE(p.set_1f("missing", 1.0f));
    EXPECT_EQ(log.containing("Failed to find GLSL parameter 'missing'.").size(), 1u);
}

TEST_F(program_test, failed_compile_or_link_keeps_the_last_good_program)
{
    program p;
    build_levels(p);

    kesa::test::log_capture log;
    EXPECT_FALSE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment,
                                                "#version 450\nvoid main() { gl_FragColor = nope; }\n", "main"));
    ASSERT_EQ(log.containing("Failed to compile GLSL shader:").size(), 1u);
    EXPECT_EQ(log.containing("nope").size(), 1u); // the compiler's info log
    EXPECT_TRUE(p.link());                         // the stage kept its compiled shader
    EXPECT_TRUE(kesa::test::near(draw_levels(p, 1.0f), rgba{255, 128, 64, 255}));

    // A stage that compiles but does not link: the old program stays in use.
    const char* unresolved = "#version 450\nvec4 f();\nlayout(location = 0) out vec4 c;\nvoid main() { c = f(); }\n";
    EXPECT_TRUE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment, unresolved, "main"));
    EXPECT_FALSE(p.link());
    EXPECT_EQ(log.containing("Failed to link GLSL program:").size(), 1u);
    EXPECT_TRUE(p.is_glsl_valid());
    EXPECT_NE(p.get_glsl_program_name(), 0u);
    EXPECT_TRUE(kesa::test::near(draw_levels(p, 0.0f), rgba{0, 128, 64, 255}));
}

TEST_F(program_test, compile_refusals_are_logged)
{
    program p;
    kesa::test::log_capture log;
    EXPECT_FALSE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment, blue_fs, "blue_fp"));
    EXPECT_EQ(log.containing("GLSL shaders only accept 'main' as they entry_point.").size(), 1u);
    EXPECT_FALSE(p.is_valid());

    ASSERT_TRUE(p.get_vertex_stage().compile(shader_lang::glsl, shader_type::vertex, cover_vs, "main"));
    EXPECT_FALSE(p.get_vertex_stage().compile(shader_lang::glsl, shader_type::fragment, blue_fs, "main"));
    EXPECT_EQ(log.containing("Attempting to switch shader type, from vertex to fragment.").size(), 1u);
    EXPECT_EQ(p.get_vertex_stage().get_type(), shader_type::vertex);

    // Untranslated Cg is refused with the reason.
    EXPECT_FALSE(p.get_fragment_stage().compile(shader_lang::cg, shader_type::fragment, "float4 x ( ) : COLOR ;",
                                                "x"));
    EXPECT_EQ(log.containing("Failed to compile Cg shader:").size(), 1u);
    EXPECT_EQ(log.containing("not supported on this platform").size(), 1u);
}

TEST_F(program_test, version_460_compiles_as_450_with_one_log_line)
{
    kesa::test::log_capture log;
    program p;
    p.set_language(shader_lang::glsl);
    const std::string vs = std::string("#version 460\n") + (cover_vs + 13);
    const std::string fs = std::string("#version 460\n") + (levels_fs + 13);
    ASSERT_TRUE(p.get_vertex_stage().compile(shader_lang::glsl, shader_type::vertex, vs, "main"));
    ASSERT_TRUE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment, fs, "main"));
    ASSERT_TRUE(p.link());
    EXPECT_EQ(log.containing("shaders asking for #version 460 are compiled as 450").size(), 1u);
    EXPECT_TRUE(kesa::test::near(draw_levels(p, 1.0f), rgba{255, 128, 64, 255}));
}

TEST_F(program_test, cg_variant_takes_uniforms_by_position_and_texture_lists)
{
    const GLuint red = kesa::test::make_rect_texture({{255, 0, 0, 255}});
    const GLuint green = kesa::test::make_rect_texture({{0, 255, 0, 255}});
    {
        program p;
        ASSERT_TRUE(p.get_fragment_stage().compile(shader_lang::cg, shader_type::fragment, mix_cg, "mix_fp"));
        ASSERT_TRUE(p.link());
        EXPECT_TRUE(p.is_cg_valid());
        EXPECT_FALSE(p.is_glsl_valid());

        kesa::test::log_capture log;
        const std::vector<kesa::gl::texture_binding> three = {
            {GL_TEXTURE_RECTANGLE, red}, {GL_TEXTURE_RECTANGLE, green}, {GL_TEXTURE_RECTANGLE, red}};
        EXPECT_FALSE(p.set_textures(three));
        EXPECT_EQ(log.containing("Cg doesn't have a texture for unit #2.").size(), 1u);

        // Uniforms by position: first, second, level_a, level_b.
        EXPECT_TRUE(p.set_1f(2, "level_a", 1.0f));
        EXPECT_TRUE(p.set_1f(3, "level_b", 0.5f));
        EXPECT_FALSE(p.set_1f(9, "level_b", 0.5f));
        EXPECT_FALSE(p.set_1ui("level_a", 1)); // not a Cg setter
        ASSERT_TRUE(p.enable());
        kesa::test::draw_fixed_function_quad();
        p.disable();
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(32, 32), rgba{255, 128, 0, 255}));

        // By name, the same parameters.
        EXPECT_TRUE(p.set_1f("level_a", 0.0f));
        p.enable();
        kesa::test::draw_fixed_function_quad();
        p.unset_textures(three);
        p.disable();
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(32, 32), rgba{0, 128, 0, 128}));
    }
    glDeleteTextures(1, &red);
    glDeleteTextures(1, &green);
}

TEST_F(program_test, program_with_both_languages_follows_the_default_language)
{
    const GLuint red = kesa::test::make_rect_texture({{255, 0, 0, 255}});
    {
        program p;
        auto& fragment = p.get_fragment_stage();
        ASSERT_TRUE(fragment.compile(shader_lang::cg, shader_type::fragment, mix_cg, "mix_fp"));
        ASSERT_TRUE(fragment.compile(shader_lang::glsl, shader_type::fragment, blue_fs, "main"));
        ASSERT_TRUE(p.link());
        ASSERT_TRUE(p.is_cg_valid() && p.is_glsl_valid());

        EXPECT_FALSE(p.set_1f("blue", 1.0f)); // only the GLSL variant has it
        EXPECT_FALSE(p.set_1f("level_a", 1.0f));   // only the Cg variant has it
        ASSERT_TRUE(p.set_textures({{GL_TEXTURE_RECTANGLE, red}}));
        p.enable();
        kesa::test::draw_fixed_function_quad();
        p.disable();
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(32, 32), rgba{255, 0, 0, 255}));

        kesa::gl::set_default_shader_lang(shader_lang::glsl);
        ASSERT_TRUE(p.enable());
        kesa::test::draw_fixed_function_quad();
        EXPECT_TRUE(p.disable());
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(32, 32), rgba{0, 0, 255, 255}));
    }
    glDeleteTextures(1, &red);
}

TEST_F(program_test, glsl_texture_lists_bind_consecutive_units)
{
    const GLuint a = kesa::test::make_texture({255, 0, 0, 255});
    const GLuint b = kesa::test::make_texture({0, 0, 255, 255});
    {
        program p;
        p.set_language(shader_lang::glsl);
        const char* fs = R"(#version 450
layout(binding = 0) uniform sampler2D a;
layout(binding = 1) uniform sampler2D b;
layout(location = 0) out vec4 color;
void main() { color = texture(a, vec2(0.5)) + texture(b, vec2(0.5)); }
)";
        ASSERT_TRUE(p.get_vertex_stage().compile(shader_lang::glsl, shader_type::vertex, cover_vs, "main"));
        ASSERT_TRUE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment, fs, "main"));
        ASSERT_TRUE(p.link());
        for (GLuint t : {a, b}) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
        const std::vector<kesa::gl::texture_binding> list = {{GL_TEXTURE_2D, a}, {GL_TEXTURE_2D, b}};
        ASSERT_TRUE(p.enable());
        EXPECT_TRUE(p.set_textures(list));
        draw_cover();
        EXPECT_TRUE(p.unset_textures(list));
        EXPECT_TRUE(p.disable()); // no GL error was left behind
        EXPECT_EQ(kesa::test::read_pixel(32, 32), (rgba{255, 0, 255, 255}));
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);

        // Targets that the fixed-function stages do not know are bound
        // without enabling them, so no GL error is left for the next check.
        GLuint array = 0;
        glGenTextures(1, &array);
        glBindTexture(GL_TEXTURE_2D_ARRAY, array);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        ASSERT_TRUE(p.enable());
        EXPECT_TRUE(p.set_textures({{GL_TEXTURE_2D_ARRAY, array}}));
        EXPECT_TRUE(p.unset_textures({{GL_TEXTURE_2D_ARRAY, array}}));
        EXPECT_TRUE(p.disable());
        glDeleteTextures(1, &array);
    }
    glDeleteTextures(1, &a);
    glDeleteTextures(1, &b);
}

TEST_F(program_test, manager_shares_named_programs)
{
    auto& manager = kesa::gl::manager::instance();
    program& first = manager.get_program("scene");
    EXPECT_FALSE(first.is_valid());
    EXPECT_EQ(&manager.get_program("scene"), &first);
    EXPECT_NE(&manager.get_program("other"), &first);

    // A compute-only program links but is not a drawing program.
    program& compute = manager.get_program("compute");
    const char* cs = "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    ASSERT_TRUE(compute.get_compute_stage().compile(shader_lang::glsl, shader_type::compute, cs, "main"));
    EXPECT_TRUE(compute.link());
    EXPECT_FALSE(compute.is_valid());
    kesa::gl::manager::destroy_instance(); // with the context current
}

} // namespace
