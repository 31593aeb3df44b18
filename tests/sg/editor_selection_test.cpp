// The editor's current primitive and framing (the unit cube at fovy 60, an
// unchanged view, an uncalibrated projector's own view, orthographic
// extents), the mesh tools' change mask, and the alignment passes (serial
// up to 1000 points, parallel above, the same pairs either way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kesa/math/kd_tree.h"
#include "kesa/sg/editor_selection.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_alignment.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_setters.h"
#include "kesa/sg/surface_reconstruction.h"
#include "kesa/sg/virtual_camera.h"

namespace {

using namespace kesa::sg;

double distance(const vec3& a, const vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class editor_selection : public ::testing::Test {
protected:
    editor_selection()
    {
        auto mesh = std::make_shared<model_3d>();
        mesh->name_ = mesh->display_name_ = "editor_selection_cube";
        for (int i = 0; i < 8; ++i)
            mesh->add_vertex(vec3{double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
        mesh->update_bounds();
        model_library::instance().add_model(mesh);
    }
    ~editor_selection() override { model_library::instance().remove_model("editor_selection_cube"); }

    scene_graph sg;
    editor_selection_state state;
};

TEST_F(editor_selection, a_unit_cube_at_fovy_60_is_framed_from_distance_2)
{
    primitive* cube = sg.add_primitive("editor_selection_cube", nullptr);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->get_model(), nullptr);
    state.own_view.set_fovy(60.0);
    const vec3 before = state.own_view.get_forward();

    ASSERT_TRUE(frame_selection(sg, state, 1000));
    const view_interpolation& glide = state.interpolation;
    EXPECT_TRUE(glide.active);
    EXPECT_EQ(glide.target, &state.own_view);
    EXPECT_EQ(glide.end_ms - glide.start_ms, 1500);
    const vec3 centre{0.5, 0.5, 0.5};
    EXPECT_NEAR(distance(glide.end.get_eye(), centre), 2.0, 1e-9);
    EXPECT_NEAR(distance(glide.end.get_look_at(), centre), 0.0, 1e-9);
    // Seen from the same direction.
    EXPECT_NEAR(distance(glide.end.get_forward(), before), 0.0, 1e-9);

    // Already there: no new glide.
    state.own_view = glide.end;
    state.interpolation.active = false;
    EXPECT_FALSE(frame_selection(sg, state, 2000));
    EXPECT_FALSE(state.interpolation.active);

    // Orthographic: the extents follow the box and the aspect.
    view_control ortho = state.own_view;
    ortho.view_fovy_ = 0.0;
    ortho.view_aspect_ratio_ = 2.0;
    view_control framed;
    ASSERT_TRUE(compute_framing_view(ortho, {cube}, framed));
    EXPECT_NEAR(framed.ortho_height_, std::sqrt(3.0) / 2.0, 1e-12);
    EXPECT_NEAR(framed.ortho_width_, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(distance(framed.get_look_at(), centre), 0.0, 1e-9);
}

TEST_F(editor_selection, an_uncalibrated_projector_gives_its_own_view_and_nothing_frames_nothing)
{
    primitive* proj = sg.add_primitive("Projector", nullptr);
    view_control* own = static_cast<projector*>(proj)->get_current_view_control();
    own->view_fovy_ = 33.0;
    ASSERT_TRUE(frame_selection(sg, state, 0));
    EXPECT_EQ(state.interpolation.end.view_fovy_, 33.0);
    EXPECT_FALSE(view_pose_differs(state.interpolation.end, *own));

    sg.clear_selection();
    state.interpolation.active = false;
    EXPECT_FALSE(frame_selection(sg, state, 0));
    EXPECT_FALSE(state.interpolation.active);
}

TEST_F(editor_selection, selecting_an_unknown_id_leaves_nothing_current_and_frames_the_scene)
{
    mesh_tools tools(sg);
    int scene_framings = 0;
    int refreshes = 0;
    state.frame_scene = [&] { ++scene_framings; };
    state.update_panels = [&] { ++refreshes; };
    state.picking = true;
    primitive* cube = sg.add_primitive("editor_selection_cube", nullptr);

    select_primitive(sg, state, &tools, 999, true);
    EXPECT_EQ(sg.editor().current_primitive_id_, -1);
    EXPECT_EQ(tools.current_primitive_id_, -1);
    EXPECT_EQ(scene_framings, 1);
    EXPECT_FALSE(state.picking);

    select_primitive(sg, state, &tools, cube->get_id(), true);
    EXPECT_EQ(tools.current_primitive_id_, cube->get_id());
    EXPECT_EQ(scene_framings, 1);
    EXPECT_TRUE(state.interpolation.active);
    EXPECT_EQ(refreshes, 2);
}

TEST(mesh_tools_setters, mark_their_panel_bits)
{
    scene_graph sg;
    mesh_tools tools(sg);
    tools.set_bounding_box_id(4);
    EXPECT_EQ(tools.bounding_box_id_, 4);
    EXPECT_EQ(tools.change_mask_.value(), 1u);
    tools.change_mask_.set_value(0);
    tools.set_smoothing_steps(3);
    tools.set_search_radius(2.5);
    tools.set_neighbour_count(12);
    EXPECT_EQ(tools.change_mask_.value(), 4u);
    EXPECT_EQ(tools.smoothing_steps_, 3);
    EXPECT_EQ(tools.search_radius_, 2.5);
    EXPECT_EQ(tools.neighbour_count_, 12);
}

TEST(scene_setters, reach_their_fields)
{
    scene_graph sg;
    primitive* p = sg.add_primitive("Null", nullptr);
    set_resolution_aspect_ratio_locked(*p, true);
    EXPECT_TRUE(p->resolution_aspect_ratio_locked_);
    sg.mask_blending_dirty = false;
    request_mask_blending_update(sg);
    EXPECT_TRUE(sg.mask_blending_dirty);

    set_light_tracker_sensor_id(*p, 9); // no current point: nothing
    EXPECT_TRUE(p->ps_items_.empty());
    p->set_light_tracker_id(vec3{1, 2, 3}, 4);
    set_light_tracker_sensor_id(*p, 9);
    EXPECT_EQ(p->ps_items_.at(0).id, 9);
    p->selected_ps_item_ = 5;
    set_light_tracker_sensor_id(*p, 11);
    EXPECT_EQ(p->ps_items_.at(0).id, 9);

    virtual_camera camera("");
    set_projector_resolution(camera, 1280, 800);
    EXPECT_EQ(camera.projector_resolution_, (std::array<std::int32_t, 2>{1280, 800}));
    camera.shadow_map_z_offset_ = 0.25;
    EXPECT_EQ(get_shadow_map_z_offset(camera), 0.25);

    object o("");
    kesa::gl::texture_rectangle texture(true);
    set_object_texture(o, texture);
    EXPECT_EQ(o.texture_.get_shared(), texture.get_shared());
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs(const std::vector<std::uint64_t>& from,
                                                           const std::vector<std::uint64_t>& to)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t i = 0; i < from.size(); ++i)
        out.emplace_back(from[i], to[i]);
    return out;
}

TEST(model_alignment, passes_over_1000_and_1001_points_give_the_brute_force_pairs)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const std::size_t n : {std::size_t{1000}, std::size_t{1001}}) {
        SCOPED_TRACE(n);
        model_alignment a;
        a.thread_count_ = 4;
        for (std::size_t i = 0; i < n; ++i) {
            a.target_points_.push_back(vec3{u(rng), u(rng), u(rng)});
            a.source_points_.push_back(vec3{u(rng), u(rng), u(rng)});
        }
        a.build_target_tree();
        a.build_source_tree();
        for (const double max_distance : {0.0, 0.1}) {
            a.max_distance_ = max_distance;
            a.match_source_points();
            a.match_target_points();
            ASSERT_EQ(a.source_query_indices_.size(), a.source_match_indices_.size());
            auto got = pairs(a.source_query_indices_, a.source_match_indices_);
            if (n <= alignment_parallel_threshold) { // one thread: in query order
                EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
            }
            std::sort(got.begin(), got.end());
            std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
            for (std::size_t i = 0; i < n; ++i) {
                std::size_t best = n;
                double best_d = max_distance > 0.0 ? max_distance : 1e300;
                for (std::size_t j = 0; j < n; ++j) {
                    const double d = distance(a.source_points_[i], a.target_points_[j]);
                    if (d < best_d) {
                        best_d = d;
                        best = j;
                    }
                }
                if (best < n)
                    expected.emplace_back(i, best);
            }
            EXPECT_EQ(got, expected);
            if (max_distance == 0.0) {
                EXPECT_EQ(got.size(), n); // every point finds a partner
                EXPECT_EQ(a.target_query_indices_.size(), n);
            } else {
                EXPECT_LT(got.size(), n);
            }
        }
    }
    model_alignment empty;
    empty.source_points_.push_back(vec3{0, 0, 0});
    empty.source_query_indices_ = {5};
    empty.match_source_points(); // no tree: no pairs, lists emptied
    EXPECT_TRUE(empty.source_query_indices_.empty());
}

} // namespace
