// The stand-alone Cg fragment and vertex programs on their GLSL
// translations: ids in declaration order, setters checked by read-back, the
// last good program kept on a failed load, untranslated sources refused.
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/cg/vertex_program.h"

#include "kesa/gl/cg/cg_translation.h"
#include "shader_test_support.h"
#include "tests/support/test_support.h"

using kesa::gl::cg_translation;
using kesa::gl::fragment_program;
using kesa::gl::vertex_program;
using kesa::test::rgba;
namespace cg = kesa::gl::cg;

namespace {

// A texel of a rectangle texture times a tint and a gain. The half2 between
// the sampler and the gain takes no id, so gain is id 2 and tint id 3.
const char* const tint_cg = "float4 tint_fp ( float2 tc : TEXCOORD0 , uniform samplerRECT image , uniform half2 "
                            "unused_scale , uniform float gain , uniform float4 tint ) : COLOR { return texRECT ( "
                            "image , tc ) * tint * gain ; }";

const char* const tint_glsl = R"(#version 450 compatibility
uniform sampler2DRect image;
uniform float gain;
uniform vec4 tint;
layout(location = 0) out vec4 color;
void main() { color = texture(image, gl_TexCoord[0].xy) * tint * gain; }
)";

// A vertex program that moves the geometry and hands colour and texture
// coordinates on, as the fixed-function stage would.
const char* const shift_cg = "void shift_vp ( float4 position : POSITION , float4 tc : TEXCOORD0 , out float4 "
                             "o_position : POSITION , out float4 o_tc : TEXCOORD0 , uniform float4x4 mvp , uniform "
                             "float2 shift ) { o_position = mul ( mvp , position ) + float4 ( shift , 0 , 0 ) ; "
                             "o_tc = tc ; }";

const char* const shift_glsl = R"(#version 450 compatibility
uniform mat4 mvp;
uniform vec2 shift;
void main() {
    gl_Position = mvp * gl_Vertex + vec4(shift, 0.0, 0.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
)";

// Registered under a name only; its GLSL does not compile.
const char* const broken_glsl = "#version 450 compatibility\nvoid main() { gl_FragColor = undefined_thing; }\n";

void register_test_programs()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using d = kesa::gl::cg_parameter_decl;
    kesa::gl::register_cg_translation({"tint", tint_cg, "tint_fp", tint_glsl,
                                       {d{"tc", cg::type_float2, cg::variability_varying},
                                        d{"image", cg::type_sampler_rect, cg::variability_uniform},
                                        d{"unused_scale", cg::type_half2, cg::variability_uniform},
                                        d{"gain", cg::type_float, cg::variability_uniform},
                                        d{"tint", cg::type_float4, cg::variability_uniform}}});
    kesa::gl::register_cg_translation({"shift", shift_cg, "shift_vp", shift_glsl,
                                       {d{"position", cg::type_float4, cg::variability_varying},
                                        d{"tc", cg::type_float4, cg::variability_varying},
                                        d{"o_position", cg::type_float4, cg::variability_varying},
                                        d{"o_tc", cg::type_float4, cg::variability_varying},
                                        d{"mvp", cg::type_float4x4, cg::variability_uniform},
                                        d{"shift", cg::type_float2, cg::variability_uniform}}});
    kesa::gl::register_cg_translation({"broken", "", "broken_fp", broken_glsl, {}});
    // Declares "gain" as tint_fp does, with another type: each stage keeps its own.
    kesa::gl::register_cg_translation({"clash", "", "clash_vp",
                                       "#version 450 compatibility\nuniform vec2 gain;\n"
                                       "void main() { gl_Position = gl_Vertex + vec4(gain, 0.0, 0.0);\n"
                                       "    gl_TexCoord[0] = gl_MultiTexCoord0; }\n",
                                       {d{"gain", cg::type_float2, cg::variability_uniform}}});
    // Links on its own, but not with tint_fp: `image` is a sampler there.
    kesa::gl::register_cg_translation({"mismatch", "", "mismatch_vp",
                                       "#version 450 compatibility\nout vec4 handed_on;\n"
                                       "void main() { gl_Position = gl_Vertex; handed_on = gl_Color; }\n",
                                       {}});
    kesa::gl::register_cg_translation({"mismatch", "", "mismatch_fp",
                                       "#version 450 compatibility\nin vec2 handed_on;\n"
                                       "layout(location = 0) out vec4 color;\n"
                                       "void main() { color = vec4(handed_on, 0.0, 1.0); }\n",
                                       {}});
}

