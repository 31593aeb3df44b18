// The view's navigation (aim, orbit, pan, zoom, distance, dolly, rotation)
// and the projection and modelview it computes for each kind of view,
// against an independent Eigen statement of GLU's formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kesa/sg/euler_angles.h"
#include "kesa/sg/view_control.h"
#include "tests/sg/camera_oracle.h"

namespace {

using kesa::sg::affine3x4;
using kesa::sg::matrix4;
using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::view_control;
using namespace kesa::sg::test;

constexpr double pi = oracle_pi;

void expect_vec(const vec3& a, const vec3& b, double tolerance = 1e-12)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

affine3x4 some_parent()
{
    affine3x4 p;
    const auto r = kesa::sg::euler_xyz_rotation(vec3{10.0, -25.0, 40.0});
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            p(i, j) = r(i, j) * (j == 1 ? 2.0 : 1.0);
    p(0, 3) = 1.0;
    p(1, 3) = -3.0;
    p(2, 3) = 0.5;
    return p;
}

// Four correspondences that take part in a solve.
void four_active_points(kesa::sg::calibration_3d_interface& c)
{
    c.set_points(std::vector<vec3>(4, vec3{0.0, 0.0, 0.0}), std::vector<vec2>(4, vec2{0.5, 0.5}),
                 std::vector<bool>(4, true), false, false);
}

TEST(view_control, fresh_view_looks_from_the_default_eye_at_the_origin)
{
    view_control v;
    expect_vec(v.get_eye(), vec3{0.0, 0.0, 2.0});
    expect_vec(v.get_look_at(), vec3{0.0, 0.0, 0.0});
    expect_vec(v.get_up(), vec3{0.0, 1.0, 0.0});
    expect_vec(v.get_forward(), vec3{0.0, 0.0, -1.0});
    EXPECT_DOUBLE_EQ(v.view_fovy_, 53.0);
    EXPECT_DOUBLE_EQ(v.view_aspect_ratio_, 16.0 / 9.0);
    EXPECT_EQ(v.captured_viewport_, (std::array<std::int32_t, 4>{0, 0, 1, 1}));
    EXPECT_EQ(v.prim_ref_id_, -1);
    EXPECT_EQ(v.fix_data_.name, "Fixture Preset");
}

TEST(view_control, aim_at_sets_distance_pan_tilt_and_scales_the_pyramid)
{
    view_control v;
    v.frame_(2, 3) = 5.0;
    v.aim_at(vec3{0.0, 0.0, 0.0});
    EXPECT_DOUBLE_EQ(v.distance_, 5.0);
    EXPECT_DOUBLE_EQ(v.pan_, 0.0);
    EXPECT_DOUBLE_EQ(v.tilt_, 0.0);
    EXPECT_DOUBLE_EQ(v.pyramid_length_, 5.0);
    v.aim_at(vec3{5.0, 0.0, 5.0});
    EXPECT_DOUBLE_EQ(v.distance_, 5.0);
    EXPECT_DOUBLE_EQ(v.pan_, -pi / 2.0);
    expect_vec(v.get_look_at(), vec3{5.0, 0.0, 5.0});

    // At the eye itself: distance and pyramid 0, angles kept.
    v.aim_at(v.get_eye());
    EXPECT_EQ(v.distance_, 0.0);
    EXPECT_EQ(v.pyramid_length_, 0.0);
    EXPECT_DOUBLE_EQ(v.pan_, -pi / 2.0);
    // From distance 0 the pyramid scales as if the old distance were 1.
    v.pyramid_length_ = 2.0;
    v.aim_at(vec3{0.0, 3.0, 5.0});
    EXPECT_DOUBLE_EQ(v.pyramid_length_, 6.0);
    EXPECT_DOUBLE_EQ(v.tilt_, pi / 2.0);

    // A singular frame inverts to zeros: distance 0, angles kept.
    view_control s;
    s.pan_ = 0.3;
    for (std::size_t i = 0; i < 3; ++i)
        s.frame_(i, 0) = 0.0;
    s.aim_at(vec3{1.0, 2.0, 3.0});
    EXPECT_EQ(s.distance_, 0.0);
    EXPECT_EQ(s.pyramid_length_, 0.0);
    EXPECT_DOUBLE_EQ(s.pan_, 0.3);
}

TEST(view_control, orbit_keeps_the_look_at_point_and_pan_move_slides_the_eye)
{
    view_control v;
    v.frame_(0, 3) = 1.0;
    v.aim_at(vec3{-1.0, 0.5, -2.0});
    const vec3 target = v.get_look_at();
    for (const auto& [dp, dt] : {std::pair{0.3, -0.2}, std::pair{-1.7, 0.9}, std::pair{3.0, 0.0}}) {
        v.orbit(dp, dt);
        expect_vec(v.get_look_at(), target, 1e-12);
    }

    view_control p;
    p.pan_move(1.0, 0.0);
    expect_vec(p.get_eye(), vec3{-0.2, 0.0, 2.0});
    p.pan_move_horizontal(-1.0);
    p.pan_move(0.0, 2.0);
    expect_vec(p.get_eye(), vec3{0.0, 0.4, 2.0});
    EXPECT_DOUBLE_EQ(p.distance_, 2.0);
}

TEST(view_control, zoom_distance_and_dolly)
{
    view_control v;
    v.zoom_step(10.0);
    EXPECT_NEAR(v.distance_, 2.0 * std::exp(-1.0), 1e-15);
    expect_vec(v.get_look_at(), vec3{0.0, 0.0, 0.0});

    v.set_distance(0.001);
    EXPECT_DOUBLE_EQ(v.distance_, 0.01);
    expect_vec(v.get_eye(), vec3{0.0, 0.0, 0.01});

    view_control o;
    o.view_fovy_ = 0.0;
    o.view_aspect_ratio_ = 2.0;
    o.set_distance(10.0);
    EXPECT_DOUBLE_EQ(o.ortho_width_, 10.0);
    EXPECT_DOUBLE_EQ(o.ortho_height_, 5.0);
    EXPECT_DOUBLE_EQ(o.distance_, 2.0);
    expect_vec(o.get_eye(), vec3{0.0, 0.0, 2.0});
    o.zoom_step(10.0);
    EXPECT_NEAR(o.ortho_width_, 10.0 * std::exp(-1.0), 1e-14);

    view_control d;
    d.aim_at(vec3{1.0, 1.0, -1.0});
    const vec3 look = d.get_look_at();
    d.dolly(10.0);
    expect_vec(d.get_eye(), look, 1e-12);
    d.dolly(-5.0);
    EXPECT_DOUBLE_EQ(d.distance_, std::sqrt(1.0 + 1.0 + 9.0));
}

TEST(view_control, set_rotation_and_look_at_height)
{
    view_control v;
    v.pan_ = 0.4;
    v.set_rotation(vec3{0.0, 90.0, 0.0});
    EXPECT_NEAR(v.frame_(0, 2), 1.0, 1e-15);
    EXPECT_NEAR(v.frame_(1, 2), 0.0, 1e-15);
    EXPECT_NEAR(v.frame_(2, 2), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(v.pan_, 0.4);
    expect_vec(v.get_eye(), vec3{0.0, 0.0, 2.0});

    view_control h;
    h.set_look_at_height(2.0);
    expect_vec(h.get_look_at(), vec3{0.0, 2.0, 0.0}, 1e-12);
    expect_vec(h.get_eye(), vec3{0.0, 0.0, 2.0});
}

TEST(view_control, fovy_and_lens_shift_reach_a_calibration_that_drives_the_view)
{
    view_control v;
    v.calib_interface_.calibration_mode_ = 1;
    v.calib_interface_.gl_projection_matrix_(0, 0) = 2.0;
    v.calib_interface_.gl_projection_matrix_(1, 1) = 2.0;
    v.set_fovy(40.0);
    EXPECT_NEAR(v.calib_interface_.gl_projection_matrix_(1, 1), 1.0 / std::tan(20.0 * pi / 180.0), 1e-12);
    const double before = v.calib_interface_.gl_projection_matrix_(1, 1);
    v.set_fovy(200.0);
    EXPECT_EQ(v.view_fovy_, 200.0);
    EXPECT_EQ(v.calib_interface_.gl_projection_matrix_(1, 1), before);
    v.set_c_offset(vec2{0.1, 0.2});
    double px = 0.0, py = 0.0, f = 0.0;
    v.calib_interface_.calibration_mode_ = 0;
    four_active_points(v.calib_interface_);
    ASSERT_TRUE(v.calib_interface_.decompose(px, py, f));
    EXPECT_DOUBLE_EQ(px, -0.1);
    EXPECT_DOUBLE_EQ(py, 0.2);

    view_control plain;
    plain.set_fovy(35.0);
    EXPECT_EQ(plain.calib_interface_.gl_projection_matrix_(1, 1), 1.0);
}

TEST(view_control, apply_calibration_by_calibration_state)
{
    const affine3x4 parent = some_parent();
    affine3x4 g;
    const auto r = kesa::sg::euler_xyz_rotation(vec3{5.0, 60.0, -15.0});
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            g(i, j) = r(i, j);
        g(i, 3) = 0.5 * static_cast<double>(i) - 1.0;
    }
    affine3x4 t;
    t(0, 3) = 2.0;
    t(1, 1) = 0.0;
    t(1, 2) = -1.0;
    t(2, 1) = 1.0;
    t(2, 2) = 0.0;

    // A solved point calibration: lens shift, field of view and pose.
    view_control v;
    v.pan_ = 0.3;
    auto& c = v.calib_interface_;
    four_active_points(c);
    c.is_3d_ = true;
    c.gl_projection_matrix_(0, 0) = 1.5;
    c.gl_projection_matrix_(1, 1) = 2.0;
    c.gl_projection_matrix_(0, 2) = 0.1;
    c.gl_projection_matrix_(1, 2) = -0.2;
    c.gl_modelview_matrix_ = g;
    c.pose_transform_ = t;
    v.apply_calibration(parent);
    EXPECT_DOUBLE_EQ(v.c_offset_[0], 0.1);
    EXPECT_DOUBLE_EQ(v.c_offset_[1], -0.2);
    EXPECT_NEAR(v.view_fovy_, 2.0 * std::atan(0.5) * 180.0 / pi, 1e-12);
    EXPECT_EQ(v.pan_, 0.0);
    const Eigen::Matrix4d frame = (eigen4(g) * eigen4(t) * eigen4(parent)).inverse();
    expect_matrix_near(eigen4(v.frame_), frame, 1e-12);

    // Mode 1: the negated affine matrix, then aimed at the frame applied to
    // column 1 of the pose transform.
    view_control m;
    m.calib_interface_.calibration_mode_ = 1;
    m.calib_interface_.affine_matrix_ = g;
    m.calib_interface_.pose_transform_ = t;
    m.apply_calibration(parent);
    Eigen::Matrix4d negated = -eigen4(g);
    negated(3, 3) = 1.0;
    expect_matrix_near(eigen4(m.frame_), (negated * eigen4(parent)).inverse(), 1e-12);
    const Eigen::Vector4d aimed = eigen4(m.frame_) * Eigen::Vector4d(0.0, 0.0, 1.0, 1.0);
    expect_vec(m.get_look_at(), vec3{aimed.x(), aimed.y(), aimed.z()}, 1e-12);

    // Mode 2: the pose transform before the frame.
    view_control d;
    d.tilt_ = 0.4;
    d.calib_interface_.calibration_mode_ = 2;
    d.calib_interface_.pose_transform_ = t;
    const Eigen::Matrix4d before = eigen4(d.frame_);
    d.apply_calibration(parent);
    expect_matrix_near(eigen4(d.frame_), eigen4(t) * before, 1e-15);
    EXPECT_EQ(d.tilt_, 0.0);

    // Anything else changes nothing.
    view_control n;
    n.calib_interface_.calibration_mode_ = 0;
    n.apply_calibration(parent);
    EXPECT_EQ(n.frame_, view_control().frame_);
}

TEST(view_control, visibility_list)
{
    view_control v;
    v.add_visible_primitive(4);
    v.add_visible_primitive(4);
    EXPECT_EQ(v.fix_data_.vis.size(), 1u);
    v.fix_data_.vis[0].blocker = true;
    v.add_visible_primitive(5);
    EXPECT_EQ(v.get_visible_ids(false), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(v.get_visible_ids(true), (std::vector<std::int32_t>{4, 5}));
}

// The matrices each kind of view loads, in double precision.
class view_matrices : public ::testing::Test {
protected:
    matrix4 projection, modelview;
    const affine3x4 parent = some_parent();
    view_control v;

    void SetUp() override
    {
        v.frame_(0, 3) = 0.5;
        v.aim_at(vec3{0.2, -0.4, -1.0});
    }
    Eigen::Matrix4d expected_modelview() const { return oracle_view(eigen4(parent) * oracle_pose(v)); }
};

TEST_F(view_matrices, perspective_with_overscan_lens_shift_and_post_projection)
{
    v.overscan_ = 0.5;
    v.c_offset_ = vec2{0.1, -0.2};
    v.gl_near_ = 0.5;
    v.gl_far_ = 80.0;
    matrix4 post;
    post(0, 0) = 2.0;
    post(0, 3) = -0.5;
    post(1, 1) = 3.0;
    post(1, 3) = 0.25;
    v.compute_matrices(parent, v.get_pose(), 1.25, post, projection, modelview);
    const Eigen::Matrix4d expected = oracle_scale(1.0 / 1.5, 1.0 / 1.5, 1.0) * eigen4(post) *
                                     oracle_translate(-0.1, 0.2, 0.0) * oracle_perspective(53.0, 1.25, 0.5, 80.0);
    expect_matrix_near(eigen4(projection), expected, 1e-9);
    expect_matrix_near(eigen4(modelview), expected_modelview(), 1e-9);
    EXPECT_FALSE(v.use_custom_matrix_);
}

TEST_F(view_matrices, portrait_inverts_the_aspect_and_widens_the_angle)
{
    v.portrait_mode_ = true;
    v.compute_matrices(parent, v.get_pose(), 16.0 / 9.0, matrix4{}, projection, modelview);
    const double f = 2.0 * std::atan(16.0 / 9.0 * std::tan(26.5 * pi / 180.0)) * 180.0 / pi;
    expect_matrix_near(eigen4(projection), oracle_perspective(f, 9.0 / 16.0, 0.1, 500.0), 1e-9);
}

TEST_F(view_matrices, orthographic_repairs_zero_extents)
{
    v.projection_mode_ = 1;
    v.ortho_width_ = 0.0;
    v.ortho_height_ = 5.0;
    v.overscan_ = 1.0; // not applied to orthographic views
    v.compute_matrices(parent, v.get_pose(), 1.0, matrix4{}, projection, modelview);
    EXPECT_DOUBLE_EQ(v.ortho_width_, 0.1);
    EXPECT_DOUBLE_EQ(v.view_aspect_ratio_, 0.02);
    const Eigen::Matrix4d expected = oracle_ortho(-1, 1, -1, 1, 0.1, 500.0) * oracle_scale(10.0, 0.2, 1.0);
    expect_matrix_near(eigen4(projection), expected, 1e-9);
    expect_matrix_near(eigen4(modelview), expected_modelview(), 1e-9);
}

TEST_F(view_matrices, explicit_matrices_keep_their_modelview_and_aim_at_eye_height)
{
    v.use_explicit_matrices_ = true;
    for (std::size_t i = 0; i < 16; ++i) {
        v.explicit_projection_[i] = 0.1 * static_cast<double>(i) + (i % 5 == 0 ? 1.0 : 0.0);
        v.explicit_modelview_[i] = i % 5 == 0 ? 1.0 : 0.05 * static_cast<double>(i % 3);
    }
    const affine3x4 pose = v.get_pose();
    const Eigen::Matrix4d mv_expected = eigen4(v.explicit_modelview_) * oracle_view(eigen4(parent) * eigen4(pose));
    const double eye_y = v.get_eye()[1];
    v.compute_matrices(parent, pose, 1.0, matrix4{}, projection, modelview);
    expect_matrix_near(eigen4(projection), eigen4(v.explicit_projection_), 1e-12);
    expect_matrix_near(eigen4(modelview), mv_expected, 1e-9);
    EXPECT_NEAR(v.get_look_at()[1], eye_y, 1e-12);
    EXPECT_NEAR(v.tilt_, 0.0, 1e-12);
}

TEST_F(view_matrices, calibrated_view_uses_the_calibration_projection_and_pose)
{
    auto& c = v.calib_interface_;
    four_active_points(c);
    c.is_3d_ = true;
    c.gl_projection_matrix_(0, 0) = 1.5;
    c.gl_projection_matrix_(1, 1) = 2.0;
    c.gl_projection_matrix_(0, 2) = 0.1;
    c.gl_projection_matrix_(3, 2) = -1.0;
    c.gl_projection_matrix_(3, 3) = 0.0;
    v.overscan_ = 1.0;
    v.gl_far_ = 100.0;
    v.compute_matrices(parent, v.get_pose(), 1.0, matrix4{}, projection, modelview);
    EXPECT_TRUE(v.use_custom_matrix_);
    Eigen::Matrix4d k = eigen4(c.gl_projection_matrix_);
    EXPECT_DOUBLE_EQ(k(2, 2), -(100.0 + 0.1) / (100.0 - 0.1));
    expect_matrix_near(eigen4(projection), oracle_scale(0.5, 0.5, 1.0) * k, 1e-12);
    expect_matrix_near(eigen4(modelview), (eigen4(parent) * oracle_pose(v)).inverse(), 1e-9);
}

// Mended: a zero or non-finite aspect, or a clip pair that is not ordered,
// would load infinite or NaN matrices.
TEST_F(view_matrices, bad_aspect_and_clip_planes_keep_the_matrices_finite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct bad_case {
        double aspect, near_plane, far_plane;
        bool portrait;
    };
    for (const bad_case& c : {bad_case{0.0, 0.1, 500.0, false}, bad_case{nan, 0.1, 500.0, true},
                              bad_case{1.0, 5.0, 5.0, false}, bad_case{1.0, 10.0, 1.0, false},
                              bad_case{1.0, nan, 500.0, false}, bad_case{-1.0, 0.1, 500.0, true}}) {
        view_control w = v;
        w.gl_near_ = c.near_plane;
        w.gl_far_ = c.far_plane;
        w.portrait_mode_ = c.portrait;
        w.compute_matrices(parent, w.get_pose(), c.aspect, matrix4{}, projection, modelview);
        for (std::size_t i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(projection[i])) << c.aspect << " " << c.near_plane << " " << c.far_plane;
    }
    // A zero aspect falls back to the view's own.
    v.compute_matrices(parent, v.get_pose(), 0.0, matrix4{}, projection, modelview);
    expect_matrix_near(eigen4(projection), oracle_perspective(53.0, 16.0 / 9.0, 0.1, 500.0), 1e-9);
}

} // namespace
