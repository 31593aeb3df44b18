// Render groups drawn and read back: many quads in one draw, groups past
// 65536 vertices, growth after the first upload, legacy attribute
// locations, layer programs, point sizes restored.
#include "kesa/gl/render_group.h"

#include "kesa/gl/program.h"
#include "shader_test_support.h"
#include "tests/support/test_support.h"

using kesa::gl::primitive_t;
using kesa::gl::program;
using kesa::gl::render_group;
using kesa::gl::shader_lang;
using kesa::gl::shader_type;
using kesa::test::rgba;

namespace {

/// Positions 0..1 over the viewport; the vertex colour, or the texture
/// coordinates as red and green when `show_uv` is set.
std::string vertex_source(int position, int colour, int uv)
{
    return "#version 450\n"
           "layout(location = " + std::to_string(position) + ") in vec3 pos;\n"
           "layout(location = " + std::to_string(colour) + ") in vec4 col;\n"
           "layout(location = " + std::to_string(uv) + ") in vec2 uv;\n"
           "out vec4 v_col;\nout vec2 v_uv;\n"
           "void main() { gl_Position = vec4(pos.xy * 2.0 - 1.0, 0.0, 1.0); v_col = col; v_uv = uv; }\n";
}

const char* const fragment_source = R"(#version 450
uniform float show_uv;
in vec4 v_col;
in vec2 v_uv;
layout(location = 0) out vec4 color;
void main() { color = mix(v_col, vec4(v_uv, 0.0, 1.0), show_uv); }
)";

void build(program& p, int position, int colour, int uv)
{
    p.set_language(shader_lang::glsl);
    ASSERT_TRUE(p.get_vertex_stage().compile(shader_lang::glsl, shader_type::vertex,
                                             vertex_source(position, colour, uv), "main"));
    ASSERT_TRUE(p.get_fragment_stage().compile(shader_lang::glsl, shader_type::fragment, fragment_source, "main"));
    ASSERT_TRUE(p.link());
}

/// A quad over [x0, x1] x [y0, y1] of one colour.
void place(render_group::quad q, float x0, float y0, float x1, float y1, const std::array<float, 4>& colour)
{
    q.reset();
    for (int i = 0; i < 4; ++i) {
        q[i].position[0] = q[i].position[0] == 0.0f ? x0 : x1;
        q[i].position[1] = q[i].position[1] == 0.0f ? y0 : y1;
        std::copy(colour.begin(), colour.end(), q[i].color);
    }
}

class render_group_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = kesa::test::make_shader_test_window();
        build(fixed_, 0, 1, 2);
        build(legacy_, 0, 3, 8);
    }

    std::unique_ptr<kesa::gl::gl_window> window_;
    program fixed_;
    program legacy_;
};

TEST_F(render_group_test, many_quads_draw_in_one_call)
{
    render_group g;
    g.add_layer("grid").program = &fixed_;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i)
            place(g.add_quad(), i / 16.0f, j / 16.0f, (i + 1) / 16.0f, (j + 1) / 16.0f,
                  {i / 15.0f, j / 15.0f, 0.5f, 1.0f});
    }
    EXPECT_EQ(g.get_vertex_array(), 0u); // nothing on the GPU before the first draw
    ASSERT_TRUE(g.draw("grid"));
    EXPECT_NE(g.get_vertex_array(), 0u);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{7, 9}, std::pair{15, 15}}) {
        SCOPED_TRACE(testing::Message() << i << "," << j);
        const rgba expected{static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(j * 17), 128, 255};
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(i * 4 + 2, j * 4 + 2), expected));
    }
    // The layer's program was disabled after the draw.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(render_group_test, quads_past_65536_vertices_draw_where_they_belong)
{
    render_group g;
    g.add_layer("big").program = &fixed_;
    for (int i = 0; i < 16384; ++i)
        g.add_quad(); // zero-area quads at the origin
    place(g.add_quad(), 0.5f, 0.5f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f, 1.0f});
    ASSERT_TRUE(g.draw("big"));
    EXPECT_EQ(kesa::test::read_pixel(48, 48), (rgba{0, 255, 0, 255}));
    EXPECT_EQ(kesa::test::read_pixel(16, 16), (rgba{0, 0, 0, 0}));
}

TEST_F(render_group_test, geometry_added_after_the_first_draw_is_uploaded)
{
    render_group g;
    g.add_layer("left").program = &fixed_;
    place(g.add_quad(), 0.0f, 0.0f, 0.5f, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(g.draw("left"));

    g.add_layer("right").program = &fixed_;
    for (int i = 0; i < 50; ++i)
        place(g.add_quad(), 0.5f, i / 50.0f, 1.0f, (i + 1) / 50.0f, {0.0f, 0.0f, 1.0f, 1.0f});
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(g.draw("left"));
    ASSERT_TRUE(g.draw("right"));
    EXPECT_EQ(kesa::test::read_pixel(10, 40), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(kesa::test::read_pixel(50, 3), (rgba{0, 0, 255, 255}));
    EXPECT_EQ(kesa::test::read_pixel(50, 60), (rgba{0, 0, 255, 255}));
}

TEST_F(render_group_test, legacy_locations_feed_the_effect_attributes)
{
    render_group g;
    auto q = g.add_quad();
    q.reset();
    q.transpose();
    ASSERT_TRUE(fixed_.set_1f("show_uv", 1.0f));
    ASSERT_TRUE(legacy_.set_1f("show_uv", 1.0f));
    ASSERT_TRUE(fixed_.enable());
    ASSERT_TRUE(g.draw(""));
    fixed_.disable();
    // Transposed: texture x runs up the viewport.
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(60, 4), rgba{16, 240, 0, 255}, 6));

    // Switching after the first draw rebuilds the vertex array and uploads
    // the arrays again.
    g.use_legacy_locations();
    EXPECT_EQ(g.get_vertex_array(), 0u);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(legacy_.enable());
    ASSERT_TRUE(g.draw(""));
    legacy_.disable();
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(60, 4), rgba{16, 240, 0, 255}, 6));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(4, 60), rgba{240, 16, 0, 255}, 6));
}

TEST_F(render_group_test, point_size_applies_to_the_draw_only)
{
    render_group g;
    auto& dots = g.add_layer("dots");
    const float centre = 32.5f / 64.0f; // the centre of pixel 32
    place(g.add_quad(), centre, centre, centre, centre, {1.0f, 1.0f, 0.0f, 1.0f});
    dots.prim_type = primitive_t::points;
    dots.program = &fixed_;
    dots.size = 5.0f;

    glPointSize(3.0f);
    ASSERT_TRUE(g.draw("dots"));
    GLfloat size = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 3.0f);
    EXPECT_EQ(kesa::test::read_pixel(34, 34), (rgba{255, 255, 0, 255})); // 5 pixels wide
    EXPECT_EQ(kesa::test::read_pixel(35, 35), (rgba{0, 0, 0, 0}));

    glClear(GL_COLOR_BUFFER_BIT);
    dots.size = -1.0f; // the current size, 3
    ASSERT_TRUE(g.draw("dots"));
    EXPECT_EQ(kesa::test::read_pixel(33, 33), (rgba{255, 255, 0, 255}));
    EXPECT_EQ(kesa::test::read_pixel(34, 34), (rgba{0, 0, 0, 0}));

    // A layer without indices succeeds without touching GL.
    render_group empty;
    EXPECT_TRUE(empty.draw(empty.add_layer("nothing")));
    EXPECT_EQ(empty.get_vertex_array(), 0u);
}

} // namespace
