#include "kesa/gl/state_keeper.h"

#include <functional>
#include <optional>
#include <vector>

#include "draw_test_support.h"
#include "kesa/gl/graphic_state.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using namespace kesa::engine;

namespace {

class state_keeper_test : public kesa::test::draw_fixture {
protected:
    void SetUp() override
    {
        draw_fixture::SetUp();
        texture_ = kesa::test::make_texture(kesa::test::white); // bound to GL_TEXTURE_2D for the filters
    }
    void TearDown() override
    {
        glDeleteTextures(1, &texture_);
        draw_fixture::TearDown();
    }
    GLuint texture_ = 0;
};

std::vector<float> floats(GLenum name, int n)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    glGetFloatv(name, v.data());
    return v;
}

std::vector<float> ints(GLenum name, int n)
{
    std::vector<GLint> v(static_cast<std::size_t>(n));
    glGetIntegerv(name, v.data());
    return {v.begin(), v.end()};
}

std::vector<float> booleans(GLenum name, int n)
{
    std::vector<GLboolean> v(static_cast<std::size_t>(n));
    glGetBooleanv(name, v.data());
    return {v.begin(), v.end()};
}

std::vector<float> filter(GLenum name)
{
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return {static_cast<float>(v)};
}

// One savable parameter: two different settings and how to read it.
struct parameter_case {
    GLenum parameter;
    std::optional<std::uint32_t> state; // its engine graphic state, if any
    std::function<void()> set_a;
    std::function<void()> set_b;
    std::function<std::vector<float>()> read;
};

void load_scale(GLenum mode, float s)
{
    glMatrixMode(mode);
    glLoadIdentity();
    glScalef(s, s, 1);
    glMatrixMode(GL_MODELVIEW);
}

std::vector<parameter_case> parameters()
{
    return {
        {GL_CURRENT_COLOR, gs_current_color, [] { glColor4f(0.25f, 0.5f, 0.75f, 1); }, [] { glColor4f(1, 0, 0, 0); },
         [] { return floats(GL_CURRENT_COLOR, 4); }},
        {GL_COLOR_CLEAR_VALUE, gs_color_clear_value, [] { glClearColor(0.5f, 0.25f, 0, 1); },
         [] { glClearColor(0, 0, 1, 0); }, [] { return floats(GL_COLOR_CLEAR_VALUE, 4); }},
        {GL_POINT_SIZE, gs_point_size, [] { glPointSize(3); }, [] { glPointSize(7); },
         [] { return floats(GL_POINT_SIZE, 1); }},
        {GL_LINE_WIDTH, gs_line_width, [] { glLineWidth(2); }, [] { glLineWidth(5); },
         [] { return floats(GL_LINE_WIDTH, 1); }},
        {GL_POLYGON_MODE, gs_polygon_mode,
         [] {
             glPolygonMode(GL_FRONT, GL_LINE);
             glPolygonMode(GL_BACK, GL_FILL);
         },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); }, [] { return ints(GL_POLYGON_MODE, 2); }},
        {GL_DEPTH_WRITEMASK, std::nullopt, [] { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); },
         [] { return booleans(GL_DEPTH_WRITEMASK, 1); }},
        {GL_DEPTH_FUNC, gs_depth_func, [] { glDepthFunc(GL_GREATER); }, [] { glDepthFunc(GL_ALWAYS); },
         [] { return ints(GL_DEPTH_FUNC, 1); }},
        {GL_BLEND_SRC, gs_blend_src, [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }, [] { glBlendFunc(GL_ZERO, GL_ONE); },
         [] { return ints(GL_BLEND_SRC, 1); }},
        {GL_BLEND_DST, gs_blend_dst, [] { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }, [] { return ints(GL_BLEND_DST, 1); }},
        {GL_BLEND_EQUATION, std::nullopt, [] { glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX); },
         [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX); }, [] { return ints(GL_BLEND_EQUATION, 1); }},
        {GL_BLEND_EQUATION_ALPHA, std::nullopt, [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MIN); },
         [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD); }, [] { return ints(GL_BLEND_EQUATION_ALPHA, 1); }},
        {GL_VIEWPORT, gs_viewport, [] { glViewport(1, 2, 30, 40); }, [] { glViewport(0, 0, 64, 64); },
         [] { return ints(GL_VIEWPORT, 4); }},
        {GL_MODELVIEW_MATRIX, std::nullopt, [] { load_scale(GL_MODELVIEW, 2); }, [] { load_scale(GL_MODELVIEW, 3); },
         [] { return floats(GL_MODELVIEW_MATRIX, 16); }},
        {GL_PROJECTION_MATRIX, std::nullopt, [] { load_scale(GL_PROJECTION, 2); },
         [] { load_scale(GL_PROJECTION, 3); }, [] { return floats(GL_PROJECTION_MATRIX, 16); }},
        {GL_TEXTURE_MATRIX, std::nullopt, [] { load_scale(GL_TEXTURE, 2); }, [] { load_scale(GL_TEXTURE, 3); },
         [] { return floats(GL_TEXTURE_MATRIX, 16); }},
        {GL_COLOR_WRITEMASK, gs_color_writemask, [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }, [] { return booleans(GL_COLOR_WRITEMASK, 4); }},
        {GL_TEXTURE_MAG_FILTER, gs_texture_mag_filter,
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST); },
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); },
         [] { return filter(GL_TEXTURE_MAG_FILTER); }},
        {GL_TEXTURE_MIN_FILTER, gs_texture_min_filter,
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR); },
         [] { return filter(GL_TEXTURE_MIN_FILTER); }},
    };
}

