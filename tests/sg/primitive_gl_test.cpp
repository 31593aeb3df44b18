// The fixed-function form of a primitive's transform, issued on a headless
// context, read back with glGetDoublev and through the pixels it draws.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include "kesa/sg/primitive.h"
#include "tests/gl/draw_test_support.h"
#include "tests/sg/test_kind.h"

namespace {

using kesa::sg::affine3x4;
using kesa::sg::vec3;
using kesa::sg::test::test_kind;

using primitive_gl = kesa::test::draw_fixture;

void expect_modelview(const affine3x4& m, double tolerance)
{
    double gl[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, gl);
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_NEAR(gl[c * 4 + r], m(r, c), tolerance * std::max(1.0, std::fabs(m(r, c)))) << r << "," << c;
        EXPECT_EQ(gl[c * 4 + 3], c == 3 ? 1.0 : 0.0);
    }
}

void set_up(test_kind& p)
{
    p.set_translation_abs(vec3{1.0, -2.0, 0.5}, false);
    p.set_translation_offset(vec3{0.25, 0.0, -0.5});
    p.set_scale_abs(vec3{1.5, 0.5, 2.0}, false);
    p.set_rotation_abs(vec3{20.0, -35.0, 50.0}, false);
    p.set_rotation_offset(vec3{5.0, 0.0, -5.0});
    p.set_axis_rotation(vec3{0.2, 1.0, -0.4});
    p.set_axis_rotation_angle(33.0, false);
    p.set_rotation_angle_offset(7.0);
    p.set_tco(vec3{0.3, 0.1, -0.2});
    p.set_rotation_abs(vec3{20.0, -35.0, 50.0}, false);
    p.scale_freeze_ = vec3{1.1, 0.9, 1.2};
    affine3x4 pose;
    pose(0, 1) = 0.2;
    pose(1, 3) = 3.0;
    p.set_pose_matrix(pose);
    affine3x4 init;
    init(2, 0) = -0.1;
    init(0, 3) = -1.0;
    p.set_init_pose(init);
}

TEST_F(primitive_gl, gl_operations_give_the_local_matrix)
{
    test_kind p;
    set_up(p);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    p.gl_base_pose();
    p.gl_transformation_freeze();
    p.gl_transform();
    p.gl_scale_freeze();
    // glTranslatef and glRotatef take single precision.
    expect_modelview(p.get_local_matrix(true), 1e-5);

    glLoadIdentity();
    p.gl_matrix(false);
    expect_modelview(p.get_local_matrix(true), 1e-6);

    auto parent = std::make_shared<test_kind>();
    auto child = std::make_shared<test_kind>();
    set_up(*parent);
    set_up(*child);
    parent->add_child(child);
    glLoadIdentity();
    child->gl_matrix(true);
    expect_modelview(child->get_world_matrix(true), 1e-6);
    parent->clear_children();
    glLoadIdentity();
}

TEST_F(primitive_gl, a_quad_drawn_under_the_transform_lands_where_predicted)
{
    test_kind p;
    p.set_translation_abs(vec3{20.0, 30.0, 0.0}, false);
    p.set_scale_abs(vec3{8.0, 4.0, 1.0}, false);
    p.set_rotation_abs(vec3{0.0, 0.0, 90.0}, false);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    p.gl_matrix(false);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glPopMatrix();
    // The unit square scaled to 16 x 8, turned a quarter: x 16..24, y 22..38.
    EXPECT_EQ(kesa::test::read_pixel(20, 35)[0], 255);
    EXPECT_EQ(kesa::test::read_pixel(17, 23)[0], 255);
    EXPECT_EQ(kesa::test::read_pixel(27, 30)[0], 0);
    EXPECT_EQ(kesa::test::read_pixel(20, 20)[0], 0);
    EXPECT_EQ(kesa::test::read_pixel(20, 40)[0], 0);
}

} // namespace
