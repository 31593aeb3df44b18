// A view's matrices as GL holds them after push_view, the stacks that
// pop_view restores, the matrices update_matrices captures, and a built-in
// cube drawn through a virtual camera against the silhouette its projected
// corners predict.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <vector>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object.h"
#include "kesa/sg/virtual_camera.h"
#include "tests/gl/draw_test_support.h"
#include "tests/sg/camera_oracle.h"

namespace {

using kesa::sg::affine3x4;
using kesa::sg::matrix4;
using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::view_control;
using kesa::sg::virtual_camera;
using namespace kesa::sg::test;

using virtual_camera_gl = kesa::test::draw_fixture;

Eigen::Matrix4d gl_matrix(GLenum which)
{
    double m[16];
    glGetDoublev(which, m);
    return Eigen::Map<Eigen::Matrix4d>(m); // column-major, as GL
}

affine3x4 parent_transform()
{
    affine3x4 p;
    p(0, 3) = 0.25;
    p(1, 3) = -0.5;
    p(0, 1) = 0.2;
    return p;
}

// The GL stacks of the software renderer hold single precision: what GL
// reads back matches to float rounding; the view's own copy (captured
// matrices) is checked to 1e-9 in the view tests.
TEST_F(virtual_camera_gl, push_view_loads_the_view_matrices_and_pop_view_restores)
{
    const Eigen::Matrix4d projection_before = gl_matrix(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_MODELVIEW);
    glTranslated(1.0, 2.0, 3.0);
    const Eigen::Matrix4d modelview_before = gl_matrix(GL_MODELVIEW_MATRIX);

    view_control v;
    v.frame_(0, 3) = 0.7;
    v.aim_at(vec3{0.1, 0.2, -1.0});
    v.overscan_ = 0.25;
    v.c_offset_ = vec2{0.05, 0.1};
    const affine3x4 parent = parent_transform();
    v.push_view(parent, 1.5, matrix4{});
    const Eigen::Matrix4d expected_projection = oracle_scale(0.8, 0.8, 1.0) * oracle_translate(-0.05, -0.1, 0.0) *
                                                oracle_perspective(53.0, 1.5, 0.1, 500.0);
    expect_matrix_near(gl_matrix(GL_PROJECTION_MATRIX), expected_projection, 1e-6);
    expect_matrix_near(gl_matrix(GL_MODELVIEW_MATRIX), oracle_view(eigen4(parent) * oracle_pose(v)), 1e-6);

    v.projection_mode_ = 1;
    v.ortho_width_ = 4.0;
    v.ortho_height_ = 2.0;
    v.push_view(parent, 1.5, matrix4{});
    expect_matrix_near(gl_matrix(GL_PROJECTION_MATRIX),
                       oracle_ortho(-1, 1, -1, 1, 0.1, 500.0) * oracle_scale(0.25, 0.5, 1.0), 1e-6);
    v.pop_view();
    expect_matrix_near(gl_matrix(GL_PROJECTION_MATRIX), expected_projection, 1e-6);

    v.pop_view();
    EXPECT_EQ(gl_matrix(GL_PROJECTION_MATRIX), projection_before);
    EXPECT_EQ(gl_matrix(GL_MODELVIEW_MATRIX), modelview_before);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // One pop too many reports the underflow and loads identities.
    v.pop_view();
    EXPECT_EQ(gl_matrix(GL_PROJECTION_MATRIX), Eigen::Matrix4d::Identity());
    EXPECT_EQ(gl_matrix(GL_MODELVIEW_MATRIX), Eigen::Matrix4d::Identity());
}

TEST_F(virtual_camera_gl, update_matrices_captures_without_changing_gl)
{
    const Eigen::Matrix4d projection_before = gl_matrix(GL_PROJECTION_MATRIX);
    const Eigen::Matrix4d modelview_before = gl_matrix(GL_MODELVIEW_MATRIX);
    view_control v;
    v.view_aspect_ratio_ = 1.25;
    v.pan_ = 0.3;
    v.tilt_ = -0.2;
    const affine3x4 parent = parent_transform();
    v.update_matrices(parent);
    EXPECT_EQ(gl_matrix(GL_PROJECTION_MATRIX), projection_before);
    EXPECT_EQ(gl_matrix(GL_MODELVIEW_MATRIX), modelview_before);
    EXPECT_TRUE(v.modelview_stack_.empty());

    const Eigen::Matrix4d p = oracle_perspective(53.0, 1.25, 0.1, 500.0);
    const Eigen::Matrix4d mv = oracle_view(eigen4(parent) * oracle_pose(v));
    expect_matrix_near(Eigen::Map<const Eigen::Matrix4d>(v.captured_projection_.data()), p, 1e-9);
    expect_matrix_near(Eigen::Map<const Eigen::Matrix4d>(v.captured_modelview_.data()), mv, 1e-9);
    expect_matrix_near(eigen4(v.view_projection_), p * mv, 1e-9);
    expect_matrix_near(eigen4(v.view_projection_inverse_), (p * mv).inverse(), 1e-9);
    EXPECT_EQ(v.captured_viewport_, (std::array<std::int32_t, 4>{0, 0, size, size}));
}

// Pixel centres strictly inside (or outside) the convex hull of the
// projected corners by more than `margin` pixels.
struct hull {
    std::vector<Eigen::Vector2d> points; // counter-clockwise

