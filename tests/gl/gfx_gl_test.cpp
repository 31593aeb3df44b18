#include "kesa/gl/gfx.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <functional>
#include <string>
#include <vector>

#include "draw_test_support.h"
#include "kesa/gl/graphic_state.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::blank;
using kesa::test::rgba;
using kesa::test::white;

namespace {

using gfx_test = kesa::test::draw_fixture;

struct shape_case {
    const char* name;
    std::function<void(GFX&)> draw;
    std::vector<std::pair<int, int>> lit;
    std::vector<std::pair<int, int>> dark;
};

// Coordinates are pixels, y up; lines and points sit on pixel centres.
std::vector<shape_case> shapes()
{
    return {
        {"fill_rect", [](GFX& g) { g.fill_rect(10, 10, 20, 20); }, {{10, 10}, {29, 29}}, {{9, 15}, {30, 15}, {15, 30}}},
        {"fill_rect_corners", [](GFX& g) { g.fill_rect_corners(30, 40, 10, 20); }, {{10, 20}, {29, 39}},
         {{30, 30}, {20, 40}}},
        {"draw_rect", [](GFX& g) { g.draw_rect(10.5f, 10.5f, 20, 20); }, {{10, 20}, {30, 20}, {20, 10}, {20, 30}},
         {{20, 20}, {11, 20}, {20, 29}}},
        {"draw_line", [](GFX& g) { g.draw_line(5.5f, 50.5f, 40.5f, 50.5f); }, {{6, 50}, {20, 50}, {39, 50}},
         {{20, 51}, {20, 49}, {45, 50}}},
        {"draw_point", [](GFX& g) { g.draw_point(3.5, 3.5); }, {{3, 3}}, {{4, 3}, {3, 4}}},
        {"fill_triangle", [](GFX& g) { g.fill_triangle(0, 0, 20, 0, 0, 20); }, {{2, 2}, {15, 2}}, {{15, 15}}},
        {"fill_circle", [](GFX& g) { g.fill_circle(10, 32, {32.0f, 32.0f}); }, {{32, 32}, {41, 32}, {32, 23}},
         {{44, 32}, {40, 40}}},
        // Counter-clockwise on a y-down screen: 0 to 90 degrees is below the centre here.
        {"fill_pie", [](GFX& g) { g.fill_pie({32, 32}, 20, 16, 0, 90); }, {{40, 24}, {33, 20}},
         {{40, 40}, {24, 24}, {24, 40}}},
        {"fill_ring", [](GFX& g) { g.fill_ring(15, 5, 64, {32.0f, 32.0f}); }, {{44, 32}, {32, 20}, {20, 32}},
         {{32, 32}, {49, 32}, {38, 32}}},
        {"fill_ellipse_ring", [](GFX& g) { g.fill_ellipse_ring(20, 10, 4, 64, {32.0f, 32.0f}); },
         {{50, 32}, {32, 40}}, {{32, 32}, {32, 44}, {44, 32}}},
        {"draw_line_3d", [](GFX& g) { g.draw_line_3d({5.5, 60.5, 0.0}, {50.5, 60.5, 0.0}); }, {{20, 60}},
         {{20, 61}, {20, 59}}},
        {"draw_box",
         [](GFX& g) {
             g.draw_box({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0},
                        {20, 0, 0, 10.5, 0, 20, 0, 10.5, 0, 0, 1, 0, 0, 0, 0, 1});
         },
         {{10, 20}, {30, 20}, {20, 10}, {20, 30}}, {{20, 20}, {9, 20}}},
        {"fill_hexahedron",
         [](GFX& g) {
             // A slanted box: the face towards the viewer is (10..30) x (10..30).
             g.fill_hexahedron({vec3d(10, 10, 5), vec3d(30, 10, 5), vec3d(30, 30, 5), vec3d(10, 30, 5),
                                vec3d(14, 14, -5), vec3d(34, 14, -5), vec3d(34, 34, -5), vec3d(14, 34, -5)});
         },
         {{11, 11}, {29, 29}, {33, 33}}, {{9, 20}, {35, 20}}},
        {"fill_cube", [](GFX& g) { g.fill_cube(20, {32.0f, 32.0f, 0.0f}); }, {{23, 23}, {41, 41}}, {{21, 32}, {43, 32}}},
        {"fill_cylinder",
         [](GFX& g) {
             glTranslatef(32, 32, 0);
             g.fill_cylinder(10, 20, 32);
         },
         {{41, 41}, {23, 23}, {32, 32}}, {{44, 32}, {32, 44}}},
        {"fill_sphere",
         [](GFX& g) {
             glTranslatef(32, 32, 0);
             g.fill_sphere(10, 16, 16);
         },
         {{32, 32}, {40, 32}, {38, 38}}, {{44, 32}, {32, 44}}},
    };
}

TEST_F(gfx_test, each_shape_covers_its_own_pixels_in_the_current_colour)
{
    GFX& g = GFX::instance();
    for (const auto& shape : shapes()) {
        clear();
        glColor4f(1, 1, 1, 1);
        glPushMatrix();
        shape.draw(g);
        glPopMatrix();
        const auto image = pixels();
        for (auto [x, y] : shape.lit)
            EXPECT_EQ(at(image, x, y), white) << shape.name << " at " << x << "," << y;
        for (auto [x, y] : shape.dark)
            EXPECT_EQ(at(image, x, y), blank) << shape.name << " at " << x << "," << y;
    }
}

TEST_F(gfx_test, a_pie_does_not_depend_on_the_order_of_its_angles_and_empty_ones_end)
{
    GFX& g = GFX::instance();
    glColor4f(1, 1, 1, 1);
    g.fill_pie({32, 32}, 20, 7, 0, 90);
    const auto forward = pixels();
    clear();
    g.fill_pie({32, 32}, 20, 7, 90, 0);
    EXPECT_EQ(pixels(), forward);
    // A pie of no angle or of no segments is nothing (and must not loop forever).
    clear();
    g.fill_pie({32, 32}, 20, 7, 45, 45);
    g.fill_pie({32, 32}, 20, 0, 0, 90);
    g.fill_pie({32, 32}, 20, -3, 0, 90);
    EXPECT_EQ(lit_count(), 0);
}

// Dashes and gaps of about 0.01 units: scaled so that 0.01 is one pixel, a
// line of 50 pixels is about half lit.
TEST_F(gfx_test, a_dashed_line_alternates_dashes_and_gaps)
{
    glColor4f(1, 1, 1, 1);
    glScalef(100, 100, 1);
    GFX::instance().draw_dashed_line({0.05, 0.305, 0.0}, {0.55, 0.305, 0.0});
    const auto image = pixels();
    int lit = 0;
    int switches = 0;
    for (int x = 5; x < 56; ++x) {
        lit += at(image, x, 30) == white;
        switches += at(image, x, 30) != at(image, x + 1, 30);
    }
    EXPECT_GT(lit, 15);
    EXPECT_LT(lit, 35);
    EXPECT_GT(switches, 20);
    EXPECT_EQ(lit_count(), lit);
}

TEST_F(gfx_test, the_wrappers_set_the_capabilities_they_name)
{
    GFX& g = GFX::instance();
    const std::vector<std::pair<void (GFX::*)(bool), GLenum>> wrappers = {
        {&GFX::enable_blend, GL_BLEND},
        {&GFX::enable_cull_face, GL_CULL_FACE},
        {&GFX::enable_depth_test, GL_DEPTH_TEST},
        {&GFX::enable_lighting, GL_LIGHTING},
        {&GFX::set_line_smooth, GL_LINE_SMOOTH},
        {&GFX::enable_line_stipple, GL_LINE_STIPPLE},
        {&GFX::set_multisample, GL_MULTISAMPLE},
        {&GFX::enable_point_smooth, GL_POINT_SMOOTH},
        {&GFX::enable_polygon_offset_line, GL_POLYGON_OFFSET_LINE},
        {&GFX::enable_polygon_smooth, GL_POLYGON_SMOOTH},
        {&GFX::enable_scissor_test, GL_SCISSOR_TEST},
        {&GFX::enable_texture_2d, GL_TEXTURE_2D},
        {&GFX::enable_texture_rectangle, GL_TEXTURE_RECTANGLE},
    };
    for (const auto& [wrapper, capability] : wrappers) {
        (g.*wrapper)(true);
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
        (g.*wrapper)(false);
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
    }

    g.set_line_stipple(0x1203, 0xF0F0);
    EXPECT_EQ(g.get_line_stipple_pattern(), 0xF0F0);
    GLint factor = 0;
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &factor);
    EXPECT_EQ(factor, 3);
    g.set_point_size(4);
    EXPECT_EQ(g.get_point_size(), 4.0f);
    g.set_point_size(1);
    g.set_color(std::array<double, 4>{0.0, 1.0, 0.0, 1.0});
    g.fill_rect(0, 0, 4, 4);
    EXPECT_EQ(at(pixels(), 1, 1), (rgba{0, 255, 0, 255}));
    g.set_clear_color(0, 0, 1, 1);
    g.clear_color_buffer();
    EXPECT_EQ(at(pixels(), 1, 1), (rgba{0, 0, 255, 255}));
    g.set_clear_color(0, 0, 0, 0);

