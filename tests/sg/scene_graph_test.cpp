#include "kesa/sg/scene_graph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include "kesa/structured_light/auto_calibration.h"
#include "tests/sg/test_kind.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::primitive;
using kesa::sg::scene_graph;
using kesa::sg::vec3;
using kesa::sg::test::test_kind;

// Adds a kind below `parent` (the root when null) and gives it an id.
std::shared_ptr<test_kind> add(scene_graph& sg, int type, std::set<int> types = {}, primitive* parent = nullptr,
                               const std::string& name = "m")
{
    auto p = std::make_shared<test_kind>(type, std::move(types), name);
    EXPECT_TRUE(sg.assign_primitive_id(*p));
    (parent ? parent : &sg.root())->add_child(p);
    return p;
}

std::vector<int> ids_of(const std::vector<primitive*>& list)
{
    std::vector<int> out;
    for (primitive* p : list)
        out.push_back(p->get_id());
    return out;
}

TEST(scene_graph, fresh_scene)
{
    scene_graph sg;
    EXPECT_EQ(sg.primitive_count(), 0);
    EXPECT_EQ(sg.get_primitive(0), nullptr);
    EXPECT_EQ(sg.get_primitive(-1), nullptr);
    EXPECT_EQ(sg.get_primitive_at(0), nullptr);
    EXPECT_TRUE(sg.get_all_primitives().empty());
    EXPECT_TRUE(sg.get_objects().empty());
    EXPECT_TRUE(sg.get_virtual_camera_ids().empty());
    EXPECT_EQ(sg.root().get_id(), 0);
    EXPECT_TRUE(sg.root().get_tree_changed());
    EXPECT_EQ(sg.next_primitive_id, 1);
    EXPECT_EQ(sg.world_size, (vec3{20.0, 20.0, 20.0}));
    EXPECT_TRUE(sg.mask_blending_dirty);
    EXPECT_EQ(sg.editor().get_scene_graph(), &sg);
    EXPECT_EQ(sg.get_led_processor_ui().get_scene_graph(), &sg);
    EXPECT_EQ(&sg.get_led_processor_ui().editor(), &sg.editor());
    EXPECT_EQ(sg.manipulator(2).get_scene_graph(), &sg);
    EXPECT_EQ(sg.animation_keys().sg_, &sg);
    EXPECT_EQ(sg.animation_keys().key_updater_.sg_, &sg);
    EXPECT_EQ(sg.get_primitive_scale(3), (vec3{0.0, 0.0, 0.0}));
    EXPECT_TRUE(sg.renderer().depth_maps_dirty_);
}