    static double cross(const Eigen::Vector2d& o, const Eigen::Vector2d& a, const Eigen::Vector2d& b)
    {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    }

    explicit hull(std::vector<Eigen::Vector2d> p)
    {
        std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) {
            return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
        });
        std::vector<Eigen::Vector2d> h(2 * p.size());
        std::size_t k = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
                --k;
            h[k++] = p[i];
        }
        for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
            while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
                --k;
            h[k++] = p[i - 1];
        }
        h.resize(k - 1);
        points = h;
    }

    /// Signed distance to the boundary, positive inside.
    double inside_distance(const Eigen::Vector2d& q) const
    {
        double d = 1e300;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Eigen::Vector2d& a = points[i];
            const Eigen::Vector2d& b = points[(i + 1) % points.size()];
            d = std::min(d, cross(a, b, q) / (b - a).norm());
        }
        return d;
    }
};

// The built-in cube drawn through a camera, checked against the silhouette
// of its corners projected by `mvp` (model matrix included).
class camera_drawing : public kesa::test::draw_fixture {
protected:
    void SetUp() override
    {
        draw_fixture::SetUp();
        cube_ = kesa::sg::model_library::instance().find_model("Cube Full");
        ASSERT_TRUE(cube_);
        ASSERT_EQ(cube_->vertex_count(), 386);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }

    void expect_cube_silhouette(const Eigen::Matrix4d& mvp) const
    {
        const auto image = pixels();
        std::vector<Eigen::Vector2d> projected;
        for (int corner = 0; corner < 8; ++corner) {
            const Eigen::Vector4d p((corner & 1) ? 0.5 : -0.5, (corner & 2) ? 0.5 : -0.5, (corner & 4) ? 0.5 : -0.5,
                                    1);
            const Eigen::Vector4d c = mvp * p;
            projected.emplace_back((c.x() / c.w() + 1.0) * 0.5 * size, (c.y() / c.w() + 1.0) * 0.5 * size);
        }
        const hull silhouette(projected);
        int inside = 0, outside = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double d = silhouette.inside_distance(Eigen::Vector2d(x + 0.5, y + 0.5));
                const bool lit = at(image, x, y) != kesa::test::blank;
                if (d > 1.0) {
                    ++inside;
                    EXPECT_TRUE(lit) << "inside at " << x << "," << y;
                } else if (d < -1.0) {
                    ++outside;
                    EXPECT_FALSE(lit) << "outside at " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 200);
        EXPECT_GT(outside, 200);
    }

    std::shared_ptr<kesa::sg::model_3d> cube_;
};