    // Hints and polygon modes go through the engine's numbers; a number
    // without translation changes nothing and says so once.
    g.set_hint(kesa::engine::ght_line_smooth, kesa::engine::ghm_nicest);
    GLint hint = 0;
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &hint);
    EXPECT_EQ(hint, GL_NICEST);
    kesa::test::log_capture log;
    g.set_hint(9, kesa::engine::ghm_fastest);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &hint);
    EXPECT_EQ(hint, GL_NICEST);
    EXPECT_EQ(log.records().size(), 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    kesa::engine::set_polygon_mode(kesa::engine::gcf_front, kesa::engine::gpm_line);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_FILL);
    kesa::engine::set_polygon_mode(kesa::engine::gcf_front_and_back, kesa::engine::gpm_fill);

    GLuint texture = kesa::test::make_texture(white);
    g.set_texture_mag_filter(kesa::engine::gs_nearest);
    g.set_texture_min_filter(kesa::engine::gs_linear);
    GLint mag = 0, min = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(min, GL_LINEAR);
    glDeleteTextures(1, &texture);
}

TEST_F(gfx_test, matrix_pushes_are_undone_by_their_pops)
{
    GFX& g = GFX::instance();
    glTranslatef(3, 4, 0);
    const auto modelview = g.get_modelview_matrix();
    const auto projection = g.get_projection_matrix();
    g.push_ortho(0, 10, 0, 10, -1, 1);
    auto ortho = g.get_projection_matrix();
    EXPECT_NEAR(ortho[0], 0.2, 1e-7);
    EXPECT_EQ(g.get_modelview_matrix()[12], 0.0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    pop_matrices();
    EXPECT_EQ(g.get_modelview_matrix(), modelview);
    EXPECT_EQ(g.get_projection_matrix(), projection);

    g.push_projection(true);
    g.push_modelview(false);
    glTranslatef(1, 0, 0);
    g.pop_modelview();
    g.pop_projection();
    EXPECT_EQ(g.get_modelview_matrix(), modelview);
    EXPECT_EQ(g.get_projection_matrix(), projection);
    EXPECT_EQ(g.get_viewport(), (std::array<std::int32_t, 4>{0, 0, size, size}));
}

std::array<double, 16> current(GLenum matrix)
{
    std::array<double, 16> m{};
    glGetDoublev(matrix, m.data());
    return m;
}

void expect_near(const std::array<double, 16>& a, const std::array<double, 16>& b)
{
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5) << i;
}

