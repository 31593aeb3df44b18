// Moving-light fixture tracking: the nearest equivalent angle, aiming a
// fixture at a target through the DMX manager (pan, tilt, zoom, the view
// following), the flip that fades out, jumps and fades back in, and the
// switch-off through DMX input that fills the outputs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "kesa/config_singleton.h"
#include "kesa/io/dmx/dmx_manager.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/fixture_tracking.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;
namespace dmx = kesa::io::dmx;

constexpr double pi = 3.141592653589793;

TEST(nearest_angle_in_range, candidates_in_range_nearest_the_reference)
{
    struct row {
        double a, r, lo, hi, expected;
    };
    const row rows[] = {
        {370, 0, -540, 540, 10},
        {10, 350, 0, 360, 10}, // 370 lies outside
        {200, 0, 300, 400, 200}, // no candidate: a unchanged
        {-100, 200, -270, 270, 260},
        {260, 0, -270, 270, -100},
        {180, 0, -180, 180, 180}, // a tie: the upward walk from a finds 180 first
        {-180, 0, -180, 180, -180},
        {0, 1000, 0, 720, 720}, // reference beyond the range
        {5, 0, 10, 0, 5},       // an empty range
        {45, 1e12, -1e12, 1e12, 45 + std::floor((1e12 - 45) / 360.0) * 360.0}, // a wide range in a few steps
    };
    for (const row& r : rows)
        EXPECT_DOUBLE_EQ(nearest_angle_in_range(r.a, r.r, r.lo, r.hi), r.expected)
            << r.a << " " << r.r << " [" << r.lo << ", " << r.hi << "]";
    EXPECT_EQ(nearest_angle_in_range(30, 0, -INFINITY, 0), 30);
}

/// A moving light at (0, 5, 0) whose beam rests along -z, patched to DMX
/// fixture 7 with pan -270..270, tilt -135..135, zoom 5..50 and a dimmer,
/// all on output group 2.
class fixture_tracking : public ::testing::Test {
protected:
    scene_graph sg;
    dmx::dmx_manager& manager = dmx::dmx_manager::instance();
    std::shared_ptr<primitive> light;
    projector_animation_key* key = nullptr;
    view_control* view = nullptr;

    void SetUp() override
    {
        manager.remove_all_fixtures();
        manager.set_dmx_fill(0);
        auto f = std::make_unique<dmx::fixture>("Moving Head");
        f->set_id(7);
        f->add_control({"Moving Light", 3, 0.0, -270.0, 270.0, false, 2});
        f->add_control({"Moving Light", 4, 0.0, -135.0, 135.0, false, 2});
        f->add_control({"Moving Light", 5, 20.0, 5.0, 50.0, false, 2});
        f->add_control({"Moving Light", 7, 0.0, 0.0, 255.0, false, 2});
        f->set_io_mode(2, 2);
        manager.add_fixture(std::move(f));

        light = scene_graph::create_primitive(moving_light_type, "Moving Light");
        ASSERT_TRUE(sg.assign_primitive_id(*light));
        sg.root().add_child(light);
        key = get_current_projector_key(*light);
        view = key->get_current_view_control();
        view->frame_(1, 3) = 5.0;
        view->frame_(2, 3) = 0.0;
        key->fix_id_ = 7;
        key->fix_track_mode_ = 0;
        key->fix_st_enable_ = true;
        key->fix_flip_quick_tilt_ = false;
        key->fix_direction_ = vec3{0, 0, -1};
        key->fix_up_vector_ = vec3{0, 1, 0};
    }
    void TearDown() override { manager.remove_all_fixtures(); }

    projector& ml() { return static_cast<projector&>(*light); }

    /// A target object at `at`.
    void target(const vec3& at)
    {
        auto o = scene_graph::create_primitive(0, "Plane");
        ASSERT_TRUE(sg.assign_primitive_id(*o));
        sg.root().add_child(o);
        o->set_translation_abs(at, false);
        key->fix_screen_id_ = o->get_id();
    }

    dmx::fixture_control control(std::int32_t type)
    {
        return manager.find_fixture_control(7, type == 18 ? "Dravel" : "Moving Light", type);
    }
};

