// Dynamic mask blending: the screen boxes of tracked points (points behind a
// projector left out), the point-of-view cache with its candidates and the
// weights it keeps across rebuilds, and the per-update choice with
// orientation, occlusion, hysteresis and weight fades.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "kesa/config_singleton.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/mask_blending.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/projector_candidates.h"
#include "kesa/sg/scene_graph.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;
using kesa::math::bbox;

bbox box(double x0, double y0, double x1, double y1)
{
    bbox b;
    b.min_x = x0, b.min_y = y0, b.max_x = x1, b.max_y = y1, b.valid = true;
    return b;
}

TEST(bbox_ops, intersection_intersects_area_and_the_empty_box)
{
    struct row {
        bbox a, b;
        bool meet;
        bbox overlap;
    };
    const row rows[] = {
        {box(0, 0, 2, 2), box(1, 1, 3, 3), true, box(1, 1, 2, 2)},
        {box(0, 0, 1, 1), box(1, 0, 2, 1), true, box(1, 0, 1, 1)}, // touching
        {box(0, 0, 1, 1), box(1.5, 0, 2, 1), false, bbox::empty()},
        {box(0, 0, 1, 1), bbox::empty(), false, bbox::empty()},
        {box(-1, -1, 3, 3), box(0, 0, 1, 1), true, box(0, 0, 1, 1)},
    };
    for (const row& r : rows) {
        EXPECT_EQ(bbox::intersects(r.a, r.b), r.meet);
        const bbox got = bbox::intersection(r.a, r.b);
        EXPECT_EQ(got.valid, r.overlap.valid);
        EXPECT_EQ(got.min_x, r.overlap.min_x);
        EXPECT_EQ(got.max_y, r.overlap.max_y);
    }
    const bbox e = bbox::empty();
    EXPECT_EQ(e.min_x, std::numeric_limits<double>::max());
    EXPECT_EQ(e.max_y, -std::numeric_limits<double>::max());
    EXPECT_EQ(e.area(), -1.0);
    EXPECT_EQ(box(0, 0, 2, 3).area(), 6.0);
    bbox g = bbox::empty();
    g.grow(0.25, 0.75);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.area(), 0.0);
}

/// A scene of "Plane" objects (unit squares in x, y around their origin)
/// and projectors looking down -z.
class dynamic_blending : public ::testing::Test {
protected:
    scene_graph sg;
    mask_blending& blending = sg.animation_keys().blending_interface_;

    ~dynamic_blending() override { kesa::config_singleton::set_toggle(44, false); }

    std::shared_ptr<object> add_object(const vec3& at, std::int32_t mode, double half = 0.5)
    {
        auto p = std::dynamic_pointer_cast<object>(scene_graph::create_primitive(0, "Plane"));
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        p->set_translation_abs(at, false);
        p->blend_mode_ = mode;
        p->blending_transition_time_ = 0.5;
        for (double x : {-half, half})
            for (double y : {-half, half})
                p->ps_items_.push_back(ps_item(-1, vec3{x, y, 0.0}));
        return p;
    }

    std::shared_ptr<primitive> add_projector(const vec3& eye, const std::vector<visibility_entry>& vis,
                                             double pan_degrees = 0.0)
    {
        auto p = scene_graph::create_primitive(4, "Projector");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        view_control& v = *get_current_projector_key(*p)->get_current_view_control();
        for (int i = 0; i < 3; ++i)
            v.frame_(static_cast<std::size_t>(i), 3) = eye[static_cast<std::size_t>(i)];
        v.pan_ = pan_degrees * 3.141592653589793 / 180.0;
        v.fix_data_.vis = vis;
        return p;
    }

    const blend_object_entry& entry(const primitive& o, std::int32_t channel = 0)
    {
        const blend_object_entry* e = blending.find_entry(channel, o.get_id());
        EXPECT_TRUE(e);
        static const blend_object_entry none;
        return e ? *e : none;
    }