TEST_F(gfx_test, cameras_set_up_the_matrices_of_their_view)
{
    // Orthographic with half sizes of 0: 0.1 is used for both.
    push_camera(0, 1.5, 0, 0, {0.0, 0.0, 5.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0}, false, 100);
    const auto ortho = current(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(ortho[0], 10.0, 1e-5);
    EXPECT_NEAR(ortho[5], 10.0, 1e-5);
    EXPECT_NEAR(ortho[10], -2.0 / 100, 1e-7);
    EXPECT_NEAR(current(GL_MODELVIEW_MATRIX)[14], -5.0, 1e-6);
    pop_matrices();

    // Perspective with a lens shift, against GLU.
    push_camera(60, 2.0, 1, 1, {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.25, -0.5}, false, 50);
    const auto projection = current(GL_PROJECTION_MATRIX);
    const auto view = current(GL_MODELVIEW_MATRIX);
    pop_matrices();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-0.25f, 0.5f, 0);
    gluPerspective(60, 2.0, 0.001, 50);
    expect_near(current(GL_PROJECTION_MATRIX), projection);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    // look_at builds the same matrix as GLU.
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(1, 2, 3, 0, 0, 0, 0, 1, 0);
    const auto glu = current(GL_MODELVIEW_MATRIX);
    expect_near(glu, view);
    glLoadIdentity();
    look_at({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    expect_near(current(GL_MODELVIEW_MATRIX), glu);
    glPopMatrix();
}

TEST_F(gfx_test, the_line_helper_draws_with_the_callers_colour_and_width)
{
    glColor4f(1, 1, 1, 1);
    glLineWidth(3);
    draw_line_2d(4, 20.5f, 60, 20.5f);
    glLineWidth(1);
    const auto image = pixels();
    for (int y : {19, 20, 21})
        EXPECT_EQ(at(image, 30, y), white) << y;
    EXPECT_EQ(at(image, 30, 23), blank);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

} // namespace
