// The scene core's helpers on output kinds: current LED and parent-camera
// keys, the fixture-tracking status text, PTZ pan and tilt as fractions
// (an empty range gives 0) and the LED pixel-format channel counts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"

namespace {

using namespace kesa::sg;

std::shared_ptr<primitive> make(std::uint32_t type) { return scene_graph::create_primitive(type, "m"); }

TEST(output_helpers, current_led_and_parent_camera_keys)
{
    auto led = make(6);
    auto obj = make(0);
    EXPECT_EQ(get_current_led_key(nullptr), nullptr);
    EXPECT_EQ(get_current_led_key(obj.get()), nullptr);
    ASSERT_NE(get_current_led_key(led.get()), nullptr);
    EXPECT_EQ(get_current_led_key(led.get())->id_, 1);

    auto camera = make(4);
    static_cast<projector&>(*camera).set_projector_type(camera_type);
    auto proj = make(4);
    auto child = make(0);
    camera->add_child(child);
    EXPECT_EQ(get_parent_camera_key(*child), get_current_projector_key(*camera));
    EXPECT_NE(get_parent_camera_key(*child), nullptr);
    proj->add_child(obj);
    EXPECT_EQ(get_parent_camera_key(*obj), nullptr); // parent is a projector, not a camera
    EXPECT_EQ(get_parent_camera_key(*camera), nullptr);
}

TEST(output_helpers, tracking_status_text)
{
    auto p = make(4);
    auto& proj = static_cast<projector&>(*p);
    // A fresh key has tracking off.
    EXPECT_EQ(get_tracking_status(proj, 0), "Tracking Disabled");
    get_current_projector_key(proj)->fix_st_enable_ = true;
    EXPECT_EQ(get_tracking_status(proj, 0), "Ok - 100%");
    EXPECT_DOUBLE_EQ(get_tracking_level(proj, 0), 1.0);

    // Without keys the faders alone decide.
    proj.state_keys_.clear();
    EXPECT_EQ(get_tracking_status(proj, 0), "Ok - 100%");

    // A blocker half-way toward 0: its line, nothing for the others.
    proj.blocker_fade_.set(0.0, 2.0, 0.0, 0);
    EXPECT_DOUBLE_EQ(get_tracking_level(proj, 1000), 0.5);
    EXPECT_EQ(get_tracking_status(proj, 1000), "Blocker - fading-out :0.5\n");

    // A fader at 0 reports 0% whatever its target; fading-in lines.
    proj.blocker_fade_ = fade_value(0.0);
    proj.blocker_fade_.set(1.0, 10.0, 5.0, 0); // still waiting for its delay
    proj.tracker_fade_ = fade_value(0.25);
    proj.tracker_fade_.set(1.0, 3.0, 0.0, 0);
    proj.flipping_fade_ = fade_value(0.0);
    EXPECT_EQ(get_tracking_status(proj, 1500), "Blocker : 0%\nFlipping : 0%\nTracker in - fading-in :0.625\n");
    proj.tracker_fade_.set(0.0, 4.0, 0.0, 0);
    proj.flipping_fade_ = fade_value(1.0);
    proj.flipping_fade_.set(0.0, 3.0, 0.0, 0);
    EXPECT_EQ(get_tracking_status(proj, 1000),
              "Blocker : 0%\nFlipping - fading-out :0.666667\nTracker out - fading-out :0.1875\n");
}

struct ptz_dmx : dmx_fixture_interface {
    pan_tilt_ranges ranges;
    double pan = 0.0;
    double tilt = 0.0;
    std::int32_t asked = -2;
    void set_fixture_pan(std::int32_t, double) override {}
    void set_fixture_tilt(std::int32_t, double) override {}
    pan_tilt_ranges get_fixture_pan_tilt_ranges(std::int32_t id) override
    {
        asked = id;
        return ranges;
    }
    double get_camera_pan(std::int32_t) override { return pan; }
    double get_camera_tilt(std::int32_t) override { return tilt; }
};

TEST(output_helpers, ptz_position_is_a_fraction_of_each_range)
{
    auto camera = make(5);
    get_current_projector_key(*camera)->fix_id_ = 12;
    ptz_dmx dmx;
    EXPECT_EQ(get_ptz_position(*camera), (vec2{0.0, 0.0})); // no DMX side installed
    dmx_fixture_interface::set(&dmx);

    struct row {
        dmx_fixture_interface::pan_tilt_ranges ranges;
        double pan, tilt;
        vec2 expected;
    };
    const row rows[] = {
        {{0.0, 100.0, -50.0, 50.0}, 25.0, 0.0, {0.25, 0.5}},
        {{10.0, 10.0, 0.0, 200.0}, 10.0, 50.0, {0.0, 0.25}},   // empty pan range
        {{0.0, 100.0, 30.0, 30.0}, 100.0, 40.0, {1.0, 0.0}},   // empty tilt range
        {{5.0, 5.0, 7.0, 7.0}, 6.0, 8.0, {0.0, 0.0}},           // both empty
    };
    for (const row& r : rows) {
        dmx.ranges = r.ranges;
        dmx.pan = r.pan;
        dmx.tilt = r.tilt;
        const vec2 v = get_ptz_position(*camera);
        EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
        EXPECT_EQ(v, r.expected) << r.pan << " " << r.tilt;
    }
    EXPECT_EQ(dmx.asked, 12);

    auto obj = make(0); // no projector key
    EXPECT_EQ(get_ptz_position(*obj), (vec2{0.0, 0.0}));
    dmx_fixture_interface::set(nullptr);
}

TEST(output_helpers, led_channel_counts)
{
    struct row {
        led_pixel_format format;
        std::int32_t per_pixel, footprint;
    };
    const row rows[] = {
        {{3, 2, 2}, 4, 8}, {{3, 0, 0}, 1, 3}, {{0, 1, 0}, 3, 3}, {{0, 1, 2}, 3, 6},
        {{0, 3, 1}, 5, 5}, {{2, 9, 2}, 0, 2}, {{0, -1, 0}, 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(led_channels_per_pixel(r.format), r.per_pixel) << r.format.color_format;
        EXPECT_EQ(led_channel_footprint(r.format), r.footprint) << r.format.color_format;
    }
}

TEST(output_helpers, remote_flag)
{
    auto p = make(4);
    auto& proj = static_cast<projector&>(*p);
    EXPECT_FALSE(proj.get_remote_flag());
    proj.set_remote_flag(true);
    EXPECT_TRUE(proj.get_remote_flag());
}

} // namespace