class cg_program_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_test_programs();
        window_ = kesa::test::make_shader_test_window();
        // Left half red, right half blue.
        texture_ = kesa::test::make_rect_texture({{255, 0, 0, 255}, {0, 0, 255, 255}});
    }
    void TearDown() override { glDeleteTextures(1, &texture_); }

    /// Draws the viewport with the program, texels 0..2 across.
    void draw(fragment_program& fp)
    {
        fp.enable();
        draw_quad();
        fp.disable();
    }
    void draw_quad() { kesa::test::draw_fixed_function_quad(2.0f, 1.0f); }
    /// A square of half side `h` at the centre, texels 0..2 across, through
    /// whatever vertex program runs.
    void draw_square(float h)
    {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-h, -h);
        glTexCoord2f(2.0f, 0.0f);
        glVertex2f(h, -h);
        glTexCoord2f(2.0f, 1.0f);
        glVertex2f(h, h);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(-h, h);
        glEnd();
    }

    std::unique_ptr<kesa::gl::gl_window> window_;
    GLuint texture_ = 0;
};

TEST_F(cg_program_test, parameters_take_ids_in_declaration_order_and_set_by_id)
{
    fragment_program fp;
    testing::internal::CaptureStdout();
    fp.load_program(tint_cg, "tint_fp");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(fp.is_valid());
    // The log writer may print its records beside the program's own line.
    EXPECT_NE(out.find("using unsupported parameter type: unused_scale (type=1026)\n"), std::string::npos);
    EXPECT_EQ(fp.get_source_name(), "[inlined program code]");
    EXPECT_TRUE(fp.is_valid_parameter(3));
    EXPECT_FALSE(fp.is_valid_parameter(4)); // tc, image, gain, tint

    fp.set_texture(1, texture_);
    fp.set_parameter(2, 0.5f);
    fp.set_parameter4(3, 1.0f, 1.0f, 1.0f, 2.0f);
    draw(fp);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(8, 32), rgba{128, 0, 0, 255}));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(56, 32), rgba{0, 0, 128, 255}));

    // Values set before the next enable are used by the next draw.
    fp.set_parameter4(3, 0.0f, 1.0f, 1.0f, 2.0f);
    fp.set_parameter(2, 1.0f);
    draw(fp);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(8, 32), rgba{0, 0, 0, 255}));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(56, 32), rgba{0, 0, 255, 255}));
}

TEST_F(cg_program_test, setters_refuse_values_of_the_wrong_type_and_bad_ids)
{
    fragment_program fp;
    fp.load_program(tint_cg, "tint_fp");
    ASSERT_TRUE(fp.is_valid());
    fp.set_texture(1, texture_);
    fp.set_parameter(2, 1.0f);
    fp.set_parameter4(3, 1.0f, 1.0f, 1.0f, 1.0f);

    kesa::test::log_capture log;
    fp.set_parameter2(2, 0.0f, 0.0f);           // gain is a float
    fp.set_texture(3, texture_);                // tint is no sampler
    fp.set_parameter(7, 0.0f);                  // no such id
    EXPECT_EQ(log.containing("unable to set fragment_program parameter in : tint_fp").size(), 2u);
    EXPECT_EQ(log.containing("is_valid_parameter( parameter_id )").size(), 1u);
    draw(fp);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(8, 32), rgba{255, 0, 0, 255})); // gain still 1
}

TEST_F(cg_program_test, failed_load_keeps_the_last_good_program)
{
    fragment_program fp;
    fp.load_program(tint_cg, "tint_fp");
    ASSERT_TRUE(fp.is_valid());

    kesa::test::log_capture log;
    fp.load_program("broken", "broken_fp");
    EXPECT_TRUE(fp.is_valid());
    ASSERT_EQ(log.containing("Fragment shader compilation error:").size(), 1u);
    EXPECT_EQ(log.containing("undefined_thing").size(), 1u); // the compiler's own listing

    // The parameters were collected again from the program kept.
    fp.set_texture(1, texture_);
    fp.set_parameter(2, 1.0f);
    fp.set_parameter4(3, 0.0f, 1.0f, 1.0f, 1.0f);
    draw(fp);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(56, 32), rgba{0, 0, 255, 255}));
}

TEST_F(cg_program_test, untranslated_cg_text_is_reported_as_not_supported)
{
    kesa::test::log_capture log;
    fragment_program fp;
    fp.load_program("float4 user_fp ( ) : COLOR { return 1 ; }", "user_fp");
    EXPECT_FALSE(fp.is_valid());
    EXPECT_EQ(log.containing("unable to create fragment program:\nuser_fp\n").size(), 1u);
    EXPECT_EQ(log.containing("are not supported on this platform; write the effect in GLSL").size(), 2u);

    // After an unload, the old handle must not count as a program held.
    fragment_program kept;
    kept.load_program(tint_cg, "tint_fp");
    kept.unload();
    EXPECT_FALSE(kept.is_valid());
    kept.load_program("broken", "broken_fp");
    EXPECT_FALSE(kept.is_valid());
    kept.load_program(tint_cg, "tint_fp");
    EXPECT_TRUE(kept.is_valid());
}

