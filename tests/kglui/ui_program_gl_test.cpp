// The UI program on llvmpipe: every colour code of a full-window quad,
// read back, against the program's formula computed on the CPU.
#include <algorithm>
#include <cmath>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/ui/kglui/ui_program.h"
#include "kglui_test_support.h"
#include "tests/gl/gl_test_support.h"

namespace kesa::test {

namespace {

using kglui::ui_program_parameter;
using vec4 = std::array<double, 4>;

struct program_case {
    const char* what;
    float colorize;
    vec4 texel;
    vec4 vertex;
    float color_brightness;
    float intensity;
    float global_brightness;
    float ignore_global_brightness;
    float sdf_filter_size = 2.0f;
    float sdf_premultiplied = 0.0f;
};

constexpr int side = 16;

/// The program's result for one fragment; `fwidth_x` is the texture
/// coordinate's change per pixel.
vec4 reference(const program_case& c, double fwidth_x)
{
    const vec4& t = c.texel;
    const vec4& v = c.vertex;
    vec4 r{};
    if (c.colorize > 5.5) {
        const double w = fwidth_x * c.sdf_filter_size;
        const double f = std::clamp((t[3] - (0.5 - w)) / (2 * w), 0.0, 1.0);
        r[3] = v[3] * f;
        for (int i = 0; i < 3; ++i)
            r[i] = v[i] * (c.sdf_premultiplied > 0 ? r[3] : 1.0);
    } else if (c.colorize > 4.5) {
        r = {v[0], v[1], v[2], t[3] * v[3]};
    } else if (c.colorize > 3.5) {
        r = v;
    } else if (c.colorize > 2.5) {
        r = {v[0] * c.color_brightness, v[1] * c.color_brightness, v[2] * c.color_brightness, v[3]};
    } else if (c.colorize > 1.5) {
        for (int i = 0; i < 4; ++i)
            r[i] = t[i] * v[i] * (i < 3 ? c.color_brightness : 1.0);
    } else if (c.colorize > 0.5) {
        const double p = (t[0] + t[1] + t[2]) * 0.333;
        for (int i = 0; i < 3; ++i) {
            const double blended = t[i] * v[i] * c.color_brightness;
            if (p < 0.85 && c.intensity > 0.5)
                r[i] = blended + (t[i] - blended) * (p - 0.5) / (0.85 - 0.5);
            else
                r[i] = p <= 0.5 ? blended : t[i];
        }
        r[3] = t[3] * v[3];
    } else {
        r = {t[0], t[1], t[2], t[3] * v[3]};
    }
    for (int i = 0; i < 3; ++i)
        r[i] *= (c.ignore_global_brightness < 0.5 ? c.global_brightness : 1.0) * c.intensity;
    return r;
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

class ui_program_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("ui program", 0, 0, side, side, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
    }
    void TearDown() override
    {
        kglui_fixture::TearDown(); // the programs go with the interface, before the context
        window_.reset();
    }
    std::unique_ptr<gl::gl_window> window_;
};

TEST_F(ui_program_test, every_colour_code_matches_the_formula)
{
    ui().build_ui_programs();
    gl::fragment_program* program = ui().ui_program(2);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(ui().ui_program(1), nullptr);

    const program_case cases[] = {
        {"0 texture, vertex alpha", 0, {0.2, 0.4, 0.6, 0.8}, {0.9, 0.1, 0.5, 0.5}, 1, 1, 1, 0},
        {"1 keep white, dark texel", 1, {0.2, 0.3, 0.4, 1.0}, {0.5, 0.8, 0.25, 0.6}, 0.9f, 0.4f, 1, 0},
        {"1 keep white, ramp", 1, {0.6, 0.7, 0.8, 0.9}, {0.5, 0.2, 0.9, 1.0}, 1.1f, 0.9f, 1, 0},
        {"1 keep white, white stays", 1, {0.95, 0.9, 0.92, 1.0}, {0.2, 0.2, 0.2, 1.0}, 1, 0.8f, 1, 0},
        {"2 texture times colour", 2, {0.8, 0.5, 0.25, 0.75}, {0.5, 0.6, 0.7, 0.8}, 1.2f, 0.9f, 1.1f, 0},
        {"3 colour, brightness", 3, {1, 1, 1, 1}, {0.3, 0.4, 0.5, 0.6}, 1.5f, 0.8f, 1.2f, 1},
        {"4 pure colour", 4, {0.1, 0.1, 0.1, 0.1}, {0.7, 0.35, 0.15, 0.45}, 2, 1, 1, 0},
        {"5 colour, texture alpha", 5, {0.0, 0.0, 0.0, 0.4}, {0.25, 0.5, 0.75, 0.9}, 1, 0.7f, 1.3f, 1},
        {"6 distance edge", 6, {0, 0, 0, 0.45}, {0.9, 0.6, 0.3, 1.0}, 1, 1, 1, 0, 2.0f, 0.0f},
        {"6 distance edge, premultiplied", 6, {0, 0, 0, 0.5}, {0.9, 0.6, 0.3, 0.8}, 1, 1, 1, 0, 2.0f, 1.0f},
        {"6 inside", 6, {0, 0, 0, 0.9}, {0.4, 0.5, 0.6, 1.0}, 1, 1, 1, 0, 2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const rgba texel{to_byte(c.texel[0]), to_byte(c.texel[1]), to_byte(c.texel[2]), to_byte(c.texel[3])};
        const GLuint texture = make_texture(texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_TEXTURE_2D);

        ui().set_shader_mode(2);
        ASSERT_EQ(ui().shader_mode(), 2);
        program->set_parameter(kglui::ui_colorize, c.colorize);
        program->set_parameter(kglui::ui_color_brightness, c.color_brightness);
        program->set_parameter(kglui::ui_intensity, c.intensity);
        program->set_parameter(kglui::ui_global_brightness, c.global_brightness);
        program->set_parameter(kglui::ui_ignore_global_brightness, c.ignore_global_brightness);
        program->set_parameter(kglui::ui_sdf_filter_size, c.sdf_filter_size);
        program->set_parameter(kglui::ui_sdf_premultiplied, c.sdf_premultiplied);
        program->set_texture(kglui::ui_texture, texture);

        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4d(c.vertex[0], c.vertex[1], c.vertex[2], c.vertex[3]);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(1, 0), glVertex2f(1, 0);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glTexCoord2f(0, 1), glVertex2f(0, 1);
        glEnd();
        ui().end_shader_mode();
        glDisable(GL_TEXTURE_2D);

        // The reference works on the texel as the texture stores it.
        program_case stored = c;
        for (int i = 0; i < 4; ++i)
            stored.texel[i] = texel[i] / 255.0;
        const vec4 want = reference(stored, 1.0 / side);
        const rgba got = read_pixel(side / 2, side / 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], to_byte(want[i]), 1) << c.what << " channel " << i;
        glDeleteTextures(1, &texture);
    }
}

TEST_F(ui_program_test, modes_follow_the_built_programs)
{
    ui().set_shader_mode(2);
    EXPECT_EQ(ui().shader_mode(), 0); // nothing built yet
    ui().build_ui_programs();
    gl::fragment_program* rect = ui().current_program();
    EXPECT_EQ(rect, ui().ui_program(1));
    ui().set_shader_mode(3);
    EXPECT_EQ(ui().shader_mode(), 3);
    EXPECT_EQ(ui().current_program(), ui().ui_program(2));
    ui().set_shader_mode(1);
    EXPECT_EQ(ui().shader_mode(), 1);
    EXPECT_EQ(ui().current_program(), rect);
    ui().set_shader_mode(7);
    EXPECT_EQ(ui().shader_mode(), 0);
    EXPECT_EQ(ui().current_program(), nullptr);
}

} // namespace

} // namespace kesa::test
