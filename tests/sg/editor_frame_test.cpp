// The editor frame's helpers and the measure tool's geometry: output
// orientation for every flip and rotation, the oriented pose, snapshot
// paths, snapping, placing and dragging measure points, the measure pass's
// window depth and the beam cone's base ring.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/render/editor_overlays.h"
#include "kesa/sg/render/grid_pattern_cache.h"
#include "kesa/sg/render/measure_tool.h"
#include "kesa/sg/view_control.h"

namespace sg = kesa::sg;
using sg::vec3;

namespace {

std::array<double, 4> apply(const kesa::math::matrix4& m, std::array<double, 4> p)
{
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r] += m(r, c) * p[c];
    return out;
}

sg::measure_point at(double x, double y, double z, int id = -1) { return {id, vec3{x, y, z}, 0}; }

} // namespace

TEST(editor_frame, output_orientation_scales_then_rotates_then_mirrors)
{
    // (1, 2) scaled by s, turned by a quarter turns (x, y) -> (-y, x), then mirrored.
    for (int flip : {0, 4, 5}) {
        for (int rotation : {0, 1, 2, 3}) {
            for (double scale : {1.0, 2.0}) {
                double x = 1.0 * scale, y = 2.0 * scale;
                for (int q = 0; q < rotation; ++q) {
                    const double t = x;
                    x = -y;
                    y = t;
                }
                if (flip == 4)
                    x = -x;
                if (flip == 5)
                    y = -y;
                const auto p = apply(sg::output_orientation_matrix(flip, rotation, scale), {1.0, 2.0, 3.0, 1.0});
                SCOPED_TRACE(testing::Message() << "flip " << flip << " rotation " << rotation << " scale " << scale);
                EXPECT_NEAR(p[0], x, 1e-12);
                EXPECT_NEAR(p[1], y, 1e-12);
                EXPECT_EQ(p[2], 3.0);
                EXPECT_EQ(p[3], 1.0);
            }
        }
    }
    // Other flip modes and rotations leave the point alone.
    const auto p = apply(sg::output_orientation_matrix(3, 7, 1.0), {1.0, 2.0, 0.0, 1.0});
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
}

TEST(editor_frame, oriented_pose_turns_the_frame_by_pan_then_tilt_and_keeps_the_eye)
{
    sg::view_control v;
    v.frame_(0, 3) = 4.0;
    v.frame_(1, 3) = 5.0;
    v.frame_(2, 3) = 6.0;
    v.pan_ = std::numbers::pi / 2.0;
    v.tilt_ = std::numbers::pi / 2.0;
    const auto pose = sg::get_oriented_pose(v);
    // Ry(90°) · Rx(90°) = [[0, 1, 0], [0, 0, -1], [-1, 0, 0]].
    const double expected[3][3] = {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pose(r, c), expected[r][c], 1e-12) << r << "," << c;
    EXPECT_EQ(pose(0, 3), 4.0);
    EXPECT_EQ(pose(1, 3), 5.0);
    EXPECT_EQ(pose(2, 3), 6.0);
}

TEST(editor_frame, snapshot_paths_gain_png_only_when_it_is_missing)
{
    EXPECT_EQ(sg::snapshot_request_path("/tmp/view"), "/tmp/view.png");
    EXPECT_EQ(sg::snapshot_request_path("/tmp/view.png"), "/tmp/view.png");
    EXPECT_EQ(sg::snapshot_request_path("/tmp/view.png.bak"), "/tmp/view.png.bak");
    EXPECT_FALSE(sg::snapshot_request_path("").has_value());
}

TEST(editor_frame, calibration_helpers_report_no_error_and_hand_out_the_keys_view_list)
{
    sg::view_control view;
    view.distance_ = 7.0;
    EXPECT_EQ(sg::calibration_error(view), -1.0);
    EXPECT_EQ(sg::calibration_error(sg::view_control{}), -1.0);
    sg::projector_animation_key key("k", 1);
    std::vector<sg::view_control>* views = sg::get_view_list(key);
    EXPECT_EQ(views, &key.view_controls_);
    views->emplace_back();
    EXPECT_EQ(key.view_controls_.size(), views->size());
}