    void updates(int n)
    {
        for (int i = 0; i < n; ++i)
            sg.dynamic_blending();
    }
};

TEST_F(dynamic_blending, rigid_points_project_into_the_unit_box_and_points_behind_the_projector_are_left_out)
{
    auto near_obj = add_object({0, 0, 0}, 6);
    auto proj = add_projector({0, 0, 3}, {{near_obj->get_id(), false}});
    blending.prepare_gpu_cache(sg, nullptr);
    const pov_record& r = entry(*near_obj).records.at(0);

    // 53 degrees vertical, 16:9: the square at distance 3 spans
    // 0.5 / (3 tan 26.5) vertically and that / (16 / 9) across.
    const double t = std::tan(26.5 * 3.141592653589793 / 180.0);
    const bbox full = mask_blending::project_rigid_points(*near_obj, r, false);
    ASSERT_TRUE(full.valid);
    EXPECT_NEAR(full.max_y, 0.5 + 0.5 * 0.5 / (3 * t), 1e-9);
    EXPECT_NEAR(full.min_x, 0.5 - 0.5 * 0.5 / (3 * t * 16.0 / 9.0), 1e-9);

    // Clipped to the view; a box wholly outside is empty.
    near_obj->ps_items_ = {ps_item(-1, vec3{-0.1, 0, 0}), ps_item(-1, vec3{20, 0.1, 0})};
    const bbox cut = mask_blending::project_rigid_points(*near_obj, r, true);
    EXPECT_TRUE(cut.valid);
    EXPECT_EQ(cut.max_x, 1.0);
    near_obj->ps_items_ = {ps_item(-1, vec3{20, 0, 0}), ps_item(-1, vec3{21, 0.1, 0})};
    EXPECT_FALSE(mask_blending::project_rigid_points(*near_obj, r, true).valid);

    // Behind the eye (w < 0) or on its plane (w = 0): left out, so an
    // object behind the projector is not seen, and no infinity enters.
    near_obj->ps_items_ = {ps_item(-1, vec3{0.2, 0.2, 5}), ps_item(-1, vec3{0.1, 0, 3})};
    EXPECT_FALSE(mask_blending::project_rigid_points(*near_obj, r, false).valid);
    near_obj->ps_items_.push_back(ps_item(-1, vec3{0, 0, 0}));
    const bbox one = mask_blending::project_rigid_points(*near_obj, r, false);
    EXPECT_TRUE(one.valid);
    EXPECT_EQ(one.min_x, 0.5);
    EXPECT_EQ(one.max_x, 0.5);

    // No points at all: an empty box and a throttled WARNING.
    near_obj->ps_items_.clear();
    kesa::test::log_capture log;
    EXPECT_FALSE(mask_blending::project_rigid_points(*near_obj, r, false).valid);
    EXPECT_FALSE(mask_blending::project_rigid_points(*near_obj, r, true).valid);
    const auto warned = log.containing("Dynamic Blending - no rigid-points for object : Plane");
    ASSERT_EQ(warned.size(), 1u); // the second within 1000 ms is held back
    EXPECT_EQ(warned[0].level, kesa::log_level_warning);
    EXPECT_NE(warned[0].message.find("\n(Note: This issue may have been triggered several times.)"),
              std::string::npos);
    (void)proj;
}