TEST_F(camera_drawing, cube_drawn_through_a_camera_fills_its_predicted_silhouette)
{
    virtual_camera camera("Virtual Camera");
    camera.set_translation_abs(vec3{1.1, 0.9, 2.2}, false);
    camera.get_current_view_control()->aim_at(vec3{0.1, -0.05, 0.0});
    camera.get_current_view_control()->view_fovy_ = 45.0;

    camera.push_view(affine3x4{}, 1.0);
    cube_->draw();
    camera.get_current_view_control()->pop_view();

    expect_cube_silhouette(oracle_perspective(45.0, 1.0, 0.1, 500.0) *
                           oracle_view(oracle_pose(*camera.get_current_view_control())));
}

// A camera calibrated on an object: the target's vertices become the
// points, pixels that a known camera saw are given to them, and the solved
// view draws the object where that camera sees it.
TEST_F(camera_drawing, a_view_calibrated_on_its_target_draws_it_where_the_camera_saw_it)
{
    kesa::sg::object target("Cube Full");
    target.set_id(7);
    target.set_translation_abs(vec3{0.2, 0.1, -0.3}, false);
    target.set_rotation_abs(vec3{10.0, 30.0, 0.0}, false);
    const Eigen::Matrix4d model = eigen4(target.get_world_matrix(false));

    view_control seen_from;
    seen_from.frame_(0, 3) = -0.9;
    seen_from.frame_(1, 3) = 1.2;
    seen_from.frame_(2, 3) = 2.4;
    seen_from.aim_at(vec3{0.15, 0.1, -0.25});
    const Eigen::Matrix4d truth = oracle_translate(-0.04, 0.03, 0.0) * oracle_perspective(42.0, 1.0, 0.1, 500.0) *
                                  oracle_view(oracle_pose(seen_from));

    virtual_camera camera("Virtual Camera");
    view_control& v = *camera.get_current_view_control();
    v.set_calibration_target(nullptr, true);
    EXPECT_EQ(v.prim_ref_id_, -1);
    v.set_calibration_target(&target, true);
    EXPECT_EQ(v.prim_ref_id_, 7);
    auto& c = v.calib_interface_;
    ASSERT_EQ(c.points_3d_.size(), 386u);
    EXPECT_EQ(c.active_count(), 0);
    EXPECT_EQ(c.transformation_freeze_, target.get_world_matrix(false));
    const auto world_points = c.get_points_3d(true);
    for (std::size_t i = 0; i < world_points.size(); i += 37) {
        const auto& local = cube_->positions()[i];
        const Eigen::Vector4d expected = model * Eigen::Vector4d(local[0], local[1], local[2], 1.0);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(world_points[i][k], expected[static_cast<Eigen::Index>(k)], 1e-12);
    }

    // The same target again changes nothing, even with reset.
    c.active_[0] = true;
    v.set_calibration_target(&target, true);
    EXPECT_EQ(c.active_count(), 1);

    for (std::size_t i = 0; i < world_points.size(); ++i) {
        const Eigen::Vector4d q = truth * Eigen::Vector4d(world_points[i][0], world_points[i][1], world_points[i][2], 1);
        c.pixels_[i] = vec2{(q.x() / q.w() + 1.0) * 0.5, (q.y() / q.w() + 1.0) * 0.5};
        c.active_[i] = true;
    }
    ASSERT_TRUE(c.compute_calibration());
    EXPECT_LT(c.c_err_, 1e-9);
    v.apply_calibration(affine3x4{});

    glMatrixMode(GL_MODELVIEW);
    camera.push_view(affine3x4{}, 1.0);
    target.get_world_matrix(false).gl_mult_matrix();
    cube_->draw();
    v.pop_view();
    expect_cube_silhouette(truth * model);

    // Another target without reset keeps the points and moves their frame.
    kesa::sg::object other("Cube Full");
    other.set_id(8);
    other.set_translation_abs(vec3{1.0, 0.0, 0.0}, false);
    v.set_calibration_target(&other, false);
    EXPECT_EQ(v.prim_ref_id_, 8);
    EXPECT_EQ(c.active_count(), 386);
    EXPECT_NEAR(c.get_points_3d(true)[0][0], c.points_3d_[0][0] + 1.0, 1e-12);
}

} // namespace