TEST_F(state_keeper_test, a_value_keeper_puts_back_every_parameter_it_saved)
{
    kesa::test::log_capture log;
    for (const auto& p : parameters()) {
        p.set_a();
        const auto saved = p.read();
        {
            value_keeper keeper(p.parameter);
            EXPECT_TRUE(keeper.has_values());
            p.set_b();
            ASSERT_NE(p.read(), saved) << p.parameter;
        }
        EXPECT_EQ(p.read(), saved) << p.parameter;
    }
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A matrix put back leaves its own matrix mode selected.
    value_keeper projection(GL_PROJECTION_MATRIX);
    projection.release();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(state_keeper_test, a_guard_restores_the_parameter_or_the_capability_of_its_state)
{
    for (const auto& p : parameters()) {
        if (!p.state)
            continue;
        p.set_a();
        const auto saved = p.read();
        {
            graphic_state_guard guard(*p.state);
            p.set_b();
        }
        EXPECT_EQ(p.read(), saved) << *p.state;
    }
    for (std::uint32_t state = gs_blend; state <= gs_line_stipple; ++state) {
        const auto capability = static_cast<GLenum>(translate_graphic_state_to_gl(state));
        for (bool initially : {false, true}) {
            initially ? glEnable(capability) : glDisable(capability);
            {
                graphic_state_guard guard(state);
                !initially ? glEnable(capability) : glDisable(capability);
            }
            EXPECT_EQ(glIsEnabled(capability) == GL_TRUE, initially) << state;
            // Already back before the guard ends: nothing to do.
            {
                graphic_state_guard guard(state);
                !initially ? glEnable(capability) : glDisable(capability);
                initially ? glEnable(capability) : glDisable(capability);
            }
            EXPECT_EQ(glIsEnabled(capability) == GL_TRUE, initially) << state;
        }
        glDisable(capability);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(state_keeper_test, what_cannot_be_saved_is_reported_and_nothing_is_restored)
{
    glLineStipple(1, 0x00FF);
    {
        kesa::test::log_capture log;
        {
            value_keeper keeper(GL_LINE_STIPPLE_PATTERN);
            EXPECT_FALSE(keeper.has_values());
            glLineStipple(1, 0xFFFF);
        }
        const auto errors = log.containing("value_keeper : could not fetch values : parameter not implemented");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].module, "global.gl.value_keeper");
        EXPECT_EQ(log.containing("value_keeper::release : invalid parameter values").size(), 1u);
        EXPECT_EQ(ints(GL_LINE_STIPPLE_PATTERN, 1)[0], 0xFFFF);
    }
    {
        kesa::test::log_capture log;
        { graphic_state_guard guard(15); }
        EXPECT_EQ(log.containing("graphic state not translated yet : 15").size(), 1u);
        EXPECT_EQ(log.containing("parameter not implemented").size(), 1u);
        EXPECT_EQ(log.containing("value_keeper::release : invalid parameter values").size(), 1u);
    }
}

TEST_F(state_keeper_test, a_state_keeper_restores_only_what_changed)
{
    glEnable(GL_BLEND);
    state_keeper keeper = state_keeper::save(GL_BLEND);
    EXPECT_TRUE(keeper.was_enabled);
    glDisable(GL_BLEND);
    keeper.restore();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(keeper.capability, 0u);
    glDisable(GL_BLEND);
}

TEST_F(state_keeper_test, the_scissor_state_is_off_while_suppressed)
{
    auto& scissor = scissor_state::instance();
    scissor.set_rect(4, 5, 6, 7);
    EXPECT_EQ(ints(GL_SCISSOR_BOX, 4), (std::vector<float>{4, 5, 6, 7}));
    scissor.set_enabled(true);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(lit_count(), 6 * 7);

    scissor.set_suppressed(true);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)); // only at the next set_enabled
    scissor.set_enabled(true);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    scissor_state::rect r;
    bool enabled = false;
    scissor.get(r, enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(r.width, 6);

    scissor.set_suppressed(false);
    scissor.set_enabled(false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glClearColor(0, 0, 0, 0);
}

} // namespace
