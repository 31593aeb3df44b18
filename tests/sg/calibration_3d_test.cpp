// A view's point calibration solved from correspondences that a known camera
// produced (stated in the test with Eigen and GLU's formulas), the paths the
// solve takes by the number and layout of the active pairs, and the view's
// inequality test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "kesa/sg/view_control.h"
#include "tests/sg/camera_oracle.h"

namespace {

using kesa::sg::affine3x4;
using kesa::sg::calibration_3d_interface;
using kesa::sg::matrix4;
using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::view_control;
using namespace kesa::sg::test;

// The camera the correspondences come from.
struct truth_camera {
    double fovy = 40.0, aspect = 16.0 / 9.0, shift_x = 0.05, shift_y = -0.04;
    Eigen::Vector3d eye{0.8, 0.6, 3.0};
    Eigen::Matrix4d mvp;

    truth_camera()
    {
        view_control v;
        v.frame_(0, 3) = eye.x();
        v.frame_(1, 3) = eye.y();
        v.frame_(2, 3) = eye.z();
        v.aim_at(vec3{0.1, 0.0, -0.2});
        mvp = oracle_translate(-shift_x, -shift_y, 0.0) * oracle_perspective(fovy, aspect, 0.1, 500.0) *
              oracle_view(oracle_pose(v));
    }

    /// Normalised image position, y up.
    Eigen::Vector2d pixel(const vec3& p) const { return ndc(mvp, p).array() * 0.5 + 0.5; }

    static Eigen::Vector2d ndc(const Eigen::Matrix4d& m, const vec3& p)
    {
        const Eigen::Vector4d c = m * Eigen::Vector4d(p[0], p[1], p[2], 1.0);
        return {c.x() / c.w(), c.y() / c.w()};
    }

    void fill(calibration_3d_interface& c, const std::vector<vec3>& points) const
    {
        std::vector<vec2> pixels;
        for (const vec3& p : points) {
            const Eigen::Vector2d q = pixel(p);
            pixels.push_back(vec2{q.x(), q.y()});
        }
        c.set_points(points, pixels, std::vector<bool>(points.size(), true), false, false);
    }
};

const std::vector<vec3> general_points{{0.0, 0.0, 0.0},   {0.5, 0.1, -0.3}, {-0.4, 0.3, 0.2}, {0.2, -0.5, 0.4},
                                       {-0.3, -0.2, -0.5}, {0.4, 0.4, 0.1},  {-0.1, 0.5, -0.4}, {0.3, -0.3, -0.2},
                                       {-0.5, 0.0, 0.3},   {0.1, 0.2, 0.5}};

// Points on the tilted plane x + 2y - z = 0.1.
std::vector<vec3> plane_points(std::size_t n)
{
    std::vector<vec3> out;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 0.45 * std::cos(1.3 * static_cast<double>(i)) + 0.05 * static_cast<double>(i % 2);
        const double y = 0.4 * std::sin(1.3 * static_cast<double>(i));
        out.push_back(vec3{x, y, x + 2.0 * y - 0.1});
    }
    return out;
}

TEST(calibration_3d, points_in_general_position_give_back_the_camera_they_came_from)
{
    const truth_camera truth;
    calibration_3d_interface c;
    truth.fill(c, general_points);
    EXPECT_TRUE(c.has_non_coplanar_points());
    ASSERT_TRUE(c.compute_calibration());
    EXPECT_TRUE(c.is_3d_);
    EXPECT_LT(c.c_err_, 1e-9);
    EXPECT_EQ(c.calibrated_point_count_, 10);

    // The view takes lens shift, field of view and pose from it, and then
    // draws every point where the camera saw it.
    view_control v;
    v.calib_interface_ = c;
    v.apply_calibration(affine3x4{});
    EXPECT_NEAR(v.view_fovy_, truth.fovy, 1e-9);
    EXPECT_NEAR(v.c_offset_[0], truth.shift_x, 1e-9);
    EXPECT_NEAR(v.c_offset_[1], truth.shift_y, 1e-9);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(v.get_eye()[static_cast<std::size_t>(i)], truth.eye[i], 1e-9);
    matrix4 projection, modelview;
    v.compute_matrices(affine3x4{}, v.get_pose(), truth.aspect, matrix4{}, projection, modelview);
    EXPECT_TRUE(v.use_custom_matrix_);
    const Eigen::Matrix4d mvp = eigen4(projection) * eigen4(modelview);
    for (const vec3& p : general_points) {
        const Eigen::Vector2d drawn = truth_camera::ndc(mvp, p);
        const Eigen::Vector2d seen = truth_camera::ndc(truth.mvp, p);
        EXPECT_NEAR(drawn.x(), seen.x(), 1e-9);
        EXPECT_NEAR(drawn.y(), seen.y(), 1e-9);
    }
}

