// The manipulator drawn on a headless context: its size on screen, the
// handle colours read back, and picking with the matrices it captured.
#include <GL/glew.h>

#include <cmath>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/object_manipulator.h"
#include "kesa/sg/virtual_camera.h"
#include "tests/gl/draw_test_support.h"

namespace {

using namespace kesa::sg;

using manipulator_gl = kesa::test::draw_fixture;

TEST_F(manipulator_gl, translate_gizmo_is_sixty_pixels_with_the_selected_axis_yellow)
{
    null_primitive p("");
    // One unit per pixel (the fixture's projection); the gizmo sits near
    // the bottom-left corner so that both tips fit.
    p.set_translation_abs(vec3{2.5, 2.5, 0}, false);
    object_manipulator m;
    m.draw(nullptr, 0, false, 0, false);
    m.draw(&p, 4, false, 0, false);
    EXPECT_EQ(lit_count(), 0);
    m.selected_axis_ = 2;
    m.draw(&p, 0, true, 0, false);
    const vec3 tip = m.screen_to_local(vec3{60, 0, 0});
    EXPECT_NEAR(m.axis_length_, 60.0, 1e-6);
    EXPECT_NEAR(std::sqrt(tip[0] * tip[0] + tip[1] * tip[1] + tip[2] * tip[2]), m.axis_length_, 1e-9);
    const auto image = pixels();
    // The y arrow head (at 54-60 pixels up) yellow, the x one red.
    const auto y_head = at(image, 2, 59);
    EXPECT_GT(y_head[0], 200);
    EXPECT_GT(y_head[1], 200);
    EXPECT_LT(y_head[2], 50);
    const auto x_head = at(image, 59, 2);
    EXPECT_GT(x_head[0], 200);
    EXPECT_LT(x_head[1], 50);
    // Between the cube and the heads, the x axis line is red too.
    const auto x_line = at(image, 30, 2);
    EXPECT_GT(x_line[0], 200);
    EXPECT_LT(x_line[1], 50);
    EXPECT_EQ(at(image, 40, 40), (kesa::test::rgba{0, 0, 0, 0}));

    // Picking with what the draw captured: window (2.5, 2.5) is mouse
    // (2.5, 61.5) from the top-left.
    m.pick_axis(2, 61, 0);
    EXPECT_EQ(m.selected_axis_, 0);
    m.pick_axis(60, 62, 0);
    EXPECT_EQ(m.selected_axis_, 1);
    m.pick_axis(3, 2, 0);
    EXPECT_EQ(m.selected_axis_, 2);
    m.pick_axis(40, 30, 0);
    EXPECT_EQ(m.selected_axis_, -1);
}

TEST_F(manipulator_gl, calibration_overlay_zoom_and_incoherent_lists)
{
    virtual_camera camera("");
    auto& calib = camera.get_current_view_control()->calib_interface_;
    calib.pixels_ = {vec2{0.2, 0.2}};
    calib.active_ = {true};
    calib.current_point_ = -1;
    object_manipulator m;
    const std::array<double, 4> white{1, 1, 1, 1};
    // Zoom 0.5 halves the image about its centre: the pixel (0.2, 0.2)
    // from the top-left lands at (0.35, 0.65) instead of (0.2, 0.8).
    m.draw_2d_calibration_tools(&camera, false, false, false, 1.0, 1.0, 0.5, 0, 0, white, white, 0.0);
    const auto image = pixels();
    EXPECT_GT(at(image, 22, 41)[0], 100);
    EXPECT_EQ(at(image, 12, 51), (kesa::test::rgba{0, 0, 0, 0}));
    // Ten pixels and nine flags: reported, nothing drawn.
    clear();
    calib.pixels_.assign(10, vec2{0.5, 0.5});
    calib.active_.assign(9, true);
    m.draw_2d_calibration_tools(&camera, false, true, true, 1.0, 1.0, 1.0, 0, 0, white, white, 1.0);
    EXPECT_EQ(lit_count(), 0);
}

TEST_F(manipulator_gl, vertex_weights_colour_points_and_the_texture_box_loads_its_matrix)
{
    auto mesh = std::make_shared<model_3d>();
    mesh->name_ = mesh->display_name_ = "weights_gl.obj";
    for (double x : {10.5, 20.5, 40.5})
        mesh->add_vertex(vec3{x, 32.5, 0});
    mesh->add_triangle(0, 1, 2);
    kesa::sg::model_library::instance().add_model(mesh);
    object o(mesh->name_);
    o.v_radius_ = 15.0;
    o.v_sigma_ = 1000.0; // nearly flat: a weight within the radius counts fully
    o.sel_vertex_index_ = 0;
    glPointSize(3.0f);
    o.draw_vertex_weights();
    const auto image = pixels();
    // Selected vertex yellow; the one 10 away green; the one 30 away red
    // with alpha 0 (no weight within the radius).
    const auto selected = at(image, 10, 32);
    EXPECT_GT(selected[0], 200);
    EXPECT_GT(selected[1], 200);
    const auto near = at(image, 20, 32);
    EXPECT_LT(near[0], 20);
    EXPECT_GT(near[1], 200);
    const auto far = at(image, 40, 32);
    EXPECT_GT(far[0], 200);
    EXPECT_LT(far[1], 20);

    o.csbbm_ = kesa::quad2d(0.25, 0.5, 0.5, 0.25);
    o.apply_texture_box(200, 100);
    double t[16];
    glMatrixMode(GL_TEXTURE);
    glGetDoublev(GL_TEXTURE_MATRIX, t);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // u' = width ((u - 0.5) / size + 0.5 - corner): for x 200 (2 (u - 0.5) + 0.25).
    EXPECT_NEAR(t[0] * 0.25 + t[12], -50.0, 1e-3);
    EXPECT_NEAR(t[0] * 0.75 + t[12], 150.0, 1e-3);
    EXPECT_NEAR(t[5] * 0.5 + t[13], 0.0, 1e-3);
    EXPECT_NEAR(t[5] * 0.75 + t[13], 100.0, 1e-3);
    kesa::sg::model_library::instance().remove_model(mesh->name_);
}

} // namespace
