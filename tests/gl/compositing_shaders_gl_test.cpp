// The layer compositing programs on the GL driver: every blend function
// composites a layer over a backdrop as its formula and blend state say,
// colour correction follows its steps, and the transform program crops,
// downscales, mattes and softens the edges of the layer.
#include <cmath>
#include <string>
#include <vector>

#include "builtin_program_support.h"
#include "compositing_reference.h"
#include "kesa/gl/blend_func.h"
#include "kesa/gl/compositing_shaders.h"
#include "kesa/gl/framework_shaders.h"

namespace gl = kesa::gl;
namespace ref = kesa::test::ref;
using kesa::test::cg_fragment;
using kesa::test::rgba;
using kesa::test::to_byte;

namespace {

constexpr int size = kesa::test::shader_test_size;

ref::vec4 to_unit(const rgba& c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; }

std::string describe(const rgba& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

/// The parameters of a layer drawn as it is: whole texture, no correction,
/// no matte, no backdrop blend.
void set_neutral(cg_fragment& p, GLuint layer, float width, float height)
{
    p.set_texture("texture", layer);
    p.set("texture_size", width, height, 1.0f, 1.0f);
    p.set("crop_params", 0.0f, 1.0f, 1.0f, 0.0f);
    p.set("crop_params_2", 0.0f, 0.0f, 0.0f, 0.0f);
    p.set("texture_back_params", 0.0f, 0.0f, 0.0f);
    p.set("alpha_bcg_params", 0.0f, 1.0f, 1.0f, 0.0f);
    p.set("alpha_options", 1.0f, 0.0f, 0.0f, 0.0f);
    p.set("alpha_texture_size", 1.0f, 1.0f);
    p.set("bc", 0.0f, 0.0f);
    p.set("hsl", 0.0f, 1.0f, 0.0f);
    p.set("gamma", 1.0f, 1.0f, 1.0f);
    p.set("gain", 1.0f, 1.0f, 1.0f);
    p.set("invert", 0.0f, 0.0f, 0.0f);
    p.set("input_levels", 0.0f, 1.0f);
    p.set("output_levels", 0.0f, 1.0f);
    p.set("shadows", 0.0f, 0.0f);
    p.set("midtones", 0.0f, 0.0f);
    p.set("highlights", 0.0f, 0.0f);
    p.set("curves_color_map_options", 0.0f, 0.0f, 1.0f);
}

void set_correction(cg_fragment& p, const ref::correction& c)
{
    const auto f = [](double v) { return static_cast<float>(v); };
    p.set("bc", f(c.bc[0]), f(c.bc[1]));
    p.set("hsl", f(c.hsl[0]), f(c.hsl[1]), f(c.hsl[2]));
    p.set("gamma", f(c.gamma[0]), f(c.gamma[1]), f(c.gamma[2]));
    p.set("gain", f(c.gain[0]), f(c.gain[1]), f(c.gain[2]));
    p.set("invert", f(c.invert[0]), f(c.invert[1]), f(c.invert[2]));
    p.set("input_levels", f(c.input_levels[0]), f(c.input_levels[1]));
    p.set("output_levels", f(c.output_levels[0]), f(c.output_levels[1]));
    p.set("shadows", f(c.shadows[0]), f(c.shadows[1]));
    p.set("midtones", f(c.midtones[0]), f(c.midtones[1]));
    p.set("highlights", f(c.highlights[0]), f(c.highlights[1]));
    p.set("curves_color_map_options", f(c.curves_options[0]), f(c.curves_options[1]), f(c.curves_options[2]));
}

class compositing_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = kesa::test::make_shader_test_window();
        back_ = kesa::test::make_rect_texture(size, size, {});
    }
    void TearDown() override
    {
        glDeleteTextures(1, &back_);
        glDisable(GL_BLEND);
    }

    /// The transform program of a value, loaded once per test.
    cg_fragment& transform(std::int32_t value)
    {
        auto& slot = transforms_[gl::transform_program_index(value)];
        if (!slot)
            slot = std::make_unique<cg_fragment>(gl::transform_program_source(value), "transform_fp");
        return *slot;
    }

