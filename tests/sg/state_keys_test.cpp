// The state keys of primitives (ids, copies, projector views, fixture
// presets, visibility, view interpolation, LED screens) and the scene
// presets over a real scene (ids from 0, recall bookkeeping, selection
// text, blending and input settings, linking a view to a target).
#include <gtest/gtest.h>

#include <memory>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"

namespace {

using namespace kesa::sg;

TEST(state_keys, first_free_id)
{
    struct row {
        std::vector<std::int32_t> ids;
        std::int32_t from, expected;
    };
    for (const row& r : {row{{1, 2, 3}, 1, 4}, row{{2}, 1, 1}, row{{1, 3}, 1, 2}, row{{}, 1, 1},
                         row{{1, 1, 2}, 1, 3}, row{{0, 2}, 0, 1}, row{{-4, 0, 1}, 1, 2}, row{{}, 0, 0}})
        EXPECT_EQ(first_free_id(r.ids, r.from), r.expected) << r.ids.size() << " from " << r.from;
}

TEST(state_keys, kinds_start_with_one_key_of_their_class)
{
    object plain("a");
    ASSERT_EQ(plain.state_keys_.size(), 1u);
    EXPECT_EQ(plain.state_keys_.get_current_key()->type(), 0);
    EXPECT_EQ(plain.get_projector_key(1), nullptr);

    projector p("p");
    ASSERT_EQ(p.state_keys_.size(), 1u);
    projector_animation_key* key = get_current_projector_key(p);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->name_, "Preset 1");
    EXPECT_EQ(key->id_, 1);
    EXPECT_EQ(p.get_projector_key(1), key);
    EXPECT_EQ(key->view_control_count(), 1);
    EXPECT_EQ(key->cur_vc_, 0);
    EXPECT_TRUE(key->fix_data_list_.empty());
    EXPECT_EQ(key->fix_id_, -1);
    EXPECT_EQ(key->fix_track_mode_, 1);
    EXPECT_EQ(key->fix_flip_fade_angle_, 20.0);
    EXPECT_EQ(key->twister_.columns(), 6u);
    EXPECT_EQ(key->twister_.points()[7], (kesa::gl::splines::warp::point{0.2, 0.2}));

    // A key of another class is not copied into a new projector key.
    primitive_state_keys mixed;
    mixed.add_key("");
    mixed.get_current_key()->translate_ = vec3{1.0, 1.0, 1.0};
    mixed.key_type_ = 1;
    mixed.add_key("");
    ASSERT_EQ(mixed.get_current_key()->type(), 1);
    EXPECT_EQ(mixed.get_current_key()->translate_, (vec3{0.0, 0.0, 0.0}));

    // A projector key copied by add_key brings its views, presets and grid;
    // the copied grid is marked for rebuilding.
    key->add_fix_data();
    key->twister_.set_rebuilt();
    p.state_keys_.add_key("");
    auto* copy = get_current_projector_key(p);
    ASSERT_NE(copy, key);
    EXPECT_EQ(copy->id_, 2);
    EXPECT_EQ(copy->name_, "Preset 2");
    EXPECT_EQ(copy->fix_data_list_.size(), 1u);
    EXPECT_TRUE(copy->twister_.needs_rebuild());
}

TEST(state_keys, projector_views_stay_at_least_one)
{
    projector_animation_key key("k", 1);
    view_control& only = *key.get_current_view_control();
    only.view_fovy_ = 33.0;
    only.view_aspect_ratio_ = 1.25;
    only.max_plength_ = 4.0;
    only.frame_(0, 3) = 5.0;
    only.add_visible_primitive(9);
    key.delete_view_control(0);
    ASSERT_EQ(key.view_control_count(), 1);
    const view_control& fresh = *key.get_current_view_control();
    EXPECT_EQ(fresh.view_fovy_, 33.0);
    EXPECT_EQ(fresh.view_aspect_ratio_, 1.25);
    EXPECT_EQ(fresh.max_plength_, 4.0);
    EXPECT_EQ(fresh.get_visible_ids(true), std::vector<std::int32_t>{9});
    EXPECT_EQ(fresh.frame_(0, 3), 0.0);

    key.add_view_control().prim_ref_id_ = 7;
    key.add_view_control().prim_ref_id_ = 8;
    EXPECT_FALSE(key.move_view_control(0, true));
    EXPECT_FALSE(key.move_view_control(2, false));
    EXPECT_FALSE(key.move_view_control(3, true));
    EXPECT_TRUE(key.move_view_control(2, true));
    EXPECT_EQ(key.cur_vc_, 1);
    EXPECT_EQ(key.get_current_view_control()->prim_ref_id_, 8);
    EXPECT_EQ(key.find_view_control(7), key.get_view_control(2));

    key.remove_view_controls_of(8);
    EXPECT_EQ(key.view_control_count(), 2);
    EXPECT_EQ(key.cur_vc_, 1);
    key.delete_view_control(5); // out of range: nothing
    EXPECT_EQ(key.view_control_count(), 2);
    key.remove_view_controls_of(-1);
    key.remove_view_controls_of(7);
    ASSERT_EQ(key.view_control_count(), 1);
    EXPECT_EQ(key.get_current_view_control()->prim_ref_id_, -1);

    key.set_fix_id(12);
    EXPECT_EQ(key.get_current_view_control()->calib_interface_.fixture_id_, 12);
}