TEST_F(dynamic_blending, the_cache_takes_blendable_objects_per_view_and_keeps_weights_across_rebuilds)
{
    auto m0 = add_object({0, 0, 0}, 0);
    auto m2 = add_object({1, 0, 0}, 2);
    auto m3 = add_object({2, 0, 0}, 3);
    auto m4 = add_object({3, 0, 0}, 4);
    auto m6 = add_object({4, 0, 0}, 6);
    auto blocked = add_object({5, 0, 0}, 6);
    auto a = add_projector({0, 0, 3}, {{m0->get_id(), false},
                                       {m2->get_id(), false},
                                       {m3->get_id(), false},
                                       {m4->get_id(), false},
                                       {m6->get_id(), false},
                                       {blocked->get_id(), true},
                                       {-1, false},
                                       {9999, false}});
    // Only blockers and mode 3: no blend targets, so no index of its own.
    auto only_blockers = add_projector({0, 0, 3}, {{m3->get_id(), false}, {blocked->get_id(), true}});
    auto b = add_projector({0, 0, 4}, {{m6->get_id(), false}});
    static_cast<virtual_camera&>(*b).blend_channel_ = 2;

    EXPECT_TRUE(mask_blending::projector_has_blend_targets(sg, *a));
    EXPECT_FALSE(mask_blending::projector_has_blend_targets(sg, *only_blockers));
    EXPECT_FALSE(mask_blending::projector_has_blend_targets(sg, sg.root()));
    // A fixture index that names no preset falls back to the current view's
    // list (blockers kept); with no current view either, every view's list
    // counts and its blocker flags are not read.
    projector_animation_key& ob = *get_current_projector_key(*only_blockers);
    ob.cur_fd_ = 5;
    EXPECT_FALSE(mask_blending::projector_has_blend_targets(sg, *only_blockers));
    ob.cur_vc_ = 7;
    EXPECT_TRUE(mask_blending::projector_has_blend_targets(sg, *only_blockers));
    ob.cur_vc_ = 0;
    ob.cur_fd_ = -1;

    blending.prepare_gpu_cache(sg, nullptr);
    for (const auto& o : {m0, m2, m4, m6})
        EXPECT_EQ(entry(*o).records.size(), 1u) << o->blend_mode_;
    EXPECT_FALSE(blending.find_entry(0, m3->get_id()));
    EXPECT_FALSE(blending.find_entry(0, blocked->get_id()));
    const pov_record& rb = entry(*m6, 2).records.at(0);
    EXPECT_EQ(rb.projector_id, b->get_id());
    EXPECT_EQ(rb.projector_index, 1); // the projector without targets is not counted
    EXPECT_EQ(rb.reserved_int, -1);
    EXPECT_TRUE(rb.usable);
    EXPECT_DOUBLE_EQ(rb.position[2], 4.0);
    EXPECT_DOUBLE_EQ(rb.direction[2], -1.0);

    // A second view gives a second record; with a fixture preset current its
    // list serves every view, blockers read from it.
    projector_animation_key& key = *get_current_projector_key(*a);
    view_control& second = key.add_view_control();
    second.fix_data_.vis = {{m0->get_id(), false}};
    blending.prepare_gpu_cache(sg, nullptr);
    EXPECT_EQ(entry(*m0).records.size(), 2u);
    EXPECT_EQ(entry(*m6).records.size(), 1u);
    fix_data preset;
    preset.vis = {{m6->get_id(), false}, {m0->get_id(), true}};
    key.fix_data_list_.push_back(preset);
    key.cur_fd_ = 0;
    blending.prepare_gpu_cache(sg, nullptr);
    EXPECT_FALSE(blending.find_entry(0, m0->get_id()));
    EXPECT_EQ(entry(*m6).records.size(), 2u);

    // Weights and the choice survive a rebuild with the same records.
    blend_object_entry& e = blending.gpu_cache[0][m6->get_id()];
    e.records[0].weight = 0.25;
    e.records[1].weight = 0.75;
    e.chosen = 1;
    blending.prepare_gpu_cache(sg, nullptr);
    EXPECT_EQ(entry(*m6).records[0].weight, 0.25);
    EXPECT_EQ(entry(*m6).records[1].weight, 0.75);
    EXPECT_EQ(entry(*m6).chosen, 1);
    // A view dropped from the end: the remaining record keeps its weight.
    key.delete_view_control(1);
    blending.prepare_gpu_cache(sg, nullptr);
    ASSERT_EQ(entry(*m6).records.size(), 1u);
    EXPECT_EQ(entry(*m6).records[0].weight, 0.25);
}