TEST(scene_graph, lookups_by_id_index_and_type)
{
    scene_graph sg;
    auto obj = add(sg, 0);                               // 1
    auto group = add(sg, 7);                             // 2
    auto cam = add(sg, 5, {1}, group.get());             // 3
    auto proj = add(sg, 4, {1});                         // 4
    auto ml = add(sg, 10, {1});                          // 5
    auto depth = add(sg, 13, {4, 1});                    // 6
    auto led = add(sg, 6);                               // 7
    auto mesher = add(sg, 14, {0}, group.get());         // 8
    EXPECT_EQ(sg.primitive_count(), 8);
    EXPECT_EQ(sg.get_primitive(3), cam.get());
    EXPECT_EQ(sg.get_object(1), obj.get());
    EXPECT_EQ(sg.get_object(3), nullptr);
    EXPECT_EQ(ids_of(sg.get_all_primitives()), (std::vector<int>{1, 2, 3, 8, 4, 5, 6, 7}));
    EXPECT_EQ(sg.get_primitive_at(3), mesher.get());
    EXPECT_EQ(sg.get_primitive_at(8), nullptr);
    EXPECT_EQ(sg.get_primitive_at(-1), nullptr);
    EXPECT_EQ(ids_of(sg.get_primitives_by_ids({7, -1, 99, 1})), (std::vector<int>{7, 1}));
    EXPECT_EQ(ids_of(sg.get_objects()), (std::vector<int>{1, 8}));
    EXPECT_EQ(ids_of(sg.get_cameras()), (std::vector<int>{3}));
    EXPECT_EQ(ids_of(sg.get_led_processors()), (std::vector<int>{7}));
    EXPECT_EQ(ids_of(sg.get_top_level_of_type(1)), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(sg.get_virtual_camera_ids(), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(sg.primitive_ids(), (std::vector<int>{1, 2, 8}));

    EXPECT_EQ(ids_of(sg.get_projector_list(false, false, true)), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ids_of(sg.get_projector_list(true, true, false)), (std::vector<int>{4, 6}));
    EXPECT_EQ(ids_of(sg.get_projector_list(false, false, false)), (std::vector<int>{3, 4, 5, 6}));

    std::vector<std::int32_t> reused{42, 42, 42, 42, 42, 42};
    sg.fill_virtual_camera_ids(reused);
    EXPECT_EQ(reused, (std::vector<int>{3, 4, 5, 6}));
    (void)ml;
    (void)depth;
    (void)led;
    (void)proj;
}

TEST(scene_graph, names_and_selection)
{
    scene_graph sg;
    auto a = add(sg, 0, {}, nullptr, "stage.blend");
    auto b = add(sg, 0, {}, nullptr, "stage.blend|Cube");
    auto c = add(sg, 0, {}, nullptr, "stage.blend2|Cube");
    auto cam = add(sg, 5, {1});
    cam->label_ = "Front Camera";
    auto cam2 = add(sg, 4, {1});
    cam2->label_ = "back projector";
    EXPECT_EQ(ids_of(sg.get_primitives_by_model_name("stage.blend")), (std::vector<int>{1, 2}));
    EXPECT_TRUE(sg.has_model_name("stage.blend2"));
    EXPECT_FALSE(sg.has_model_name("stage"));
    EXPECT_EQ(sg.find_virtual_camera_ids("front CAM"), (std::vector<int>{4}));
    EXPECT_EQ(sg.find_virtual_camera_ids(""), (std::vector<int>{4, 5}));
    EXPECT_EQ(sg.get_virtual_camera_names(), (std::vector<std::string>{"Front Camera", "back projector"}));

    a->sel_ = true;
    EXPECT_EQ(sg.get_single_selected_primitive(), a.get());
    c->sel_ = true;
    EXPECT_EQ(sg.get_single_selected_primitive(), nullptr);
    EXPECT_EQ(sg.get_selected_ids(), (std::vector<int>{1, 3}));
    b->sel_anim_ = true;
    EXPECT_EQ(ids_of(sg.get_sel_anim_primitives()), (std::vector<int>{2}));
    sg.clear_selection();
    sg.clear_sel_anim();
    EXPECT_TRUE(sg.get_selected_primitives().empty());
    EXPECT_TRUE(sg.get_sel_anim_primitives().empty());
}

TEST(scene_graph, duplicate_ids_answer_the_first_in_depth_first_order)
{
    scene_graph sg;
    auto group = add(sg, 7);
    auto deep = std::make_shared<test_kind>();
    deep->set_id(5);
    group->add_child(deep);
    auto top = std::make_shared<test_kind>();
    top->set_id(5);
    sg.root().add_child(top);
    EXPECT_EQ(sg.get_primitive(5), deep.get());
    EXPECT_EQ(sg.get_primitive(5), deep.get()); // from the cache
}

TEST(scene_graph, clear_keeps_counting_and_drops_presets)
{
    scene_graph sg;
    auto a = add(sg, 0);
    add(sg, 0, {}, a.get());
    kesa::sg::scene_state_key preset;
    preset.id = 0;
    preset.entries = {{1, 1, -1}, {2, 1, -1}, {9, 1, -1}};
    sg.animation_keys().scene_presets_ = {preset};
    sg.renderer().depth_maps_dirty_ = false;
    sg.clear();
    EXPECT_EQ(sg.primitive_count(), 0);
    EXPECT_EQ(a->get_parent(), nullptr);
    EXPECT_EQ(a->child_count(), 0u);
    ASSERT_EQ(sg.animation_keys().scene_presets_[0].entries.size(), 1u);
    EXPECT_EQ(sg.animation_keys().scene_presets_[0].entries[0].sg_id, 9);
    EXPECT_TRUE(sg.renderer().depth_maps_dirty_);
    EXPECT_EQ(add(sg, 0)->get_id(), 3);
}

TEST(scene_graph, id_counter_at_the_limit_is_refused)
{
    kesa::test::log_capture log;
    scene_graph sg;
    sg.next_primitive_id = std::numeric_limits<std::int32_t>::max() - 1;
    test_kind a, b;
    EXPECT_TRUE(sg.assign_primitive_id(a));
    EXPECT_EQ(a.get_id(), std::numeric_limits<std::int32_t>::max() - 1);
    EXPECT_FALSE(sg.assign_primitive_id(b));
    EXPECT_EQ(b.get_id(), -1);
    EXPECT_EQ(sg.next_primitive_id, std::numeric_limits<std::int32_t>::max());
    ASSERT_EQ(log.containing("no primitive id left").size(), 1u);
    EXPECT_EQ(log.containing("no primitive id left")[0].level, kesa::log_level_error);
}

TEST(scene_graph, preset_projector_key)
{
    scene_graph sg;
    auto proj = add(sg, 4, {1});
    auto obj = add(sg, 0);
    proj->state_keys_.add_key("a");
    proj->state_keys_.add_key("b");
    obj->state_keys_.add_key("a");
    kesa::sg::scene_state_key preset;
    preset.id = 3;
    preset.entries = {{1, 2, -1}, {2, 1, -1}};
    sg.animation_keys().scene_presets_ = {preset};
    EXPECT_EQ(sg.get_preset_projector_key(1, 3), proj->state_keys_.find_key(2));
    EXPECT_EQ(sg.get_preset_projector_key(2, 3), nullptr); // not a projector or camera
    EXPECT_EQ(sg.get_preset_projector_key(1, 4), nullptr);
    EXPECT_EQ(sg.get_preset_projector_key(-1, 3), nullptr);
}

TEST(scene_graph, smd_text_reaches_the_listeners)
{
    scene_graph sg;
    add(sg, 0);
    std::vector<int> told;
    auto token = sg.primitive_text_listeners.connect([&told](std::int32_t id) { told.push_back(id); });
    sg.set_primitive_smd(1, "hello");
    sg.set_primitive_smd(2, "nobody");
    sg.set_primitive_smd(-1, "nobody");
    EXPECT_EQ(told, std::vector<int>{1});
    EXPECT_EQ(sg.get_primitive(1)->smd_, "hello");
}

// Pointers from earlier lookups are only ever used to look up again by id:
// after deletes, moves and clears the ids answer null or the moved node,
// and AddressSanitizer sees no use of freed primitives.
TEST(scene_graph, lookups_survive_deletes_moves_and_clears)
{
    scene_graph sg;
    std::vector<std::int32_t> ids;
    for (int g = 0; g < 5; ++g) {
        auto group = add(sg, 7);
        ids.push_back(group->get_id());
        for (int i = 0; i < 10; ++i)
            ids.push_back(add(sg, 0, {}, group.get())->get_id());
    }
    for (std::int32_t id : ids)
        ASSERT_NE(sg.get_primitive(id), nullptr); // every level's cache filled
    // Delete by id (the primitive dies here: nothing else owns it).
    EXPECT_TRUE(sg.root().remove_descendant_by_id(ids[3]));
    EXPECT_EQ(sg.get_primitive(ids[3]), nullptr);
    // Move a primitive to another group.
    primitive* moved = sg.get_primitive(ids[5]);
    ASSERT_NE(moved, nullptr);
    primitive* target = sg.get_primitive(ids[22]);
    std::shared_ptr<primitive> moved_owner;
    ASSERT_TRUE(sg.root().find_descendant_shared(ids[5], moved_owner));
    target->add_child(moved_owner);
    moved_owner.reset();
    EXPECT_EQ(sg.get_primitive(ids[5])->get_parent(), target);
    // Deleting a group frees its subtree: a walk that deletes takes ids
    // first and deletes by id, never through pointers taken before.
    std::vector<std::int32_t> doomed;
    for (primitive* p : sg.get_all_primitives())
        if (p->get_id() % 3 == 0)
            doomed.push_back(p->get_id());
    for (std::int32_t id : doomed)
        sg.root().remove_descendant_by_id(id);
    for (std::int32_t id : ids) {
        if (primitive* p = sg.get_primitive(id)) {
            EXPECT_EQ(p->get_id(), id);
        }
    }
    sg.clear();
    for (std::int32_t id : ids)
        EXPECT_EQ(sg.get_primitive(id), nullptr);
}

TEST(scene_graph, the_calibration_engine_holds_the_live_scene_and_never_a_destroyed_one)
{
    auto& engine = kesa::structured_light_auto_calibration::instance();
    auto first = std::make_unique<scene_graph>();
    EXPECT_EQ(engine.get_scene_graph(), first.get());
    {
        scene_graph second;
        EXPECT_EQ(engine.get_scene_graph(), &second);
        first.reset(); // not the engine's scene: it keeps the second
        EXPECT_EQ(engine.get_scene_graph(), &second);
    }
    EXPECT_EQ(engine.get_scene_graph(), nullptr);
}

TEST(scene_graph, destruction_stops_the_led_mapper_worker)
{
    std::atomic<int> runs{0};
    {
        scene_graph sg;
        add(sg, 0);
        auto& mapper = sg.get_led_mapper();
        kesa::sg::led_processor_view p;
        p.id = 1;
        p.current_screen = 0;
        p.screens.push_back({0, 2, {{true, {{{1, 0}, 0.0, 0.0, 1.0, 1.0, 1, 1, true}}}}});
        mapper.set_sender([&runs](const kesa::sg::led_fixture_frame&) { runs.fetch_add(1); });
        mapper.map_dark(p, 1.0); // one active fixture: one frame per pass
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(runs.load(), 1);
}

} // namespace
