// The per-frame scene update: the structure signal once per change, depth
// maps dirty while a fade runs, automation only while active, flags
// cleared, and a preset recall over objects and projectors run by the real
// update loop until every primitive shows its key.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/timing/clock.h"

namespace {

using namespace kesa::sg;

class scene_update : public ::testing::Test {
protected:
    scene_graph sg;
    int structure_signals = 0;
    std::unique_ptr<kesa::signal<>::token> token = sg.structure_listeners.connect([this] { ++structure_signals; });

    std::shared_ptr<primitive> add(std::uint32_t type, primitive* parent = nullptr)
    {
        auto p = scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        (parent ? parent : &sg.root())->add_child(p);
        return p;
    }
};

TEST_F(scene_update, structure_signal_once_per_change_and_flags_cleared)
{
    auto group = add(7);
    auto leaf = add(0, group.get());
    auto proj = add(4);
    sg.mask_blend_ids = {proj->get_id(), group->get_id(), 99};
    sg.mask_blending_dirty = false;
    sg.update(0);
    EXPECT_EQ(structure_signals, 1);
    // The change made the mask-blending update choose its outputs again
    // (only existing projectors and LED processors), and it used the flag up.
    const mask_blending& blending = sg.animation_keys().blending_interface_;
    EXPECT_EQ(blending.blended_ids, std::vector<std::int32_t>{proj->get_id()});
    EXPECT_FALSE(sg.mask_blending_dirty);
    EXPECT_FALSE(sg.root().get_tree_changed());
    EXPECT_FALSE(group->get_tree_changed());
    EXPECT_FALSE(leaf->get_tree_changed());

    sg.mask_blend_ids.clear();
    sg.update(10);
    EXPECT_EQ(structure_signals, 1);
    EXPECT_EQ(blending.blended_ids.size(), 1u); // nothing changed: not chosen again
    add(0, group.get());
    sg.update(20);
    EXPECT_EQ(structure_signals, 2);
    EXPECT_TRUE(blending.blended_ids.empty());
}

TEST_F(scene_update, depth_maps_are_dirty_while_a_fade_runs)
{
    auto group = add(7);
    auto leaf = add(0, group.get());
    struct row {
        double duration, delay;
        std::int64_t at_ms;
        bool dirty;
    };
    for (const row& r : {row{0.0, 0.0, 0, false}, row{0.0, 1.0, 500, true}, row{0.0, 1.0, 1500, false},
                         row{2.0, 0.0, 1000, true}, row{2.0, 0.0, 2000, false}, row{2.0, 0.5, 2600, false}}) {
        leaf->opacity_ = fade_value(1.0);
        leaf->opacity_.set(0.0, r.duration, r.delay, 0);
        sg.renderer().depth_maps_dirty_ = false;
        sg.update(r.at_ms);
        EXPECT_EQ(sg.renderer().depth_maps_dirty_, r.dirty) << r.duration << " " << r.delay << " " << r.at_ms;
    }
}

TEST_F(scene_update, automation_values_apply_only_while_active)
{
    auto a = add(0);
    auto b = add(0);
    std::vector<std::pair<primitive*, std::size_t>> applied;
    sg.automation_applier = [&](primitive& p, const automation_axis_values& values) {
        applied.emplace_back(&p, values.size());
    };
    sg.get_automation().set_axis_values({{3, automation_channel{}}});
    sg.get_automation().set_active(false);
    sg.update(0);
    EXPECT_TRUE(applied.empty());
    sg.get_automation().set_active(true);
    sg.update(10);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0], std::make_pair(a.get(), std::size_t{1}));
    EXPECT_EQ(applied[1].first, b.get());
}

TEST_F(scene_update, a_recall_runs_to_the_end_in_the_real_update_loop)
{
    auto object_a = add(0);
    auto object_b = add(0);
    auto proj = add(4);
    auto* projector_primitive = static_cast<projector*>(proj.get());
    projector_primitive->contrast_ = 0.9;
    for (auto* o : {object_a.get(), object_b.get()}) {
        o->set_max_speed_t(0.05);
        o->set_max_speed_r(0.05);
        o->set_max_speed_s(0.05);
        o->state_keys_.add_key("");
        o->state_keys_.get_current_key()->translate_ = vec3{1.0, 2.0, 3.0};
        o->state_keys_.get_current_key()->opacity_dur_ = 0.05;
        o->state_keys_.current_id_ = 1;
    }
    const std::int32_t projector_key = proj->state_keys_.add_key("");
    get_current_projector_key(*proj)->add_fix_data();
    proj->state_keys_.current_id_ = 1;
    auto& keys = sg.animation_keys();
    scene_state_key& preset = keys.add_scene_preset("recall");
    preset.entries = {{object_a->get_id(), 2, -1}, {object_b->get_id(), 2, -1}, {proj->get_id(), projector_key, 1}};
    keys.pfod_ = keys.pbd_ = keys.pfid_ = 0.02;

    // Objects take their key at once, then every entry starts its move.
    keys.cur_ = -1;
    keys.recall_scene_preset(preset.id);
    EXPECT_EQ(keys.cur_, preset.id);
    for (auto* o : {object_a.get(), object_b.get()})
        EXPECT_EQ(o->state_keys_.current_id_, 2);
    ASSERT_EQ(keys.transitions_.size(), 3u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int frames = 0;
    while (!keys.transitions_.empty() && std::chrono::steady_clock::now() < deadline) {
        sg.update();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(keys.transitions_.empty());
    EXPECT_GT(frames, 2);
    for (auto* o : {object_a.get(), object_b.get()}) {
        EXPECT_EQ(o->get_translation_abs(), (vec3{1.0, 2.0, 3.0}));
        EXPECT_EQ(o->state_keys_.current_id_, 2);
    }
    EXPECT_EQ(proj->state_keys_.current_id_, projector_key);
    EXPECT_EQ(get_current_projector_key(*proj)->get_current_fix_data()->id, 1);
    EXPECT_DOUBLE_EQ(projector_primitive->contrast_, 0.9);
}

} // namespace