TEST_F(dynamic_blending, the_objects_a_projector_lights_follow_its_current_list)
{
    // Views 0 and 1 list (1, 2 blocker) and (2, 3); fixture record 0 lists 4.
    auto p = add_projector({0, 0, 3}, {{1, false}, {2, true}});
    projector_animation_key& key = *get_current_projector_key(*p);
    key.add_view_control().fix_data_.vis = {{2, false}, {3, false}};
    key.fix_data_list_.resize(1);
    key.fix_data_list_[0].vis = {{4, false}};
    struct row {
        std::int32_t cur_fd, cur_vc;
        std::vector<std::int32_t> ids;
    };
    const row rows[] = {
        {-1, 1, {1, 2, 3}}, // no fixture index: every view's list, each id once
        {0, 1, {4}},        // the current fixture record's list
        {5, 0, {1, 2}},     // no such record: the current view's, blockers kept
        {5, 9, {1, 2, 3}},  // no current view either: every view's list
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cur_fd * 100 + r.cur_vc);
        key.cur_fd_ = r.cur_fd;
        key.cur_vc_ = r.cur_vc;
        EXPECT_EQ(get_candidate_ids(key), r.ids);
        EXPECT_EQ(projector_screen_ids(sg, p->get_id()), r.ids);
    }
    EXPECT_TRUE(projector_screen_ids(sg, sg.root().get_id()).empty()) << "not a projector";
    EXPECT_TRUE(projector_screen_ids(sg, -1).empty());
    EXPECT_TRUE(projector_screen_ids(sg, 9999).empty());
}

TEST_F(dynamic_blending, a_changed_scene_rebuilds_the_cache_only_in_the_dynamic_modes)
{
    auto obj = add_object({0, 0, 0}, 6);
    add_projector({0, 0, 3}, {{obj->get_id(), false}});
    for (std::int32_t mode : {0, 6, 7, 8}) {
        blending.gpu_cache.clear();
        blending.mode = mode;
        sg.mask_blending_dirty = true;
        sg.update(0);
        EXPECT_EQ(blending.find_entry(0, obj->get_id()) != nullptr, mode == 7 || mode == 8) << mode;
    }
}