TEST_F(fixture_tracking, a_target_along_the_beam_gives_pan_and_tilt_0_nearest_the_fixture_and_a_fitted_beam)
{
    manager.with_fixture(7, [](dmx::fixture& f) {
        f.find_type(dmx::control_pan)->min = -540.0;
        f.find_type(dmx::control_pan)->max = 540.0;
    });
    manager.set_fixture_pan(7, 200.0);
    target({0, 5, -10});
    key->fix_target_diameter_ = 2.0;
    sg.editor().fixture_tracking();

    // The processed fixture is back in the manager: of the 0-degree
    // candidates -360, 0 and 360 the one nearest 200.
    EXPECT_NEAR(manager.get_camera_pan(7), 360.0, 1e-9);
    EXPECT_NEAR(manager.get_camera_tilt(7), 0.0, 1e-9);
    // Diameter 2 at distance 10: 2 atan(0.1) = 11.42 degrees.
    const double beam = 2.0 * std::atan(0.1) * 180.0 / pi;
    EXPECT_NEAR(beam, 11.42, 0.005);
    EXPECT_NEAR(control(5).value, beam, 1e-9);
    EXPECT_NEAR(view->view_fovy_, beam, 1e-9);
    EXPECT_EQ(control(7).value, 255.0); // opacity 1, no fade
    // The view shows where the fixture points and follows the target.
    EXPECT_NEAR(view->pan_, 2.0 * pi, 1e-12);
    EXPECT_NEAR(view->tilt_, pi / 2.0, 1e-12);
    EXPECT_NEAR(view->distance_, 10.0, 1e-12);
    EXPECT_NEAR(view->pyramid_length_, 10.0, 1e-12); // 2 x 10 / 2

    // No fixture with that id: nothing is taken out, nothing changes.
    key->fix_id_ = 8;
    view->pan_ = 0.25;
    sg.editor().fixture_tracking();
    EXPECT_EQ(view->pan_, 0.25);
}

TEST_F(fixture_tracking, a_pan_move_over_90_degrees_fades_out_jumps_and_fades_back_in)
{
    key->fix_flip_ease_out_ = 0.05;
    key->fix_flip_fade_time_ = 0.15;
    key->fix_flip_ease_in_ = 0.05;
    manager.set_fixture_pan(7, 200.0);
    // Pan 260 in the beam frame: reachable as 260 (within 20 degrees of
    // the limit) or, away from the limits, as -100.
    const double a = -170.0 * pi / 180.0;
    target({-10.0 * std::cos(a), 5.0, -10.0 * std::sin(a)});

    kesa::config_singleton::set_toggle(44, true);
    kesa::test::log_capture log;
    sg.editor().fixture_tracking();
    kesa::config_singleton::set_toggle(44, false);
    EXPECT_NEAR(manager.get_camera_pan(7), 260.0, 1e-9);
    EXPECT_EQ(ml().flipping_fade_.to, 0.0);
    EXPECT_EQ(log.containing("ML " + light->get_label() + " Fade : Flipping - fading-out : ").size(), 1u);

    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    sg.editor().fixture_tracking();
    EXPECT_NEAR(manager.get_camera_pan(7), -100.0, 1e-9); // the jump, while dark
    EXPECT_EQ(ml().flipping_fade_.to, 1.0);
    // Back in over 0.05 s after 0.15 s: the dimmer set in that pass is dark.
    EXPECT_EQ(ml().flipping_fade_.delay, 0.15);
    EXPECT_EQ(ml().flipping_fade_.duration, 0.05);
    EXPECT_EQ(control(7).value, 0.0);

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sg.editor().fixture_tracking();
    EXPECT_EQ(ml().flipping_fade_.value(), 1.0);
    EXPECT_EQ(control(7).value, 255.0);
    EXPECT_NEAR(manager.get_camera_pan(7), -100.0, 1e-9);
    EXPECT_EQ(ml().flipping_fade_.to, 1.0); // no new flip
}

TEST_F(fixture_tracking, tracking_switched_off_through_dmx_input_fills_the_outputs_next_frame)
{
    manager.with_fixture(7, [](dmx::fixture& f) {
        f.add_control({"Dravel", 18, 0.0, 0.0, 1.0, false, 1});
        f.set_io_mode(1, 1);
    });
    manager.set_dmx_fill(51);
    target({0, 5, -10});
    sg.editor().fixture_tracking();
    EXPECT_FALSE(key->fix_st_enable_);
    EXPECT_EQ(control(3).value, 0.0);

    sg.editor().fixture_tracking();
    EXPECT_FALSE(key->fix_st_enable_);
    EXPECT_NEAR(control(3).value, -270.0 + 0.2 * 540.0, 1e-9);
    EXPECT_NEAR(control(7).value, 51.0, 1e-9);
    EXPECT_EQ(control(18).value, 0.0); // an input group is not filled
}

TEST_F(fixture_tracking, output_controls_take_the_scene_and_input_controls_drive_it)
{
    manager.with_fixture(7, [](dmx::fixture& f) {
        f.add_control({"Moving Light", 11, 0.0, 0.0, 200.0, false, 2}); // frost, output
        f.add_control({"Moving Light", 12, 3.7, 0.0, 10.0, false, 1});  // gobo, input
        f.set_io_mode(1, 1);
    });
    key->fix_st_enable_ = false;
    ml().enable_shading_ = true;
    ml().mlf_ = 0.25;
    sg.editor().fixture_tracking();
    EXPECT_NEAR(control(11).value, 50.0, 1e-9);
    EXPECT_EQ(ml().mlgi_, 3);
}

} // namespace