    /// Clears the framebuffer to `color` and copies it as the backdrop texture.
    void set_backdrop(const rgba& color)
    {
        glDisable(GL_BLEND);
        glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_RECTANGLE, back_);
        glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, size, size);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }

    std::unique_ptr<kesa::gl::gl_window> window_;
    GLuint back_ = 0;
    std::unique_ptr<cg_fragment> transforms_[gl::transform_program_count];
};

} // namespace

TEST(blend_func, names_programs_and_program_texts)
{
    EXPECT_STREQ(gl::blend_func_name(1), "Mix");
    EXPECT_STREQ(gl::blend_func_name(13), "Multiply + Mix Alpha");
    EXPECT_STREQ(gl::blend_func_name(25), "Luminosity");
    EXPECT_STREQ(gl::blend_func_name(0), "");
    EXPECT_STREQ(gl::blend_func_name(26), "");

    // Every value outside 10..25 draws with the plain program; 14 with 13's.
    for (int v : {-1, 0, 1, 9, 26, 1000})
        EXPECT_EQ(gl::transform_program_index(v), 0) << v;
    EXPECT_EQ(gl::transform_program_index(14), gl::transform_program_index(13));
    EXPECT_EQ(&gl::transform_program_source(14), &gl::transform_program_source(13));
    EXPECT_EQ(&gl::transform_program_source(0), &gl::transform_program_source(30));
    EXPECT_EQ(gl::transform_program_index(25), gl::transform_program_count - 1);

    // The program texts are composed in their fixed order.
    const std::string& overlay = gl::transform_program_source(10);
    EXPECT_EQ(overlay.find(gl::color_correction_source), 0u);
    EXPECT_LT(overlay.find(gl::transform_header_source), overlay.find(gl::blend_func_custom_snippets[0]));
    EXPECT_LT(overlay.find(gl::blend_func_custom_snippets[0]), overlay.find(gl::transform_fp_source));
    EXPECT_EQ(gl::straight_program_source(), gl::transform_header_source + gl::straight_fp_source);

    EXPECT_TRUE(gl::uses_straight_program(true, 9, false));
    EXPECT_FALSE(gl::uses_straight_program(true, 10, false));
    EXPECT_FALSE(gl::uses_straight_program(true, 1, true));
    EXPECT_FALSE(gl::uses_straight_program(false, 1, false));
}