TEST_F(dynamic_blending, the_first_equal_projector_wins_keeps_winning_with_hysteresis_and_weights_fade_in_time)
{
    auto obj = add_object({0, 0, 0}, 6);
    obj->blending_transition_threshold_ = 5.0;
    auto a = add_projector({-0.3, 0, 3}, {{obj->get_id(), false}});
    auto b = add_projector({0.3, 0, 3}, {{obj->get_id(), false}});
    blending.prepare_gpu_cache(sg, nullptr);
    const blend_object_entry& e = entry(*obj);
    ASSERT_EQ(e.records.size(), 2u);
    EXPECT_EQ(e.chosen, -1);

    updates(1);
    EXPECT_EQ(e.chosen, 0); // a tie keeps the earlier record
    EXPECT_DOUBLE_EQ(e.records[0].weight, 1.0);
    EXPECT_NEAR(e.records[1].weight, 1.0 - 1.0 / 30.0, 1e-12);
    // 0.5 s at 60 updates per second: 30 updates in all.
    updates(28);
    EXPECT_GT(e.records[1].weight, 0.03);
    updates(1);
    EXPECT_NEAR(e.records[1].weight, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(e.records[0].weight, 1.0);

    // Turning a by 10 degrees makes b the better-facing one (0.985 against
    // 1), but the 5 % hysteresis of the chosen record holds.
    get_current_projector_key(*a)->get_current_view_control()->pan_ = 10.0 * 3.141592653589793 / 180.0;
    blending.prepare_gpu_cache(sg, nullptr);
    updates(5);
    EXPECT_EQ(entry(*obj).chosen, 0);
    // Without it b wins and the weights cross over in 0.5 s.
    obj->blending_transition_threshold_ = 0.0;
    updates(1);
    const blend_object_entry& f = entry(*obj);
    EXPECT_EQ(f.chosen, 1);
    updates(29);
    EXPECT_NEAR(f.records[0].weight, 0.0, 1e-12);
    EXPECT_NEAR(f.records[1].weight, 1.0, 1e-12);

    // A transition time of 0 steps by 1/60.
    obj->blending_transition_time_ = 0.0;
    blending.gpu_cache[0][obj->get_id()].records[0].weight = 0.5;
    updates(1);
    EXPECT_NEAR(entry(*obj).records[0].weight, 0.5 - 1.0 / 60.0, 1e-12);
    (void)b;
}

TEST_F(dynamic_blending, objects_outside_mode_6_or_hidden_stay_at_full_weight)
{
    for (std::int32_t mode : {0, 2, 4, 6}) {
        auto obj = add_object({0, 0, 0}, mode);
        add_projector({-0.3, 0, 3}, {{obj->get_id(), false}});
        add_projector({0.3, 0, 3}, {{obj->get_id(), false}});
        if (mode == 6)
            obj->set_opacity(0.0, false);
        blending.prepare_gpu_cache(sg, nullptr);
        for (pov_record& r : blending.gpu_cache[0][obj->get_id()].records)
            r.weight = 0.3;
        updates(3);
        for (const pov_record& r : entry(*obj).records)
            EXPECT_EQ(r.weight, 1.0) << "mode " << mode;
        sg.root().clear_children();
    }
}

TEST_F(dynamic_blending, a_nearer_object_over_half_the_visible_box_halves_the_occlusion_score)
{
    kesa::config_singleton::set_toggle(44, true);
    auto far_obj = add_object({0, 0, 0}, 6);
    far_obj->set_label("far");
    // At distance 2 (against 3) a square of half size 1/3 covers what the
    // far square shows; shifted right by 1/6 it covers half of it.
    auto near_obj = add_object({1.0 / 6.0, 0, 1}, 6, 1.0 / 6.0);
    near_obj->ps_items_ = {ps_item(-1, vec3{-1.0 / 6.0, -0.4, 0}), ps_item(-1, vec3{1.0 / 6.0, 0.4, 0})};
    // Behind the projector: dropped (no visible box), so it never occludes.
    auto behind = add_object({0, 0, 6}, 6, 2.0);
    add_projector({0, 0, 3}, {{far_obj->get_id(), false}, {near_obj->get_id(), false}, {behind->get_id(), false}});
    blending.prepare_gpu_cache(sg, nullptr);

    kesa::test::log_capture log;
    updates(1);
    const auto lines = log.containing("Obj : \"far\" / PJ : ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("| orientation score : 1 | occlusion score : 0.5 | Obj Normal : 0 0 1 | "
                                    "PJ Normal : 0 0 -1"),
              std::string::npos)
        << lines[0].message;
    EXPECT_EQ(log.containing("not visible in PJ : ").size(), 1u); // the object behind
}

TEST_F(dynamic_blending, a_box_without_area_scores_by_orientation_alone)
{
    kesa::config_singleton::set_toggle(44, true);
    auto obj = add_object({0, 0, 0}, 6);
    obj->set_label("dot");
    obj->ps_items_ = {ps_item(-1, vec3{0, 0, 0})};
    // a faces the object less squarely than b.
    add_projector({0, 0, 3}, {{obj->get_id(), false}}, 10.0);
    add_projector({0.2, 0, 3}, {{obj->get_id(), false}});
    blending.prepare_gpu_cache(sg, nullptr);
    kesa::test::log_capture log;
    updates(1);
    EXPECT_EQ(entry(*obj).chosen, 1);
    for (const auto& line : log.containing("Obj : \"dot\" / PJ : "))
        EXPECT_NE(line.message.find("occlusion score : 0 |"), std::string::npos) << line.message;
}

} // namespace
