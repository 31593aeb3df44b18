// Scene preset recall transitions on a test clock: an output's fade through
// black with its key switched in while dark, a camera's immediate switch,
// an object's eased glide, and a primitive deleted while it moves.
#include <gtest/gtest.h>

#include <memory>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"

namespace {

using namespace kesa::sg;

struct recording_dmx : dmx_fixture_interface {
    std::vector<std::tuple<char, int, double>> calls;
    void set_fixture_pan(std::int32_t id, double pan) override { calls.emplace_back('p', id, pan); }
    void set_fixture_tilt(std::int32_t id, double tilt) override { calls.emplace_back('t', id, tilt); }
};

class transitions : public ::testing::Test {
protected:
    scene_graph sg;
    sg_animation_key_interface& keys = sg.animation_keys();
    int transition_signals = 0;
    std::unique_ptr<kesa::signal<>::token> token =
        sg.transition_listeners.connect([this] { ++transition_signals; });

    template <class T>
    T* add(std::uint32_t type)
    {
        auto p = scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        return dynamic_cast<T*>(p.get());
    }
};

TEST_F(transitions, projector_fades_through_black_and_switches_while_dark)
{
    recording_dmx dmx;
    dmx_fixture_interface::set(&dmx);
    auto* p = add<projector>(4);
    p->contrast_ = 0.8;
    auto* first = get_current_projector_key(*p);
    first->fix_id_ = 3;
    const std::int32_t second_id = p->state_keys_.add_key("");
    fix_data* preset = get_current_projector_key(*p)->add_fix_data();
    preset->pan = 0.25;
    preset->tilt_v2 = -0.5;
    p->state_keys_.current_id_ = first->id_;

    keys.pfod_ = 1.0;
    keys.pbd_ = 0.5;
    keys.pfid_ = 1.0;
    const scene_animation_key_data entry(p->get_id(), second_id, preset->id);
    keys.start_transition(p, &entry, 10'000);
    ASSERT_EQ(keys.transitions_.size(), 1u);

    keys.update(10'500);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.4);
    EXPECT_EQ(p->state_keys_.current_id_, first->id_);
    keys.update(11'200);
    EXPECT_EQ(p->contrast_, 0.0);
    EXPECT_EQ(p->state_keys_.current_id_, second_id);
    EXPECT_EQ(get_current_projector_key(*p)->cur_fd_, 0);
    ASSERT_GE(dmx.calls.size(), 2u);
    EXPECT_EQ(dmx.calls[0], std::make_tuple('p', 3, 0.25));
    EXPECT_EQ(dmx.calls[1], std::make_tuple('t', 3, -0.5));
    keys.update(12'000);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.4);
    keys.update(12'501);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.8);
    EXPECT_TRUE(keys.transitions_.empty());
    EXPECT_EQ(transition_signals, 4);
    EXPECT_TRUE(p->mask_refresh_);

    // Showing that key and preset already: nothing starts.
    keys.start_transition(p, &entry, 13'000);
    EXPECT_TRUE(keys.transitions_.empty());
    dmx_fixture_interface::set(nullptr);
}

TEST_F(transitions, a_restart_returns_to_the_contrast_from_before_the_first_fade)
{
    auto* p = add<projector>(4);
    p->contrast_ = 0.8;
    const std::int32_t other = p->state_keys_.add_key("");
    p->state_keys_.current_id_ = 1;
    const scene_animation_key_data entry(p->get_id(), other, -1);
    keys.start(p, &entry, 1.0, 0.0, 1.0, 0);
    keys.update(500);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.4);
    keys.start(p, &entry, 1.0, 0.0, 1.0, 500);
    ASSERT_EQ(keys.transitions_.size(), 1u);
    EXPECT_DOUBLE_EQ(keys.transitions_[0].start_value, 0.4);
    keys.update(1'000);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.2);
    keys.update(2'000);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.4); // half-way back up to 0.8
    keys.update(2'600);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.8);

    // No durations: the key switches on the first update a millisecond
    // later, with the contrast as it was; within the same millisecond the
    // output is dark.
    keys.start(p, &entry, 0.0, 0.0, 0.0, 5'000);
    keys.update(5'000);
    EXPECT_EQ(p->contrast_, 0.0);
    keys.update(5'001);
    EXPECT_DOUBLE_EQ(p->contrast_, 0.8);
    EXPECT_TRUE(keys.transitions_.empty());

    // A camera switches at once whatever the durations.
    auto* camera = add<projector>(5);
    const std::int32_t camera_key = camera->state_keys_.add_key("");
    camera->state_keys_.current_id_ = 1;
    const scene_animation_key_data camera_entry(camera->get_id(), camera_key, -1);
    keys.start(camera, &camera_entry, 3.0, 3.0, 3.0, 6'000);
    keys.update(6'001);
    EXPECT_EQ(camera->state_keys_.current_id_, camera_key);
    EXPECT_TRUE(keys.transitions_.empty());
}

TEST_F(transitions, objects_glide_eased_to_their_current_key)
{
    primitive* o = add<primitive>(0);
    o->set_max_speed_t(2.0);
    o->set_max_speed_r(4.0);
    o->set_max_speed_s(0.0);
    primitive_animation_key& key = *o->state_keys_.get_current_key();
    key.translate_ = vec3{8.0, 0.0, -4.0};
    key.rotate_ = vec3{0.0, 40.0, 0.0};
    key.scale_ = vec3{2.0, 2.0, 2.0};
    key.opacity_ = 0.0;
    key.opacity_dur_ = 2.0;
    keys.start(o, nullptr, 9.0, 9.0, 9.0, 0);
    keys.update(1'000); // translation and opacity at half: eased 0.5
    EXPECT_NEAR(o->get_translation_abs()[0], 4.0, 1e-12);
    EXPECT_NEAR(o->get_translation_abs()[2], -2.0, 1e-12);
    EXPECT_NEAR(o->get_rotation_abs()[1], 40.0 * 0.15625, 1e-9); // a quarter: 0.15625
    EXPECT_EQ(o->get_scale_abs(), (vec3{2.0, 2.0, 2.0}));        // no duration: at once
    EXPECT_NEAR(o->get_opacity(), 0.5, 1e-12);
    EXPECT_NEAR(key.opacity_, 0.5, 1e-12); // the opacity writes the key
    EXPECT_EQ(key.translate_, (vec3{8.0, 0.0, -4.0}));
    keys.update(2'000);
    EXPECT_EQ(keys.transitions_.size(), 1u); // the rotation is still easing
    keys.update(4'000);
    EXPECT_EQ(o->get_rotation_abs()[1], 40.0);
    EXPECT_EQ(o->get_opacity(), 0.0);
    EXPECT_TRUE(keys.transitions_.empty());
}

TEST_F(transitions, a_deleted_primitive_drops_its_transition_and_leds_switch_at_the_end)
{
    primitive* o = add<primitive>(0);
    o->state_keys_.get_current_key()->translate_ = vec3{1.0, 0.0, 0.0};
    keys.start(o, nullptr, 0.0, 0.0, 0.0, 0);
    sg.root().remove_descendant(o);
    keys.update(100);
    EXPECT_TRUE(keys.transitions_.empty());
    EXPECT_EQ(transition_signals, 1);

    auto* leds = add<led_processor>(6);
    leds->contrast_ = 0.5;
    const std::int32_t other = leds->state_keys_.add_key("");
    leds->state_keys_.current_id_ = 1;
    const scene_animation_key_data entry(leds->get_id(), other, 4);
    keys.start(leds, &entry, 1.0, 1.0, 1.0, 0);
    keys.update(1'500);
    EXPECT_EQ(leds->contrast_, 0.0);
    EXPECT_EQ(leds->state_keys_.current_id_, 1); // not while dark
    keys.update(2'500);
    EXPECT_DOUBLE_EQ(leds->contrast_, 0.25);
    keys.update(3'001);
    EXPECT_EQ(leds->contrast_, 0.5);
    EXPECT_EQ(leds->state_keys_.current_id_, other);
    EXPECT_TRUE(keys.transitions_.empty());
}

} // namespace