// Each blend function composites a layer texel over a backdrop: the shader's
// formula (10..25) and the fixed-function state of apply_blend_func, as the
// layer code draws it (state restored to the plain mix before each layer).
TEST_F(compositing_test, every_blend_function_matches_its_formula_and_blend_state)
{
    struct pair {
        rgba layer;
        rgba backdrop;
        float opacity;
    };
    const pair pairs[] = {
        {{204, 77, 140, 178}, {64, 153, 230, 255}, 0.8f},
        {{51, 230, 102, 255}, {178, 26, 115, 128}, 1.0f},
        {{128, 128, 128, 153}, {230, 77, 51, 255}, 0.5f}, // a grey layer
        {{240, 200, 20, 220}, {30, 90, 60, 200}, 0.65f},
    };
    cg_fragment straight(gl::straight_program_source(), "straight_fp");
    ASSERT_TRUE(straight.is_valid());

    for (int value = 0; value < gl::blend_func_count; ++value) {
        const bool use_straight = gl::uses_straight_program(true, value, false);
        cg_fragment& program = use_straight ? straight : transform(value);
        ASSERT_TRUE(program.is_valid()) << value;
        for (const pair& p : pairs) {
            const GLuint layer = kesa::test::make_rect_texture(1, 1, {p.layer});
            set_neutral(program, layer, 1.0f, 1.0f);
            if (!use_straight) {
                program.set_texture("texture_back", back_);
                program.set("texture_back_params", gl::is_custom_blend_func(value) ? 1.0f : 0.0f, 0.0f, 0.0f);
            }
            set_backdrop(p.backdrop);
            glEnable(GL_BLEND);
            gl::apply_blend_func(1, 1.0f);
            gl::apply_blend_func(value, p.opacity);
            program.get().enable();
            kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
            program.get().disable();
            gl::apply_blend_func(1, 1.0f);
            glDisable(GL_BLEND);
            const rgba got = kesa::test::read_pixel(size / 2, size / 2);
            glDeleteTextures(1, &layer);

            const ref::vec4 src = to_unit(p.layer);
            const ref::vec4 dst = to_unit(p.backdrop);
            const ref::vec3 rgb = ref::blend_custom(value, {dst[0], dst[1], dst[2]}, {src[0], src[1], src[2]});
            const ref::vec4 color = ref::blend_vertex_color(value, p.opacity);
            const ref::vec4 fragment{color[0] * rgb[0], color[1] * rgb[1], color[2] * rgb[2], color[3] * src[3]};
            const ref::vec4 want = ref::fixed_function_blend(value, fragment, dst);
            const rgba expected{to_byte(want[0]), to_byte(want[1]), to_byte(want[2]), to_byte(want[3])};
            EXPECT_TRUE(kesa::test::near(got, expected, 1))
                << gl::blend_func_name(value) << " (" << value << ") layer " << describe(p.layer) << " over "
                << describe(p.backdrop) << ": got " << describe(got) << ", want " << describe(expected);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Colour correction through the plain transform program: each step alone and
// combined, against the formulas, for a few colours.
TEST_F(compositing_test, color_correction_follows_its_steps)
{
    // The curves map: red inverts, green squares, blue lifts; the master
    // curve (alpha) halves the range.
    std::vector<rgba> map(256);
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        map[i] = {to_byte(1 - x), to_byte(x * x), to_byte(0.2 + 0.8 * x), to_byte(0.5 + 0.5 * x)};
    }
    const GLuint curves = kesa::test::make_rect_texture(256, 1, map, GL_LINEAR);
    const auto curve = [&map](double at, int component) {
        const int i = std::min(static_cast<int>(at), 254);
        const double f = at - i;
        return ((1 - f) * map[i][component] + f * map[i + 1][component]) / 255.0;
    };

    struct named_case {
        const char* what;
        ref::correction c;
    };
    std::vector<named_case> cases(12);
    cases[0].what = "neutral: unchanged";
    cases[1] = {"hue +120", {}};
    cases[1].c.hsl = {120, 1, 0};
    cases[2] = {"negative hue shift alone: no HSL step", {}};
    cases[2].c.hsl = {-40, 1, 0};
    cases[3] = {"saturation and lightness", {}};
    cases[3].c.hsl = {10, 0.5, 0.3};
    cases[4] = {"brightness and contrast", {}};
    cases[4].c.bc = {0.1, 0.6};
    cases[5] = {"gain and inversion", {}};
    cases[5].c.gain = {0.5, 1.5, 1};
    cases[5].c.invert = {1, 0, 1};
    cases[6] = {"shadows, midtones, highlights", {}};
    cases[6].c.shadows = {30, 0.8};
    cases[6].c.midtones = {200, 0.6};
    cases[6].c.highlights = {300, -0.7};
    cases[7] = {"levels and gamma", {}};
    cases[7].c.input_levels = {0.1, 0.9}; // yellow's blue falls below the black level
    cases[7].c.gamma = {2.2, 1, 0.5};
    cases[7].c.output_levels = {0.2, 0.8};
    cases[8] = {"curves", {}};
    cases[8].c.curves_options = {1, 0, 1};
    cases[9] = {"curves and master curve", {}};
    cases[9].c.curves_options = {1, 4, 1};
    cases[10] = {"everything", {}};
    cases[10].c.hsl = {200, 1.2, -0.1};
    cases[10].c.bc = {-0.05, 0.2};
    cases[10].c.gain = {1.1, 0.9, 1};
    cases[10].c.curves_options = {1, 4, 1};
    cases[10].c.midtones = {90, 0.5};
    cases[10].c.gamma = {0.8, 1.2, 1};
    cases[11] = {"no HDR clamp in the middle steps", {}};
    cases[11].c.gain = {2, 1, 1};
    cases[11].c.curves_options = {0, 0, 0};
    cases[11].c.output_levels = {0, 0.5};
    for (auto& nc : cases)
        nc.c.curve = curve;

    const rgba colors[] = {{200, 60, 120, 255}, {30, 180, 90, 255}, {240, 230, 20, 255}, {100, 100, 100, 255}};
    cg_fragment& program = transform(0);
    ASSERT_TRUE(program.is_valid());
    glColor4f(1, 1, 1, 1);
    for (const auto& nc : cases) {
        for (const rgba& color : colors) {
            const GLuint layer = kesa::test::make_rect_texture(1, 1, {color});
            set_neutral(program, layer, 1.0f, 1.0f);
            set_correction(program, nc.c);
            program.set_texture("curves_color_map", curves);
            program.get().enable();
            kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
            program.get().disable();
            glDeleteTextures(1, &layer);
            const rgba got = kesa::test::read_pixel(size / 2, size / 2);

            const ref::vec4 in = to_unit(color);
            const ref::vec3 want = ref::color_correction({in[0], in[1], in[2]}, nc.c);
            const rgba expected{to_byte(want[0]), to_byte(want[1]), to_byte(want[2]), color[3]};
            EXPECT_TRUE(kesa::test::near(got, expected, 2))
                << nc.what << ": " << describe(color) << " gave " << describe(got) << ", want " << describe(expected);
        }
    }
    glDeleteTextures(1, &curves);
}

// The program runs in the variant the values set call for: values changed
// while it is enabled take effect at the next draw, in both directions, and
// leave the backdrop blend of a custom value working.
TEST_F(compositing_test, values_changed_while_the_program_runs_take_effect)
{
    const rgba color{200, 60, 120, 255};
    const GLuint layer = kesa::test::make_rect_texture(1, 1, {color});
    set_backdrop({64, 153, 230, 255});
    cg_fragment& program = transform(20); // difference
    set_neutral(program, layer, 1.0f, 1.0f);
    program.set_texture("texture_back", back_);
    program.set("texture_back_params", 1.0f, 0.0f, 0.0f);
    glColor4f(1, 1, 1, 1);

    ref::correction shifted{};
    shifted.hsl = {120, 1, 0};
    shifted.gamma = {2.2, 1, 0.5};
    shifted.input_levels = {0.1, 0.9};
    shifted.curve = [](double, int) { return 0.0; };
    ref::correction neutral{};
    neutral.curve = shifted.curve;
    const ref::vec4 in = to_unit(color);
    const auto expected = [&](const ref::correction& c, bool backdrop) {
        ref::vec3 rgb = ref::color_correction({in[0], in[1], in[2]}, c);
        if (backdrop)
            rgb = ref::blend_custom(20, {64 / 255.0, 153 / 255.0, 230 / 255.0}, rgb);
        return rgba{to_byte(rgb[0]), to_byte(rgb[1]), to_byte(rgb[2]), color[3]};
    };
    const auto draw = [&] {
        glDisable(GL_BLEND);
        kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
        return kesa::test::read_pixel(size / 2, size / 2);
    };

    program.get().enable();
    rgba got = draw();
    EXPECT_TRUE(kesa::test::near(got, expected(neutral, true), 2)) << "neutral: " << describe(got);
    set_correction(program, shifted);
    got = draw();
    EXPECT_TRUE(kesa::test::near(got, expected(shifted, true), 2)) << "corrected: " << describe(got);
    program.set("texture_back_params", 0.0f, 0.0f, 0.0f);
    got = draw();
    EXPECT_TRUE(kesa::test::near(got, expected(shifted, false), 2)) << "no backdrop: " << describe(got);
    set_correction(program, neutral);
    program.set("texture_back_params", 1.0f, 0.0f, 0.0f);
    got = draw();
    EXPECT_TRUE(kesa::test::near(got, expected(neutral, true), 2)) << "neutral again: " << describe(got);
    program.get().disable();
    glDeleteTextures(1, &layer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The colour-correction functions serve the framework's colour-correction
// program (linked in as a second shader) and the projector renderers' simple
// correction.
TEST_F(compositing_test, correction_functions_link_into_other_programs)
{
    using kesa::test::compile_shader;
    using kesa::test::link_program;
    const rgba color{200, 60, 120, 255};
    const GLuint layer = kesa::test::make_rect_texture(1, 1, {color});
    const GLuint program = link_program(
        {compile_shader(GL_FRAGMENT_SHADER,
                 kesa::gl::framework_shaders::select_entry_point(kesa::gl::framework_shaders::color_correction_program,
                                                                 "color_correction_fp")),
         compile_shader(GL_FRAGMENT_SHADER, gl::glsl::glsl_library(gl::glsl::color_correction_source))});
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "bc"), 0.0f, 0.0f);
    glUniform3f(glGetUniformLocation(program, "hsl"), 120.0f, 1.0f, 0.0f);
    glUniform3f(glGetUniformLocation(program, "gamma"), 1.0f, 1.0f, 1.0f);
    glUniform3f(glGetUniformLocation(program, "gain"), 1.0f, 1.0f, 1.0f);
    glUniform2f(glGetUniformLocation(program, "output_levels"), 0.0f, 1.0f);
    glUniform2f(glGetUniformLocation(program, "input_levels"), 0.0f, 1.0f);
    glUniform3f(glGetUniformLocation(program, "curves_color_map_options"), 0.0f, 0.0f, 1.0f);
    glUniform1i(glGetUniformLocation(program, "texture"), 0);
    glUniform1i(glGetUniformLocation(program, "curves_color_map"), 1);
    glBindTexture(GL_TEXTURE_RECTANGLE, layer);
    glColor4f(1, 1, 1, 1);
    kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
    glUseProgram(0);
    ref::correction hue;
    hue.hsl = {120, 1, 0};
    const ref::vec4 in = to_unit(color);
    const ref::vec3 want = ref::color_correction({in[0], in[1], in[2]}, hue);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(1, 1), rgba{to_byte(want[0]), to_byte(want[1]),
                                                                    to_byte(want[2]), 255}));
    glDeleteProgram(program);

    // The simple correction: (gamma, gain, offset) on a colour; an S-curve on a value.
    const GLuint simple =
        link_program({compile_shader(GL_FRAGMENT_SHADER, gl::glsl::glsl_library(gl::glsl::simple_color_correction_source + R"(
layout(location = 0) out vec4 color_out;
void main()
{
    vec3 c = color_correction(vec3(0.25, 0.5, 0.8), vec3(0.1, 0.8, 2.0));
    color_out = vec4(c, color_correction(0.3, vec3(2.0, 1.5, 0.5)));
}
)"))});
    glUseProgram(simple);
    kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
    glUseProgram(0);
    glDeleteProgram(simple);
    const auto gamma_gain_offset = [](double c) { return std::pow(c, 2.0) * 0.8 + 0.1; };
    const double v = 0.3 * 1.5; // below 0.5: the lower half of the S-curve
    const double s_curve = std::pow(0.5 * std::pow(2 * v, 2.0), 0.5);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(1, 1),
                                 rgba{to_byte(gamma_gain_offset(0.25)), to_byte(gamma_gain_offset(0.5)),
                                      to_byte(gamma_gain_offset(0.8)), to_byte(s_curve)}));
    glDeleteTextures(1, &layer);
}

// Without HDR clamping a float target keeps values above 1 and below 0; a
// channel below the input black level with a gamma other than 1 comes out as
// 0, not as an undefined value.
TEST_F(compositing_test, unclamped_correction_into_a_float_target_stays_defined)
{
    GLuint target = 0;
    GLuint fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 4, 4);
    glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);

    const rgba color{200, 60, 10, 255};
    const GLuint layer = kesa::test::make_rect_texture(1, 1, {color});
    cg_fragment& program = transform(0);
    set_neutral(program, layer, 1.0f, 1.0f);
    ref::correction c;
    c.gain = {2, 1, 1};
    c.input_levels = {0.1, 1};
    c.gamma = {1, 2, 2};
    c.curves_options = {0, 0, 0};
    set_correction(program, c);
    glColor4f(1, 1, 1, 1);
    program.get().enable();
    kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
    program.get().disable();
    float got[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, got);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size, size);

    const ref::vec4 in = to_unit(color);
    const ref::vec3 want = ref::color_correction({in[0], in[1], in[2]}, c);
    EXPECT_GT(want[0], 1.0);
    EXPECT_NEAR(got[0], want[0], 1e-3);
    EXPECT_NEAR(got[1], want[1], 1e-3);
    EXPECT_EQ(got[2], 0.0f); // (10/255 - 0.1) / 0.9 is below 0
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &layer);
}