TEST(state_keys, fixture_presets_and_visibility)
{
    projector_animation_key key("k", 1);
    key.add_view_control();
    key.get_view_control(0)->add_visible_primitive(1);
    key.add_visible(2);
    key.add_visible(2);
    // Without a fixture preset the current view's own list answers.
    EXPECT_EQ(key.get_visible_ids(true), std::vector<std::int32_t>{2});
    key.get_current_view_control()->fix_data_.bpd.contrast = 3.0;

    fix_data* first = key.add_fix_data();
    EXPECT_EQ(first->name, "Preset 1");
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->bpd.contrast, 3.0);
    EXPECT_EQ(key.cur_fd_, 0);
    first->vis = {{4, true}, {5, false}};
    EXPECT_EQ(key.get_visible_ids(false), std::vector<std::int32_t>{5});
    EXPECT_EQ(key.get_visible_ids(true), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(key.get_blocker_ids(), std::vector<std::int32_t>{4});
    key.remove_visible(4);
    EXPECT_EQ(key.get_visible_ids(true), std::vector<std::int32_t>{5});

    fix_data* second = key.add_fix_data();
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(second->vis.size(), 1u); // a copy of the current preset
    EXPECT_TRUE(key.move_fix_data(1, true));
    EXPECT_EQ(key.cur_fd_, 0);
    EXPECT_EQ(key.get_current_fix_data()->id, 2);

    key.get_current_view_control()->calib_interface_.set_pose(affine3x4::zero());
    key.get_current_view_control()->calib_interface_.error_ = 0.5;
    key.store_pose(nullptr);
    EXPECT_EQ(key.get_current_fix_data()->pe, affine3x4::zero());
    EXPECT_EQ(key.get_current_fix_data()->pee, 0.5);

    key.delete_fix_data(0);
    EXPECT_EQ(key.cur_fd_, -1); // the first deleted: no current preset
    EXPECT_EQ(key.get_current_fix_data(), &key.get_current_view_control()->fix_data_);

    // With neither a preset nor a view, the queries join every view's
    // list, the last view's first.
    key.view_controls_[0].fix_data_.vis = {{1, true}};
    key.view_controls_[1].fix_data_.vis = {{2, true}, {3, false}};
    key.cur_vc_ = -1;
    key.add_visible(6);
    EXPECT_EQ(key.get_visible_ids(true), (std::vector<std::int32_t>{2, 3, 1}));
    EXPECT_EQ(key.get_blocker_ids(), (std::vector<std::int32_t>{2, 1}));
}

TEST(state_keys, deleted_primitive_leaves_the_projector_keys)
{
    primitive_state_keys set;
    set.set_key_type(1);
    auto& key = static_cast<projector_animation_key&>(*set.get_current_key());
    key.get_current_view_control()->prim_ref_id_ = 5;
    key.add_view_control().add_visible_primitive(5);
    key.add_fix_data()->vis = {{5, true}, {6, false}};
    set.remove_primitive_references(5);
    ASSERT_EQ(key.view_control_count(), 1);
    EXPECT_TRUE(key.get_current_view_control()->fix_data_.vis.empty());
    EXPECT_EQ(key.fix_data_list_[0].visible_ids(true), std::vector<std::int32_t>{6});
}

