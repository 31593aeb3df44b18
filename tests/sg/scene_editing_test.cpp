// The scene editing operations over a real scene: ids, preset entries and
// selection kept in step; copy names; grouping; moves (into descendants
// refused); deletion with the preset entries and projector views that refer
// to the deleted subtree; Blender groups from node records built here; and
// the primitives made from imported nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/euler_angles.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_editing.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/virtual_camera.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

class scene_editing : public ::testing::Test {
protected:
    scene_graph sg;
    sg_animation_key_interface& keys = sg.animation_keys();

    std::vector<primitive*> children(primitive& p) { return p.get_children(); }
    std::vector<primitive*> selected() { return sg.get_selected_primitives(); }
};

TEST(next_copy_name, table)
{
    const std::pair<const char*, const char*> rows[] = {
        {"Projector 1", "Projector 2"},
        {"Projector 09", "Projector 10"},
        {"Projector", "Projector 1"},
        {"Cam2", "Cam2 1"},
        {"5", "5 1"},
        {" 5", " 5 1"}, // the separator is the first character
        {"", " 1"},
        {"Wall 99999999999999999999", "Wall 99999999999999999999 1"}, // too long for a counter
        {"Wall 2147483647", "Wall 2147483647 1"},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(next_copy_name(name, ' '), expected) << '"' << name << '"';
}

TEST_F(scene_editing, adding_keeps_ids_presets_and_selection)
{
    keys.add_scene_preset("");
    primitive* a = sg.add_primitive("Null", nullptr);
    ASSERT_NE(a, nullptr);
    primitive* proj = sg.add_primitive("Projector", nullptr);
    EXPECT_EQ(proj->get_id(), 2);
    EXPECT_EQ(selected(), std::vector<primitive*>{proj});
    EXPECT_EQ(children(sg.root()).back(), proj);
    // With a parent, the earlier selection stays.
    primitive* child = sg.add_primitive("Null", proj);
    EXPECT_EQ(child->get_parent(), proj);
    EXPECT_EQ(selected(), (std::vector<primitive*>{proj, child}));
    for (const scene_state_key& preset : keys.scene_presets_) {
        ASSERT_EQ(preset.entries.size(), 3u);
        EXPECT_EQ(preset.entries[1].sg_id, proj->get_id());
        EXPECT_EQ(preset.entries[1].primitive_animation_key_id, 1);
        EXPECT_EQ(preset.entries[1].fix_preset_id, -1);
    }
    EXPECT_EQ(sg.add_primitive("", nullptr) == nullptr, false); // any other name: an object
    EXPECT_EQ(sg.next_primitive_id, 5);

    primitive* led = sg.add_led_processor();
    EXPECT_EQ(led->type(), led_processor_type);
    EXPECT_EQ(led->get_model_name(), "LED Processor");
    EXPECT_EQ(selected(), std::vector<primitive*>{led});
    EXPECT_EQ(sg.add_projector()->get_model_name(), "Projector");
}

TEST_F(scene_editing, add_subtree_numbers_descendants_first_and_refuses_a_member)
{
    auto group = std::make_shared<null_primitive>("g");
    auto leaf = std::make_shared<null_primitive>("l");
    group->add_child(leaf);
    sg.add_primitive("Null", nullptr);
    sg.add_subtree(group, true);
    EXPECT_EQ(leaf->get_id(), 2);
    EXPECT_EQ(group->get_id(), 3);
    EXPECT_EQ(selected(), (std::vector<primitive*>{group.get(), leaf.get()}));
    EXPECT_EQ(keys.get_current_preset()->entries.size(), 3u);

    kesa::test::log_capture log;
    sg.add_subtree(group, false); // already in the scene
    EXPECT_EQ(group->get_id(), 3);
    EXPECT_EQ(sg.next_primitive_id, 4);
    EXPECT_EQ(log.containing("in the scene already").size(), 1u);
}

TEST_F(scene_editing, duplicates_take_the_next_free_label_and_their_place)
{
    primitive* group = sg.add_primitive("Null", nullptr);
    primitive* p1 = sg.add_primitive("Projector", group);
    p1->set_label("Projector 1");
    primitive* p2 = sg.add_primitive("Projector", group);
    p2->set_label("Projector 2");
    sg.clear_selection();
    p1->set_selected(true);
    keys.get_current_preset()->find_entry(p1->get_id())->bpd.contrast = 0.25;

    primitive* copy = sg.duplicate_primitive(p1->get_id(), -1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_label(), "Projector 3");
    // Right after the only selected sibling, inside the group.
    EXPECT_EQ(children(*group), (std::vector<primitive*>{p1, copy, p2}));
    const scene_animation_key_data* entry = keys.get_current_preset()->find_entry(copy->get_id());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bpd.contrast, 0.25);
    EXPECT_EQ(entry->sg_id, copy->get_id());

    // With two selected siblings the copy goes after the later one.
    p2->set_selected(true);
    primitive* second = sg.duplicate_primitive(p1->get_id(), -1);
    EXPECT_EQ(children(*group).back(), second);

    // Into a target: its first child.
    primitive* plain = sg.add_primitive("Null", nullptr);
    plain->set_label("Projector");
    primitive* third = sg.duplicate_primitive(plain->get_id(), group->get_id());
    EXPECT_EQ(third->get_label(), "Projector 5"); // 3 and 4 are the copies above
    EXPECT_EQ(children(*group).front(), third);

    EXPECT_EQ(sg.duplicate_primitive(-1, -1), nullptr);
    EXPECT_EQ(sg.duplicate_primitive(999, -1), nullptr);
}