// Crop and cut, crop and stretch, offsets, the downscale box filter, mattes
// and soft edges of the transform program, each at one texel coordinate.
TEST_F(compositing_test, transform_program_crops_downscales_and_mattes)
{
    const auto texel = [](int x, int y) {
        return rgba{static_cast<std::uint8_t>(40 + 60 * x), static_cast<std::uint8_t>(40 + 60 * y), 128,
                    static_cast<std::uint8_t>(120 + 40 * x)};
    };
    std::vector<rgba> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texels.push_back(texel(x, y));
    const GLuint layer = kesa::test::make_rect_texture(4, 4, texels);
    const GLuint matte = kesa::test::make_rect_texture(1, 1, {{0, 0, 0, 128}});

    const auto blend = [](const rgba& a, const rgba& b, const rgba& c) {
        rgba out{};
        for (int i = 0; i < 4; ++i)
            out[i] = to_byte((a[i] + b[i] + 0.5 * c[i]) / 255.0 / 2.5);
        return out;
    };
    const rgba t22 = texel(2, 2);
    const double matte_alpha = std::pow(128 / 255.0 * 0.8, 2.0) + 0.1;
    const double mean = 0.333 * (t22[0] + t22[1] + t22[2]) / 255.0;
    const rgba t02 = texel(0, 2);

    struct transform_case {
        const char* what;
        float s, t; // the texel coordinate drawn
        std::array<float, 4> crop, crop_2, size, alpha_bcg, alpha_options;
        rgba expected;
    };
    const std::array<float, 4> whole{0, 1, 1, 0}, none{0, 0, 0, 0}, plain{4, 4, 1, 1}, bcg{0, 1, 1, 0},
        no_matte{1, 0, 0, 0};
    const transform_case cases[] = {
        {"cut: inside", 2.5f, 2.5f, {0.25f, 0.75f, 0.75f, 0.25f}, none, plain, bcg, no_matte, t22},
        {"cut: on the left border", 1.0f, 2.5f, {0.25f, 0.75f, 0.75f, 0.25f}, none, plain, bcg, no_matte, {0, 0, 0, 0}},
        {"cut: offset image", 1.5f, 1.5f, whole, {0.25f, 0, 0, 0}, plain, bcg, no_matte, texel(2, 1)},
        {"stretch: left of the output", 1.0f, 2.5f, {0.5f, 1, 1, 0}, {0, 0, 1, 0}, plain, bcg, no_matte, t22},
        {"stretch: right of the output", 3.0f, 2.5f, {0.5f, 1, 1, 0}, {0, 0, 1, 0}, plain, bcg, no_matte,
         texel(3, 2)},
        {"downscale 2.5 x 1", 0.5f, 0.5f, whole, none, {4, 4, 2.5f, 1}, bcg, no_matte,
         blend(texel(0, 0), texel(1, 0), texel(2, 0))},
        {"matte texture, gain, gamma, offset", 2.5f, 2.5f, whole, none, plain, {0.1f, 0.8f, 2, 0}, {0, 0, 0, 1},
         {t22[0], t22[1], t22[2], to_byte(matte_alpha)}},
        {"matte from the mean, inverted, shown", 2.5f, 2.5f, whole, none, plain, {0, 1, 1, 1}, {0, 1, 1, 0},
         {to_byte(1 - mean), to_byte(1 - mean), to_byte(1 - mean), 255}},
        {"soft edge", 0.5f, 2.0f, whole, {0, 0, 0, 0.25f}, plain, bcg, no_matte,
         {t02[0], t02[1], t02[2], to_byte(t02[3] / 255.0 * 0.5)}},
    };
    cg_fragment& program = transform(0);
    for (const auto& c : cases) {
        set_neutral(program, layer, 4.0f, 4.0f);
        program.set_texture("alpha_texture", matte);
        program.set("crop_params", c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
        program.set("crop_params_2", c.crop_2[0], c.crop_2[1], c.crop_2[2], c.crop_2[3]);
        program.set("texture_size", c.size[0], c.size[1], c.size[2], c.size[3]);
        program.set("alpha_bcg_params", c.alpha_bcg[0], c.alpha_bcg[1], c.alpha_bcg[2], c.alpha_bcg[3]);
        program.set("alpha_options", c.alpha_options[0], c.alpha_options[1], c.alpha_options[2], c.alpha_options[3]);
        glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        program.get().enable();
        kesa::test::draw_quad(c.s, c.t, c.s, c.t);
        program.get().disable();
        const rgba got = kesa::test::read_pixel(size / 2, size / 2);
        EXPECT_TRUE(kesa::test::near(got, c.expected, 1))
            << c.what << ": got " << describe(got) << ", want " << describe(c.expected);
    }

    // The backdrop is read at the fragment's window position.
    std::vector<rgba> halves(size * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            halves[y * size + x] = x < size / 2 ? rgba{0, 0, 0, 255} : rgba{255, 255, 255, 255};
    const GLuint back = kesa::test::make_rect_texture(size, size, halves);
    cg_fragment& difference = transform(20);
    set_neutral(difference, layer, 4.0f, 4.0f);
    difference.set_texture("texture_back", back);
    difference.set("texture_back_params", 1.0f, 0.0f, 0.0f);
    difference.get().enable();
    kesa::test::draw_quad(2.5f, 2.5f, 2.5f, 2.5f);
    difference.get().disable();
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(4, 4), t22, 1));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(size - 4, 4),
                                 rgba{static_cast<std::uint8_t>(255 - t22[0]), static_cast<std::uint8_t>(255 - t22[1]),
                                      static_cast<std::uint8_t>(255 - t22[2]), t22[3]},
                                 1));
    glDeleteTextures(1, &back);
    glDeleteTextures(1, &layer);
    glDeleteTextures(1, &matte);
}