TEST(state_keys, view_interpolation_and_led_screens)
{
    projector_animation_key key("k", 1);
    key.get_current_view_control()->view_fovy_ = 20.0;
    EXPECT_EQ(key.start_view_interpolation(2.0, 1000), 2.0);
    EXPECT_EQ(key.view_snapshot_.size(), 1u);
    EXPECT_FALSE(key.is_view_interpolating(1000));
    EXPECT_TRUE(key.is_view_interpolating(2000));
    EXPECT_FALSE(key.is_view_interpolating(3000));
    key.get_current_view_control()->view_fovy_ = 40.0;
    key.swap_view_controls();
    EXPECT_EQ(key.get_current_view_control()->view_fovy_, 20.0);

    led_processor_animation_key led("l", 1);
    EXPECT_EQ(led.get_current_screen(), nullptr);
    led.screens_ = {led_screen{3}, led_screen{4}};
    led.screens_[1].quads.resize(2);
    led.screens_[1].quads[0].id = 1;
    led.screens_[1].quads[1].id = 2;
    led.screens_[1].cur_q = 2;
    led.cur_pr_ = 4;
    ASSERT_EQ(led.get_current_screen(), &led.screens_[1]);
    EXPECT_EQ(led.get_current_screen()->get_current_quad(), &led.screens_[1].quads[1]);
    primitive_state_keys set;
    set.set_key_type(2);
    static_cast<led_processor_animation_key&>(*set.get_current_key()).screens_ = led.screens_;
    set.add_key("");
    EXPECT_EQ(static_cast<led_processor_animation_key&>(*set.get_current_key()).screens_.size(), 2u);
}

// A scene with an object (id 1), a projector (2) and a second object (3).
class scene_presets : public ::testing::Test {
protected:
    scene_graph sg;
    sg_animation_key_interface& keys = sg.animation_keys();
    primitive* object_a = add(0);
    primitive* proj = add(4);
    primitive* object_b = add(0);

    primitive* add(std::uint32_t type)
    {
        auto p = scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        return p.get();
    }
};

TEST_F(scene_presets, ids_from_zero_and_deletion_keeps_one_current)
{
    ASSERT_EQ(keys.scene_presets_.size(), 1u);
    EXPECT_EQ(keys.scene_presets_[0].name, "Scene Preset 0");
    EXPECT_EQ(keys.cur_, 0);
    EXPECT_TRUE(keys.scene_presets_[0].entries.empty());
    EXPECT_EQ(keys.blending_interface_.mode, 7);
    EXPECT_EQ(keys.blending_interface_.allowed_modes, (std::set<std::int32_t>{7, 8}));

    // The current preset has no entries: a new preset copies them (none).
    keys.scene_presets_[0].entries.push_back({1, 1, -1});
    EXPECT_EQ(keys.add_scene_preset("").name, "Scene Preset 1");
    EXPECT_EQ(keys.get_current_preset()->entries.size(), 1u);
    // Without a current preset, one entry per primitive of the scene.
    keys.cur_ = 99;
    const scene_state_key& fresh = keys.add_scene_preset("mine");
    EXPECT_EQ(fresh.id, 2);
    EXPECT_EQ(fresh.name, "mine");
    ASSERT_EQ(fresh.entries.size(), 3u);
    EXPECT_EQ(fresh.entries[1].sg_id, 2);
    EXPECT_EQ(fresh.entries[1].primitive_animation_key_id, 1);
    EXPECT_EQ(fresh.entries[1].input_settings.camera.exposure, 500);
    EXPECT_EQ(fresh.entries[1].input_settings.reconstruction.ir_power, 15.0);

    keys.delete_scene_preset(1);
    EXPECT_EQ(keys.add_scene_preset("").id, 1); // ids {0, 2}: the gap
    // ids 0 2 1: deleting the current one at index 1 makes the preset now
    // there current; deleting the current last makes the new last current.
    keys.cur_ = 2;
    keys.delete_scene_preset(2);
    EXPECT_EQ(keys.cur_, 1);
    keys.delete_scene_preset(1);
    EXPECT_EQ(keys.cur_, 0);
    EXPECT_FALSE(keys.move_scene_preset(0, true));
    EXPECT_FALSE(keys.move_scene_preset(0, false));
    keys.delete_scene_preset(0);
    ASSERT_EQ(keys.scene_presets_.size(), 1u);
    EXPECT_EQ(keys.scene_presets_[0].name, "Scene Preset 0");
    EXPECT_EQ(keys.cur_, 0);

    keys.add_scene_preset("b");
    EXPECT_TRUE(keys.move_scene_preset(1, true));
    EXPECT_EQ(keys.get_scene_preset(0)->name, "b");
    EXPECT_EQ(keys.get_current_preset()->name, "b");
    EXPECT_EQ(keys.get_scene_preset(2), nullptr);
}