TEST(editor_frame, the_viewer_follows_an_outputs_aspect_keeping_its_height)
{
    const struct {
        int width, height;
        double aspect;
        std::pair<int, int> want;
    } rows[] = {
        {400, 300, 16.0 / 9.0, {533, 300}}, {400, 300, 0.5, {150, 300}},   {400, 10, 2.0, {32, 16}},
        {400, 300, 0.001, {16, 300}},       {400, 300, 0.0, {400, 300}},   {400, 300, -1.0, {400, 300}},
        {400, 300, std::nan(""), {400, 300}}, {400, 300, 1e300, {1 << 20, 300}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(sg::viewer_size_for_aspect(r.width, r.height, r.aspect), r.want) << r.aspect;
}

TEST(grid_pattern, cell_labels_name_the_column_in_letters_and_the_row_from_one)
{
    const struct {
        int column, row;
        const char* label;
    } rows[] = {{0, 0, "A1"}, {2, 3, "C4"}, {25, 0, "Z1"}, {26, 9, "AA10"}, {27, 0, "AB1"}, {701, 0, "ZZ1"},
                {702, 0, "AAA1"}};
    for (const auto& r : rows)
        EXPECT_EQ(sg::grid_cell_label(r.column, r.row), r.label) << r.column << ", " << r.row;
}

TEST(measure_tool, snaps_to_the_nearest_visible_point_and_ignores_hidden_and_measurements)
{
    sg::null_primitive near_one("a"), far_one("b"), hidden("c");
    sg::measurement_primitive m("m");
    near_one.set_translation_abs(vec3{1.0, 0.1, 0.0}, false);
    far_one.set_translation_abs(vec3{3.0, 1.0, 0.0}, false);
    hidden.set_translation_abs(vec3{2.0, 0.0, 0.0}, false);
    hidden.set_opacity(0.0, false);
    m.positions_[0] = at(0.5, 0.0, 0.0);
    std::vector<sg::primitive*> list{&far_one, &hidden, &m, &near_one};

    sg::measure_tool tool;
    sg::primitive* hit = nullptr;
    vec3 point{9.0, 9.0, 9.0};
    // A ray along x at y = 0: the hidden primitive at (2, 0, 0) lies on it.
    tool.pick_nearest_point(vec3{0.0, 0.0, 0.0}, vec3{5.0, 0.0, 0.0}, list, hit, point);
    EXPECT_EQ(hit, &near_one);
    EXPECT_NEAR(point[0], 1.0, 1e-12);
    EXPECT_NEAR(point[1], 0.1, 1e-12);

    // Nothing visible: the point stays as passed.
    hit = nullptr;
    point = vec3{9.0, 9.0, 9.0};
    std::vector<sg::primitive*> only_hidden{&hidden, &m};
    EXPECT_EQ(tool.pick_nearest_point(vec3{0.0, 0.0, 0.0}, vec3{1.0, 0.0, 0.0}, only_hidden, hit, point), 0);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(point[0], 9.0);
}

TEST(measure_tool, place_sets_the_start_after_a_press_then_the_final_point)
{
    sg::measure_tool tool;
    sg::measurement_primitive m("m");
    tool.press_ = true;
    tool.place_point(at(1, 0, 0, 7), &m);
    EXPECT_FALSE(tool.press_);
    EXPECT_EQ(m.positions_[0].linked_id, 7);
    tool.place_point(at(2, 0, 0), &m);
    tool.place_point(at(3, 0, 0), &m);
    EXPECT_EQ(m.positions_[0].position[0], 1.0);
    EXPECT_EQ(m.positions_[1].position[0], 3.0);
    tool.place_point(at(4, 0, 0), nullptr); // no measurement: nothing happens
}

TEST(measure_tool, drag_moves_the_pressed_end_or_breaks_the_line)
{
    struct drag_case {
        const char* name;
        vec3 press_at;
        bool broken_before;
        double start_x, final_x;
        bool broken_after, editing_angle;
    };
    // Start at x = 0, final at x = 4; the record dragged to is x = 9 (y = 5).
    const drag_case cases[] = {
        {"0.3 from the start: the old final becomes the start", vec3{0.3, 0.0, 0.0}, false, 4.0, 9.0, false, false},
        {"near the final point", vec3{3.8, 0.0, 0.0}, false, 0.0, 9.0, false, false},
        {"mid-line gains the angle point", vec3{2.0, 0.0, 0.0}, false, 0.0, 4.0, true, true},
        {"a broken line picked at its end", vec3{4.0, 0.2, 0.0}, true, 0.0, 9.0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sg::measurement_primitive m("m");
        m.positions_[0] = at(0, 0, 0);
        m.positions_[1] = at(4, 0, 0);
        m.line_broken_ = c.broken_before;
        std::vector<sg::primitive*> list{&m};
        sg::measure_tool tool;
        tool.press_ = true;
        // A ray straight down onto the pressed point.
        const vec3 origin{c.press_at[0], c.press_at[1], 10.0};
        tool.drag_point(origin, vec3{0.0, 0.0, -1.0}, at(9, 5, 0), list);
        EXPECT_FALSE(tool.press_);
        ASSERT_EQ(tool.current_measurement_, &m);
        EXPECT_EQ(m.positions_[0].position[0], c.start_x);
        EXPECT_EQ(m.positions_[1].position[0], c.final_x);
        EXPECT_EQ(m.line_broken_, c.broken_after);
        EXPECT_EQ(m.pick_state_, c.editing_angle);
        // Without a press the same point follows the cursor.
        tool.drag_point(origin, vec3{0.0, 0.0, -1.0}, at(7, 6, 0), list);
        const auto& moved = c.editing_angle ? m.positions_[2] : m.positions_[1];
        EXPECT_EQ(moved.position[0], 7.0);
    }
    // A press that misses every handle drops the current measurement.
    sg::measurement_primitive m("m");
    m.positions_[1] = at(4, 0, 0);
    std::vector<sg::primitive*> list{&m};
    sg::measure_tool tool;
    tool.press_ = true;
    tool.drag_point(vec3{2.0, 3.0, 10.0}, vec3{0.0, 0.0, -1.0}, at(9, 5, 0), list);
    EXPECT_EQ(tool.current_measurement_, nullptr);
    EXPECT_EQ(m.positions_[1].position[0], 4.0);
}

TEST(measure_tool, window_depth_of_a_point_in_the_camera_plane_is_half)
{
    // A perspective projection looking down -z with near 1 and far 3.
    kesa::math::matrix4 proj;
    proj(2, 2) = -2.0;
    proj(2, 3) = -3.0;
    proj(3, 2) = -1.0;
    proj(3, 3) = 0.0;
    const kesa::math::matrix4 mv;
    EXPECT_NEAR(sg::measure_window_depth(vec3{0, 0, -1}, mv, proj), 0.0, 1e-12);
    EXPECT_NEAR(sg::measure_window_depth(vec3{0, 0, -3}, mv, proj), 1.0, 1e-12);
    const double d = sg::measure_window_depth(vec3{1, 1, 0}, mv, proj); // w = 0
    EXPECT_EQ(d, 0.5);
}

TEST(beam_cone, rays_that_cannot_reach_the_base_are_skipped)
{
    const kesa::math::matrix4 identity;
    // Unprojected ring (cos, sin, -1); apex on its plane, axis along +x:
    // rays 5 and 15 are perpendicular to the axis.
    const auto ring = sg::beam_cone_base_points(vec3{0, 0, -1}, vec3{1, 0, -1}, true, 40.0, 1.0, 1.0, identity);
    ASSERT_EQ(ring.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ring[k].has_value(), k != 5 && k != 15);
        if (ring[k]) {
            EXPECT_TRUE(std::isfinite((*ring[k])[0]) && std::isfinite((*ring[k])[1]));
        }
    }
    // An ordinary cone: every base point lies in the plane the axis meets.
    const auto cone = sg::beam_cone_base_points(vec3{0, 0, 0}, vec3{0, 0, -1}, true, 90.0, 1.0, 1.0, identity);
    ASSERT_EQ(cone.size(), 20u);
    for (const auto& p : cone)
        ASSERT_TRUE(p.has_value());
    // Degenerate views draw nothing.
    EXPECT_TRUE(sg::beam_cone_base_points(vec3{0, 0, 0}, vec3{0, 0, -1}, true, 0.0, 1.0, 1.0, identity).empty());
    EXPECT_TRUE(sg::beam_cone_base_points(vec3{0, 0, 0}, vec3{0, 0, -1}, false, 40.0, 1.0, 1.0, identity).empty());
    EXPECT_NEAR(sg::beam_cone_alpha(1.0, 1.0, std::numbers::pi), 0.0, 1e-12);
    EXPECT_NEAR(sg::beam_cone_alpha(0.8, 0.5, 0.0), 0.4, 1e-12);
}

TEST(marker_overlay, a_marker_gets_its_frame_bar_and_id_beside_it)
{
    sg::marker_overlay_data data;
    data.markers.push_back({sg::vec2{0.5, 0.5}, 0.5f, 12, 0.01});
    const auto l = sg::layout_marker_overlay(data, 640, 480);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].outline_x, 325.0);
    EXPECT_EQ(l[0].outline_y, 225.0);
    EXPECT_EQ(l[0].bar_x, 326.0);
    EXPECT_EQ(l[0].bar_y, 226.0);
    EXPECT_EQ(l[0].bar_width, 18.0);
    EXPECT_EQ(l[0].text_x, 330.0);
    EXPECT_EQ(l[0].text_y, 254.0);
    EXPECT_EQ(l[0].radius, 0.0);
    // Origin at the top: y is not mirrored; OptiTrack markers get a circle.
    data.origin_at_top = true;
    data.optitrack = true;
    data.markers[0].position = sg::vec2{0.25, 0.25};
    const auto t = sg::layout_marker_overlay(data, 640, 480);
    EXPECT_EQ(t[0].y, 120.0);
    EXPECT_NEAR(t[0].radius, 6.4, 1e-12);
}