namespace {

/// The HSV conversions of the transform header, computed on the CPU.
ref::vec3 hsv_to_rgb_reference(double h, double s, double v)
{
    if (s < 0.001)
        return {v, v, v};
    if (std::floor(h + 0.5) >= 360.0)
        h = 0.0;
    const double sector = std::floor(h / 60.0);
    const double f = h / 60.0 - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (static_cast<int>(sector)) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

} // namespace

// hsv_2_rgb and rgb_2_hsv of the transform header on the driver: a round
// trip, grey below the saturation threshold whatever the hue, the hue 360
// wrapping to 0, and a grey input giving hue -1.
TEST_F(compositing_test, hsv_conversions_of_the_header_match_the_reference)
{
    using kesa::test::compile_shader;
    using kesa::test::link_program;
    struct row {
        double h, s, v;
    };
    const row rows[] = {{0, 1, 1}, {75, 0.6, 0.9}, {200, 0.3, 0.5}, {300, 0.8, 0.7}, {359.7, 1, 1}, {123, 0.0005, 0.4}};
    for (const row& r : rows) {
        const std::string body = "layout(location = 0) out vec4 color_out;\nvoid main()\n{\n    vec3 c = hsv_2_rgb(vec3(" +
                                 std::to_string(r.h) + ", " + std::to_string(r.s) + ", " + std::to_string(r.v) +
                                 "));\n    vec3 back = rgb_2_hsv(c);\n    color_out = vec4(c, back.x < 0.0 ? 0.0 : back.x / 360.0);\n}\n";
        const GLuint program =
            link_program({compile_shader(GL_FRAGMENT_SHADER, gl::glsl::glsl_library(gl::glsl::transform_header_source + body))});
        glUseProgram(program);
        kesa::test::draw_quad(0.0f, 0.0f, 1.0f, 1.0f);
        glUseProgram(0);
        glDeleteProgram(program);
        const ref::vec3 want = hsv_to_rgb_reference(r.h, r.s, r.v);
        const bool grey = r.s < 0.001;
        const double hue = grey ? 0.0 : (std::floor(r.h + 0.5) >= 360.0 ? 0.0 : r.h) / 360.0;
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(1, 1),
                                     rgba{to_byte(want[0]), to_byte(want[1]), to_byte(want[2]), to_byte(hue)}))
            << r.h << " " << r.s << " " << r.v;
    }
}