TEST_F(scene_editing, grouping_and_moves)
{
    primitive* a = sg.add_primitive("Null", nullptr);
    primitive* b = sg.add_primitive("Null", nullptr);
    primitive* c = sg.add_primitive("Null", nullptr);
    sg.clear_selection();
    b->set_selected(true);
    c->set_selected(true);
    sg.group_selection();
    const std::vector<primitive*> top = children(sg.root());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0], a);
    primitive* group = top[1];
    EXPECT_EQ(group->type(), null_primitive_type);
    EXPECT_EQ(children(*group), (std::vector<primitive*>{b, c}));
    EXPECT_FALSE(group->is_selected());

    // Across parents: a warning, nothing changes.
    a->set_selected(true);
    kesa::test::log_capture log;
    sg.group_selection();
    EXPECT_EQ(log.containing("3D Scene : Unable to create Group from current selection").size(), 1u);
    EXPECT_EQ(children(sg.root()).size(), 2u);

    // Into a descendant: refused; target among the moved: stays.
    EXPECT_FALSE(move_primitives(&sg.root(), {group->get_id()}, b->get_id(), false, true));
    EXPECT_FALSE(move_primitives(&sg.root(), {a->get_id()}, 999, false, true));
    EXPECT_FALSE(move_primitives(nullptr, {a->get_id()}, b->get_id(), false, true));
    EXPECT_TRUE(move_primitives(&sg.root(), {a->get_id(), group->get_id()}, group->get_id(), false, true));
    EXPECT_EQ(group->get_parent(), &sg.root());
    EXPECT_EQ(children(*group), (std::vector<primitive*>{a, b, c}));
    // Before and after a target; an ancestor carries its descendants.
    EXPECT_TRUE(move_primitives(&sg.root(), {c->get_id()}, b->get_id(), false, false));
    EXPECT_EQ(children(*group), (std::vector<primitive*>{a, c, b}));
    EXPECT_TRUE(move_primitives(&sg.root(), {a->get_id(), b->get_id()}, c->get_id(), true, false));
    EXPECT_EQ(children(*group), (std::vector<primitive*>{c, a, b}));
    EXPECT_TRUE(move_primitives(&sg.root(), {b->get_id(), group->get_id()}, group->get_id(), true, false));
    EXPECT_EQ(children(sg.root()), std::vector<primitive*>{group});
    EXPECT_EQ(b->get_parent(), group);
}

TEST_F(scene_editing, deleting_removes_preset_entries_and_views_of_the_subtree)
{
    auto* proj = static_cast<projector*>(sg.add_projector());
    primitive* group = sg.add_primitive("Null", nullptr);
    primitive* leaf = sg.add_primitive("Null", group);
    projector_animation_key& key = *get_current_projector_key(*proj);
    key.view_controls_[0].prim_ref_id_ = leaf->get_id();
    key.add_view_control().prim_ref_id_ = group->get_id();
    key.add_visible(leaf->get_id());
    const std::int32_t group_id = group->get_id();
    const std::int32_t leaf_id = leaf->get_id();
    sg.delete_primitive(group_id);
    EXPECT_EQ(sg.get_primitive(group_id), nullptr);
    EXPECT_EQ(sg.get_primitive(leaf_id), nullptr);
    ASSERT_EQ(key.view_control_count(), 1); // both removed, a fresh view stays
    EXPECT_EQ(key.view_controls_[0].prim_ref_id_, -1);
    EXPECT_EQ(keys.get_current_preset()->entries.size(), 1u);
    sg.delete_primitive(12345); // nothing

    primitive* x = sg.add_primitive("Null", nullptr);
    primitive* y = sg.add_primitive("Null", x);
    x->set_selected(true);
    y->set_selected(true);
    sg.delete_selection();
    EXPECT_TRUE(children(sg.root()) == std::vector<primitive*>{proj});
    EXPECT_EQ(keys.get_current_preset()->entries.size(), 1u);
}

TEST_F(scene_editing, projection_targets_reach_the_animated_projectors)
{
    primitive* proj = sg.add_projector();
    primitive* wall = sg.add_primitive("Wall", nullptr); // an object
    primitive* group = sg.add_primitive("Null", nullptr);
    proj->set_sel_anim(true);
    sg.add_projection_targets({wall->get_id(), group->get_id(), wall->get_id(), 77});
    EXPECT_EQ(get_current_projector_key(*proj)->get_visible_ids(true), std::vector<std::int32_t>{wall->get_id()});
}