TEST_F(scene_presets, the_current_preset_follows_the_keys_unless_locked)
{
    keys.cur_ = -1;
    keys.add_scene_preset("");
    auto* projector_key = get_current_projector_key(*proj);
    projector_key->add_fix_data();
    proj->state_keys_.add_key(""); // key 2, a copy with its fixture preset
    object_a->state_keys_.add_key("");

    keys.auto_save_locked_ = true;
    keys.save_current_preset();
    EXPECT_EQ(keys.get_current_preset()->find_entry(1)->primitive_animation_key_id, 1);
    keys.auto_save_locked_ = false;
    keys.save_current_preset();
    const scene_state_key& preset = *keys.get_current_preset();
    EXPECT_EQ(preset.find_entry(1)->primitive_animation_key_id, 2);
    EXPECT_EQ(preset.find_entry(2)->primitive_animation_key_id, 2);
    EXPECT_EQ(preset.find_entry(2)->fix_preset_id, 1);

    get_current_projector_key(*proj)->delete_fix_data(0);
    get_current_projector_key(*proj)->cur_vc_ = -1;
    sg.root().remove_descendant(object_b);
    keys.save_current_preset();
    EXPECT_EQ(keys.get_current_preset()->find_entry(2)->fix_preset_id, -1);
    EXPECT_EQ(keys.get_current_preset()->find_entry(3), nullptr);
}

TEST_F(scene_presets, lookups_sorting_and_missing_primitives)
{
    scene_state_key& preset = *keys.get_current_preset();
    preset.entries = {{3, 1, -1}, {2, 1, -1}, {42, 1, -1}, {1, 1, -1}, {3, 1, -1}};
    EXPECT_EQ(keys.get_preset_primitives(0, -1), (std::vector<primitive*>{object_b, proj, object_a, object_b}));
    EXPECT_EQ(keys.get_preset_primitives(0, 4), std::vector<primitive*>{proj});
    EXPECT_EQ(keys.get_current_preset_output_primitives(), std::vector<primitive*>{proj});
    EXPECT_TRUE(keys.get_preset_primitives(5, -1).empty());

    preset.entries[1].bpd.contrast = 2.0;
    EXPECT_EQ(keys.get_blending_parameters(2), &get_current_projector_key(*proj)->get_current_fix_data()->bpd);
    get_current_projector_key(*proj)->cur_vc_ = -1;
    EXPECT_EQ(keys.get_blending_parameters(2)->contrast, 2.0);
    EXPECT_EQ(keys.get_blending_parameters(1), nullptr);
    EXPECT_EQ(keys.get_blending_parameters(-1), nullptr);

    EXPECT_EQ(keys.get_preset_input_settings(2, -1), &preset.entries[1].input_settings);
    EXPECT_EQ(keys.get_preset_input_settings(2, 0), &preset.entries[1].input_settings);
    EXPECT_EQ(keys.get_preset_input_settings(2, 7), nullptr);
    EXPECT_EQ(keys.get_preset_input_settings(9, -1), nullptr);

    keys.sort_current_preset();
    ASSERT_EQ(preset.entries.size(), 3u);
    EXPECT_EQ(preset.entries[0].sg_id, 1);
    EXPECT_EQ(preset.entries[1].sg_id, 2);
    EXPECT_EQ(preset.entries[1].bpd.contrast, 2.0);
    EXPECT_EQ(preset.entries[2].sg_id, 3);

    preset.entries.push_back({-3, 1, -1});
    preset.entries.push_back({77, 1, -1});
    keys.remove_missing_primitives();
    EXPECT_EQ(preset.entries.size(), 3u);
    keys.remove_primitive(2);
    EXPECT_EQ(preset.find_entry(2), nullptr);
}

// Mended: a token that is not a number is skipped instead of converted.
TEST_F(scene_presets, parse_selection_takes_the_listed_primitives_of_the_scene)
{
    std::vector<primitive*> selected{object_a};
    std::string user_data = "old";
    keys.parse_selection("<selection> 3 -1 99 abc 2x 1 </selection>\n", selected, user_data);
    EXPECT_EQ(selected, (std::vector<primitive*>{object_b, object_a}));
    EXPECT_EQ(user_data, "");

    keys.parse_selection("<selection> 2 </selection>\n<user_data>\nline one\nline two\n</user_data>\n", selected,
                         user_data);
    EXPECT_EQ(selected, std::vector<primitive*>{proj});
    EXPECT_EQ(user_data, "line one\nline two");

    // A selection that never closes is reported and what was read is kept.
    keys.parse_selection("<selection> 1 3", selected, user_data);
    EXPECT_EQ(selected, (std::vector<primitive*>{object_a, object_b}));
    keys.parse_selection("", selected, user_data);
    EXPECT_TRUE(selected.empty());
}

