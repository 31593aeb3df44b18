// Picking calibration points and model vertices in the editor's view: the
// threshold, toggling a point's activation and its pixel, a model vertex as
// a new point, a "Plane" reference and a moving light's pan and tilt as the
// pixel, and the divisions that must not produce NaN (empty viewport, flat
// plane, empty pan/tilt ranges); the ring distance of an unknown axis.
#include <gtest/gtest.h>

#include <cmath>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/calibration_picking.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object_manipulator.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/virtual_camera.h"

namespace {

using namespace kesa::sg;

struct fake_dmx : dmx_fixture_interface {
    void set_fixture_pan(std::int32_t, double) override {}
    void set_fixture_tilt(std::int32_t, double) override {}
    pan_tilt_ranges get_fixture_pan_tilt_ranges(std::int32_t) override { return ranges; }
    double get_camera_pan(std::int32_t) override { return pan; }
    double get_camera_tilt(std::int32_t) override { return tilt; }
    pan_tilt_ranges ranges{0.0, 100.0, 0.0, 200.0};
    double pan = 25.0;
    double tilt = 50.0;
};

class calibration_picking : public ::testing::Test {
protected:
    // A reference mesh named `name` with vertices at the origin and at
    // (x, y, 0), so that the x-y box is [0, x] by [0, y].
    void reference_mesh(const std::string& name, double x, double y)
    {
        auto mesh = std::make_shared<model_3d>();
        mesh->name_ = mesh->display_name_ = name;
        mesh->add_vertex(vec3{0.0, 0.0, 0.0});
        mesh->add_vertex(vec3{x, y, 0.0});
        mesh->update_bounds();
        model_library::instance().add_model(mesh);
        meshes_.push_back(name);
    }
    ~calibration_picking() override
    {
        for (const std::string& name : meshes_)
            model_library::instance().remove_model(name);
    }

    // An output looking at `reference`, with calibration points at `points`.
    view_control* setup(primitive* output, primitive* reference, const std::vector<vec3>& points)
    {
        view_control* view = dynamic_cast<virtual_camera*>(output)->get_current_view_control();
        view->prim_ref_id_ = reference->get_id();
        view->calib_interface_.reset_points(points, {});
        return view;
    }
    bool pick(primitive* p, view_control* view, vec2 uv, bool assign, bool model, viewport4 vp = {0, 0, 1000, 500})
    {
        return pick_calibration_point(sg, p, uv, assign, model, identity, identity, vp, view);
    }