TEST_F(scene_editing, a_blender_file_becomes_a_rotated_group)
{
    set_blend_file_reader([](const std::string& name, std::vector<model_node_record>& objects,
                             std::vector<model_collection_record>& collections) {
        if (name != "stage.blend")
            return false;
        model_node_record a;
        a.name = "A";
        a.kind = 1;
        a.mesh_name = "Cube";
        model_node_record b;
        b.name = "B";
        b.kind = 2;
        b.parent_name = "A";
        objects = {a, b};
        collections.clear();
        return true;
    });
    primitive* other = sg.add_primitive("Null", nullptr);
    primitive* group = sg.add_primitive("stage.blend", nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->get_model_name(), "stage.blend");
    const std::vector<primitive*> inside = children(*group);
    ASSERT_EQ(inside.size(), 1u);
    primitive* a = inside[0];
    EXPECT_EQ(a->get_label(), "A");
    EXPECT_EQ(a->get_model_name(), "stage.blend|Cube");
    ASSERT_EQ(children(*a).size(), 1u);
    primitive* b = children(*a)[0];
    EXPECT_EQ(b->type(), virtual_camera_type);
    EXPECT_LT(a->get_id(), group->get_id());
    EXPECT_LT(b->get_id(), group->get_id());
    EXPECT_FALSE(other->is_selected());
    EXPECT_TRUE(group->is_selected() && a->is_selected() && b->is_selected());
    // Z-up to Y-up: the file's Z axis becomes the scene's Y axis.
    const affine3x4 m = group->get_world_matrix(false);
    EXPECT_NEAR(m(1, 2), 1.0, 1e-12);
    EXPECT_NEAR(m(2, 1), -1.0, 1e-12);

    EXPECT_EQ(sg.add_primitive("missing.blend", nullptr), nullptr);
    set_blend_file_reader(nullptr);
    EXPECT_EQ(sg.add_primitive("stage.BLEND", nullptr), nullptr);
}

TEST(imported_nodes, primitives_from_node_records)
{
    model_node_record mesh;
    mesh.name = "Chair";
    mesh.kind = 1;
    mesh.mesh_name = "chair";
    mesh.position = {1, 2, 3};
    mesh.scale = {2, 2, 2};
    mesh.rotation = {10, 20, 30};
    mesh.visible = false;
    const auto obj = create_primitive_from_node(mesh, "f|");
    EXPECT_EQ(obj->type(), object_type);
    EXPECT_EQ(obj->get_model_name(), "f|chair");
    EXPECT_EQ(obj->get_label(), "Chair");
    EXPECT_EQ(obj->get_translation_abs(), (vec3{1, 2, 3}));
    EXPECT_EQ(obj->get_rotation_abs(), (vec3{10, 20, 30}));
    EXPECT_EQ(obj->get_opacity(), 0.0);
    EXPECT_EQ(obj->state_keys_.get_current_key()->translate_, (vec3{1, 2, 3}));

    // A camera's z-y-x angles (Rz(a) Ry(b) Rx(c)) are re-expressed as the
    // x-y-z angles (e1, e2, e3) of the same rotation and stored as
    // (e3, e2, e1).
    model_node_record cam;
    cam.kind = 2;
    cam.rotation = {30, -20, 45};
    cam.fovy = 40;
    cam.lens_shift = {0.1, -0.2};
    const auto camera = create_primitive_from_node(cam, "f|");
    ASSERT_EQ(camera->type(), virtual_camera_type);
    auto& vc = static_cast<virtual_camera&>(*camera);
    EXPECT_DOUBLE_EQ(vc.get_current_view_control()->view_fovy_, 40.0);
    EXPECT_EQ(vc.get_current_view_control()->c_offset_, (vec2{0.1, -0.2}));
    const double d = M_PI / 180.0;
    const vec3 r = camera->get_rotation_abs();
    const matrix3 ours = euler_xyz_rotation(vec3{r[2], r[1], r[0]});
    // Rz(30) Ry(-20) Rx(45), built here from elementary rotations.
    auto rx = [](double a) {
        matrix3 m;
        m(1, 1) = std::cos(a), m(1, 2) = -std::sin(a), m(2, 1) = std::sin(a), m(2, 2) = std::cos(a);
        return m;
    };
    auto ry = [](double a) {
        matrix3 m;
        m(0, 0) = std::cos(a), m(0, 2) = std::sin(a), m(2, 0) = -std::sin(a), m(2, 2) = std::cos(a);
        return m;
    };
    auto rz = [](double a) {
        matrix3 m;
        m(0, 0) = std::cos(a), m(0, 1) = -std::sin(a), m(1, 0) = std::sin(a), m(1, 1) = std::cos(a);
        return m;
    };
    const matrix3 expected = kesa::math::multiply(kesa::math::multiply(rz(30 * d), ry(-20 * d)), rx(45 * d));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(ours(i, j), expected(i, j), 1e-9) << i << j;

    model_node_record empty;
    empty.kind = 7;
    const auto null = create_primitive_from_node(empty, "");
    EXPECT_EQ(null->type(), null_primitive_type);
    EXPECT_EQ(static_cast<null_primitive&>(*null).lt_id_, -1);
}

} // namespace