TEST(calibration_3d, the_solve_path_follows_count_and_layout_of_the_active_pairs)
{
    const truth_camera truth;
    struct row {
        std::vector<vec3> points;
        bool coplanar, solved;
        double error; // -1: none, else an upper bound
    };
    const std::vector<row> rows{{plane_points(6), true, true, 1e-9},
                                {plane_points(4), true, true, 1e-9},
                                {plane_points(5), true, true, 1e-9},
                                {plane_points(3), true, false, -1.0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.points.size());
        calibration_3d_interface c;
        truth.fill(c, r.points);
        EXPECT_EQ(c.has_non_coplanar_points(), !r.coplanar);
        EXPECT_EQ(c.compute_calibration(), r.solved);
        EXPECT_EQ(c.is_3d_, r.solved);
        EXPECT_EQ(c.calibrated_point_count_, static_cast<int>(r.points.size()));
        if (r.error < 0.0) {
            EXPECT_EQ(c.c_err_, -1.0);
            EXPECT_EQ(c.affine_matrix_, affine3x4{});
            EXPECT_EQ(c.compute_error(), 500.0);
        } else {
            EXPECT_GE(c.c_err_, 0.0);
            EXPECT_LT(c.c_err_, r.error);
        }
    }

    // A solve that fails clears the previous result.
    calibration_3d_interface c;
    truth.fill(c, general_points);
    ASSERT_TRUE(c.compute_calibration());
    c.pose_transform_(0, 3) = 4.0;
    for (std::size_t i = 3; i < c.active_.size(); ++i)
        c.active_[i] = false;
    EXPECT_FALSE(c.compute_calibration());
    EXPECT_FALSE(c.has_valid_calibration());
    EXPECT_EQ(c.gl_projection_matrix_, matrix4{});
    EXPECT_EQ(c.pose_transform_, affine3x4{});
}

TEST(calibration_3d, modes_bad_lists_and_the_current_point)
{
    const truth_camera truth;
    calibration_3d_interface depth_sensor;
    truth.fill(depth_sensor, general_points);
    depth_sensor.calibration_mode_ = 2;
    const calibration_3d_interface before = depth_sensor;
    depth_sensor.compute_calibration();
    EXPECT_TRUE(depth_sensor == before);

    // Lists of different lengths are refused and change nothing.
    calibration_3d_interface bad;
    truth.fill(bad, general_points);
    bad.pixels_.pop_back();
    const calibration_3d_interface bad_before = bad;
    EXPECT_FALSE(bad.compute_calibration());
    EXPECT_TRUE(bad == bad_before);
    EXPECT_EQ(bad.compute_error(), -1.0);

    calibration_3d_interface five;
    truth.fill(five, plane_points(5));
    five.current_point_ = 7;
    five.compute_calibration();
    EXPECT_EQ(five.current_point_, 4);
    calibration_3d_interface empty;
    empty.compute_calibration();
    EXPECT_EQ(empty.current_point_, -1);
    EXPECT_EQ(empty.c_err_, -1.0);

    // New points wait inactive for their pixels.
    calibration_3d_interface reset;
    reset.reset_points(general_points, {});
    EXPECT_EQ(reset.active_count(), 0);
    EXPECT_EQ(reset.pixels_.size(), general_points.size());
    EXPECT_FALSE(reset.compute_calibration());
}

TEST(view_control, inequality_sees_every_stored_value_and_not_the_captured_ones)
{
    EXPECT_FALSE(view_control() != view_control());
    const std::vector<std::function<void(view_control&)>> changes{
        [](view_control& v) { v.frame_(1, 3) = 0.5; },
        [](view_control& v) { v.pan_ = 0.1; },
        [](view_control& v) { v.tilt_ = 0.1; },
        [](view_control& v) { v.distance_ = 3.0; },
        [](view_control& v) { v.c_offset_[1] = 0.1; },
        [](view_control& v) { v.overscan_ = 0.2; },
        [](view_control& v) { v.view_fovy_ = 30.0; },
        [](view_control& v) { v.view_aspect_ratio_ = 1.0; },
        [](view_control& v) { v.ortho_width_ = 2.0; },
        [](view_control& v) { v.ortho_height_ = 2.0; },
        [](view_control& v) { v.pyramid_length_ = 1.0; },
        [](view_control& v) { v.max_plength_ = 1.0; },
        [](view_control& v) { v.portrait_mode_ = true; },
        [](view_control& v) { v.projection_mode_ = 1; },
        [](view_control& v) { v.fmin_ = 1.0; },
        [](view_control& v) { v.fmax_ = 1.0; },
        [](view_control& v) { v.gl_near_ = 1.0; },
        [](view_control& v) { v.gl_far_ = 100.0; },
        [](view_control& v) { v.prim_ref_id_ = 3; },
        [](view_control& v) { v.add_visible_primitive(4); },
        [](view_control& v) { v.fix_data_.bpd.contrast = 2.0; },
        [](view_control& v) { v.calib_interface_.calibration_mode_ = 1; },
        [](view_control& v) { v.calib_interface_.reset_points({vec3{1.0, 2.0, 3.0}}, {}); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        view_control v;
        changes[i](v);
        EXPECT_TRUE(v != view_control()) << "change " << i;
        EXPECT_FALSE(v == view_control()) << "change " << i;
    }

    view_control captured;
    captured.captured_viewport_ = {0, 0, 64, 64};
    captured.use_explicit_matrices_ = true;
    captured.view_projection_(0, 0) = 2.0;
    captured.modelview_stack_.emplace_back();
    EXPECT_FALSE(captured != view_control());

    view_control unknown;
    unknown.view_fovy_ = std::numeric_limits<double>::quiet_NaN();
    const view_control copy = unknown;
    EXPECT_TRUE(copy != unknown);
}

} // namespace