    scene_graph sg;
    kesa::math::matrix4 identity;
    std::vector<std::string> meshes_;
};

TEST(pick_threshold, follows_the_viewport_size)
{
    EXPECT_DOUBLE_EQ(pick_threshold({0, 0, 1000, 500}), 1.0 / 750.0);
    EXPECT_EQ(pick_threshold({0, 0, 0, 500}), 0.0);
    EXPECT_EQ(pick_threshold({0, 0, 0, 0}), 0.0);
}

TEST_F(calibration_picking, a_click_toggles_the_point_and_sets_its_pixel)
{
    reference_mesh("calibration_picking_box", 1.0, 1.0);
    primitive* target = sg.add_primitive("calibration_picking_box", nullptr);
    primitive* proj = sg.add_primitive("Projector", nullptr);
    view_control* view = setup(proj, target, {{0.2, -0.2, 0.0}, {-0.6, 0.6, 0.0}});
    calibration_3d_interface& c = view->calib_interface_;

    // (0.2, -0.2) shows at (0.6, 0.6); the squared distance must stay
    // below 1/750 (0.04 away is outside, 0.036 inside).
    EXPECT_FALSE(pick(proj, view, {0.64, 0.6}, true, false));
    EXPECT_TRUE(pick(proj, view, {0.636, 0.6}, true, false));
    EXPECT_EQ(c.current_point_, 0);
    EXPECT_TRUE(c.active_[0]);
    EXPECT_NEAR(c.pixels_[0][0], 0.6, 1e-12);
    EXPECT_NEAR(c.pixels_[0][1], 0.6, 1e-12);
    c.pixels_[0] = vec2{0.0, 0.0};
    EXPECT_TRUE(pick(proj, view, {0.6, 0.6}, true, false));
    EXPECT_FALSE(c.active_[0]);
    EXPECT_TRUE(pick(proj, view, {0.6, 0.6}, true, false));
    EXPECT_TRUE(c.active_[0]);
    EXPECT_NEAR(c.pixels_[0][0], 0.6, 1e-12);

    // Without assign only the current point changes.
    EXPECT_TRUE(pick(proj, view, {0.2, 0.2}, false, false));
    EXPECT_EQ(c.current_point_, 1);
    EXPECT_FALSE(c.active_[1]);

    // An empty viewport picks nothing and writes no NaN.
    for (const viewport4 vp : {viewport4{0, 0, 0, 500}, viewport4{0, 0, 1000, 0}}) {
        EXPECT_FALSE(pick(proj, view, {0.6, 0.6}, true, false, vp));
        for (const vec2& px : c.pixels_)
            EXPECT_TRUE(std::isfinite(px[0]) && std::isfinite(px[1]));
    }
    // Not an output, or no reference: nothing.
    EXPECT_FALSE(pick(target, view, {0.6, 0.6}, true, false));
    view->prim_ref_id_ = 999;
    EXPECT_FALSE(pick(proj, view, {0.6, 0.6}, true, false));
}

TEST_F(calibration_picking, a_model_vertex_becomes_a_new_current_point)
{
    reference_mesh("calibration_picking_box", 0.5, 0.25);
    primitive* target = sg.add_primitive("calibration_picking_box", nullptr);
    primitive* cam = sg.add_primitive("Camera", nullptr);
    view_control* view = setup(cam, target, {{-0.9, -0.9, 0.0}});
    // The vertex (0.5, 0.25) shows at (0.75, 0.375).
    EXPECT_TRUE(pick(cam, view, {0.75, 0.375}, true, true));
    const calibration_3d_interface& c = view->calib_interface_;
    ASSERT_EQ(c.points_3d_.size(), 2u);
    EXPECT_EQ(c.current_point_, 1);
    EXPECT_EQ(c.points_3d_[1], (vec3{0.5, 0.25, 0.0}));
    EXPECT_FALSE(c.active_[1]);
}

TEST_F(calibration_picking, plane_references_and_moving_lights_give_the_pixel)
{
    reference_mesh("Plane", 2.0, 4.0);
    primitive* plane = sg.add_primitive("Plane", nullptr);
    primitive* proj = sg.add_primitive("Projector", nullptr);
    // Point 1 and the plane's vertex 1 (2, 4) -> (1, 1 - 1) in the box.
    view_control* view = setup(proj, plane, {{-0.9, -0.9, 0.0}, {0.0, 0.0, 0.0}});
    ASSERT_TRUE(pick(proj, view, {0.5, 0.5}, true, false));
    EXPECT_EQ(view->calib_interface_.pixels_[1], (vec2{1.0, 0.0}));

    // A flat plane leaves the clicked position.
    model_library::instance().remove_model("Plane");
    reference_mesh("Plane", 2.0, 0.0);
    view->calib_interface_.active_[1] = false;
    ASSERT_TRUE(pick(proj, view, {0.5, 0.5}, true, false));
    EXPECT_EQ(view->calib_interface_.pixels_[1], (vec2{0.5, 0.5}));

    fake_dmx dmx;
    dmx_fixture_interface::set(&dmx);
    primitive* light = sg.add_primitive("Moving Light", nullptr);
    view = setup(light, plane, {{0.0, 0.0, 0.0}});
    ASSERT_TRUE(pick(light, view, {0.5, 0.5}, true, false));
    EXPECT_EQ(view->calib_interface_.pixels_[0], (vec2{0.25, 0.75}));
    // Empty ranges leave the clicked position.
    dmx.ranges = {5.0, 5.0, 0.0, 200.0};
    view->calib_interface_.active_[0] = false;
    ASSERT_TRUE(pick(light, view, {0.5, 0.5}, true, false));
    EXPECT_EQ(view->calib_interface_.pixels_[0], (vec2{0.5, 0.5}));
    dmx_fixture_interface::set(nullptr);
}

TEST(ring_distance, an_unknown_axis_gives_minus_one)
{
    object_manipulator m;
    m.viewport_ = {0, 0, 1000, 600};
    EXPECT_EQ(m.ring_distance(10, 10, 4), -1.0);
    EXPECT_EQ(m.ring_distance(10, 10, 0), -1.0);
    EXPECT_GE(m.ring_distance(10, 10, 1), 0.0);
}

} // namespace