TEST_F(cg_program_test, never_loaded_programs_unload_and_die_quietly)
{
    kesa::test::log_capture log;
    {
        fragment_program fp;
        fp.unload();
        EXPECT_FALSE(fp.is_valid());
        vertex_program vp;
        EXPECT_FALSE(vp.is_loaded());
    }
    EXPECT_TRUE(log.records().empty());
}

TEST_F(cg_program_test, vertex_program_combines_with_a_fragment_program)
{
    fragment_program fp;
    fp.load_program(tint_cg, "tint_fp");
    vertex_program vp;
    vp.load(shift_cg, "shift_vp");
    ASSERT_TRUE(vp.is_loaded());
    // The entry's varying parameters take ids too: mvp is 4, shift 5.
    ASSERT_TRUE(vp.is_valid_parameter(5));
    ASSERT_FALSE(vp.is_valid_parameter(6));

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 1.0f); // the quad covers the middle half
    vp.enable();
    vp.set_state_matrix(4, cg::state_matrix_modelview_projection, cg::state_transform_identity);
    vp.set_parameter2(5, 0.5f, 0.0f); // a quarter of the viewport to the right
    fp.enable();
    fp.set_texture(1, texture_);
    fp.set_parameter(2, 1.0f);
    fp.set_parameter4(3, 1.0f, 1.0f, 1.0f, 1.0f);
    draw_square(1.0f);
    fp.disable();
    vp.disable();
    // Covered: x 32..63 (red 32..47, blue 48..63); left of it untouched.
    EXPECT_EQ(kesa::test::read_pixel(20, 32), (rgba{0, 0, 0, 0}));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(36, 32), rgba{255, 0, 0, 255}));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(60, 32), rgba{0, 0, 255, 255}));
    EXPECT_EQ(kesa::test::read_pixel(36, 8), (rgba{0, 0, 0, 0}));

    // A failed first load still counts as loaded: users do not retry.
    kesa::test::log_capture log;
    vertex_program failed;
    failed.load("no such source", "shift_vp");
    EXPECT_TRUE(failed.is_loaded());
    EXPECT_FALSE(failed.is_valid_parameter(0));
    EXPECT_EQ(log.containing("Vertex shader compilation error:").size(), 1u);
}

TEST_F(cg_program_test, same_named_uniforms_of_two_stages_keep_their_own_values_and_types)
{
    fragment_program fp;
    fp.load_program(tint_cg, "tint_fp");
    vertex_program vp;
    vp.load("clash", "clash_vp");
    ASSERT_TRUE(fp.is_valid());
    ASSERT_TRUE(vp.is_valid_parameter(0));

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Set before and while the programs run: the vertex gain (a vec2) moves
    // the quad, the fragment gain (a float) darkens it.
    vp.set_parameter2(0, 0.5f, 0.0f);
    fp.set_parameter(2, 0.5f);
    for (int round = 0; round < 2; ++round) {
        glClear(GL_COLOR_BUFFER_BIT);
        vp.enable();
        fp.enable();
        fp.set_texture(1, texture_);
        fp.set_parameter4(3, 1.0f, 1.0f, 1.0f, 1.0f);
        if (round == 1) {
            vp.set_parameter2(0, 1.0f, 0.0f);
            fp.set_parameter(2, 0.25f);
        }
        draw_square(0.5f);
        fp.disable();
        vp.disable();
        EXPECT_EQ(cg::get_error(), cg::error_none);
        // Round 0 covers x 32..63 (red, then blue from 48); round 1 x 48..63, all red.
        const std::uint8_t level = round == 0 ? 128 : 64;
        EXPECT_EQ(kesa::test::read_pixel(28, 32), (rgba{0, 0, 0, 0})) << round;
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(round == 0 ? 36 : 52, 32), rgba{level, 0, 0, level}))
            << round;
        if (round == 0) {
            EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(60, 32), rgba{0, 0, level, level}));
        } else {
            EXPECT_EQ(kesa::test::read_pixel(44, 32), (rgba{0, 0, 0, 0}));
            EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(60, 32), rgba{level, 0, 0, level}));
        }
    }
}

TEST_F(cg_program_test, programs_that_do_not_link_together_are_reported)
{
    fragment_program fp;
    fp.load_program("mismatch", "mismatch_fp");
    vertex_program vp;
    vp.load("mismatch", "mismatch_vp");
    ASSERT_TRUE(fp.is_valid());
    ASSERT_TRUE(vp.is_loaded());

    kesa::test::log_capture log;
    vp.enable();
    cg::get_error();
    fp.enable();
    EXPECT_EQ(cg::get_error(), cg::error_program_bind);
    EXPECT_EQ(log.containing("Cg programs bound together could not be linked: ").size(), 1u);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0); // nothing half-bound is left running
    fp.disable();
    vp.disable();
}

} // namespace