TEST(camera_input_view, zoom_and_magnifier_placement)
{
    const auto zoomed = sg::place_input_view(1, 0.5);
    EXPECT_EQ(zoomed.offset, 0.25);
    EXPECT_EQ(zoomed.size, 0.5);
    const auto plain = sg::place_input_view(0, 0.5);
    EXPECT_EQ(plain.offset, 0.0);
    EXPECT_EQ(plain.size, 1.0);
    // A point outside the picture shows no magnifier on a camera; a moving
    // light always magnifies the middle.
    EXPECT_FALSE(sg::magnifier_centre(false, true, sg::vec2{1.2, 0.5}, plain).has_value());
    const auto light = sg::magnifier_centre(true, true, sg::vec2{1.2, 0.5}, plain);
    ASSERT_TRUE(light.has_value());
    EXPECT_EQ(*light, (sg::vec2{0.5, 0.5}));
    EXPECT_FALSE(sg::magnifier_centre(true, false, sg::vec2{0.5, 0.5}, plain).has_value());
    const auto inside = sg::magnifier_centre(false, true, sg::vec2{0.2, 0.3}, zoomed);
    ASSERT_TRUE(inside.has_value());
    EXPECT_NEAR((*inside)[0], 0.45, 1e-12);
    EXPECT_NEAR((*inside)[1], 0.45, 1e-12);
}