TEST_F(scene_presets, link_view_to_primitive_calibrates_a_view_on_the_target)
{
    auto* key = get_current_projector_key(*proj);
    keys.link_view_to_primitive(proj, 1);
    ASSERT_EQ(key->view_control_count(), 1); // the only view had no target
    view_control& first = *key->get_current_view_control();
    EXPECT_EQ(first.prim_ref_id_, 1);
    EXPECT_EQ(first.get_visible_ids(true), std::vector<std::int32_t>{1});
    EXPECT_EQ(first.calib_interface_.calibration_mode_, 0);

    keys.link_view_to_primitive(proj, 3);
    ASSERT_EQ(key->view_control_count(), 2);
    EXPECT_EQ(key->cur_vc_, 1);
    EXPECT_EQ(key->get_current_view_control()->prim_ref_id_, 3);

    keys.link_view_to_primitive(object_a, 3);
    keys.link_view_to_primitive(proj, -1);
    keys.link_view_to_primitive(nullptr, 3);
    EXPECT_EQ(key->view_control_count(), 2);

    primitive* light = add(10);
    get_current_projector_key(*light)->fix_id_ = 6;
    keys.link_view_to_primitive(light, 1);
    const auto& calibration = get_current_projector_key(*light)->get_current_view_control()->calib_interface_;
    EXPECT_EQ(calibration.calibration_mode_, 1);
    EXPECT_EQ(calibration.fixture_id_, 6);
}

} // namespace

namespace {

TEST_F(scene_presets, focus_primitive_and_projector_masks)
{
    sg_ui& editor = sg.editor();
    EXPECT_EQ(keys.get_focus_primitive(), nullptr);
    editor.current_primitive_id_ = object_a->get_id();
    EXPECT_EQ(keys.get_focus_primitive(), object_a);
    // The selected calibration display wins in calibration-display mode only.
    editor.selected_calibration_display_id_ = proj->get_id();
    EXPECT_EQ(keys.get_focus_primitive(), object_a);
    editor.mode_ = 1;
    EXPECT_EQ(keys.get_focus_primitive(), proj);
    editor.selected_calibration_display_id_ = object_b->get_id(); // not an output: reported, not taken
    EXPECT_EQ(editor.get_selected_calibration_display(), nullptr);
    EXPECT_EQ(keys.get_focus_primitive(), object_a);

    primitive* sensor = add(13);
    auto& projector_masks = static_cast<projector&>(*proj);
    auto& sensor_masks = static_cast<projector&>(*sensor);
    mask_blending& blending = keys.blending_interface_;
    struct row {
        int mode;
        std::int32_t cache;
        bool refresh;
    };
    for (const row r : {row{6, -1, false}, row{7, keys.cur_, false}, row{8, keys.cur_, true}}) {
        blending.cache_preset_id = -1;
        projector_masks.mask_refresh_ = sensor_masks.mask_refresh_ = false;
        blending.mode = r.mode;
        keys.invalidate_projector_masks();
        EXPECT_EQ(blending.cache_preset_id, r.cache) << r.mode;
        EXPECT_EQ(projector_masks.mask_refresh_, r.refresh) << r.mode;
        EXPECT_FALSE(sensor_masks.mask_refresh_) << r.mode; // depth sensors have no mask
    }
    blending.mask_records = {proj->get_id()};
    blending.clear_masks();
    EXPECT_EQ(blending.mode, 0);
    EXPECT_TRUE(blending.mask_records.empty());
}

TEST_F(scene_presets, recall_skips_a_projector_already_on_its_key)
{
    object_a->state_keys_.add_key(""); // key 2 current
    scene_state_key& preset = keys.add_scene_preset("p");
    preset.entries = {{object_a->get_id(), 1, -1}, {proj->get_id(), 1, -1}, {99, 1, -1}};
    keys.cur_ = 0;
    keys.recall_scene_preset(preset.id);
    EXPECT_EQ(keys.cur_, preset.id);
    EXPECT_EQ(object_a->state_keys_.current_id_, 1); // taken at once
    ASSERT_EQ(keys.transitions_.size(), 1u);          // the projector shows key 1 already
    EXPECT_EQ(keys.transitions_[0].primitive_id, object_a->get_id());
    keys.recall_scene_preset(42); // no such preset
    EXPECT_EQ(keys.cur_, preset.id);
}

} // namespace
