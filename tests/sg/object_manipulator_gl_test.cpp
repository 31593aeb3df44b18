// The manipulator drawn on a headless context: its size on screen, the
// handle colours read back, and picking with the matrices it captured.
#include <GL/glew.h>

#include <cmath>

#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object_manipulator.h"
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

} // namespace
