// The view logic of the show's editors without a screen: time line ranges,
// the follow rule, the layout's geometry and its degenerate sizes, clip
// boxes, clip selection by range; preview window transforms, their inverse,
// Snap to UV and overlay texts; keyframe editor fits, curve application and
// tangent clamps.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "kesa/show/editor_helpers.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/keyframe.h"
#include "kesa/show/keyframe_view.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/parameter_eval.h"
#include "kesa/show/preview_window_view.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_follow.h"
#include "kesa/show/timeline_view.h"
#include "edit_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

using test::show_model_test;

using test::frames;

TEST(timeline_view, ranges_follow_and_boxes)
{
    kesa::test::log_capture log;
    struct range_case {
        double min, max;
        view_range expected;
        bool asserts;
    };
    const range_case ranges[] = {
        {-0.2, 0.3, {0.0, 0.5}, false}, {0.8, 1.3, {0.5, 1.0}, false}, {-1.0, 3.0, {0.0, 1.0}, false},
        {0.6, 0.4, {0.6, 0.4}, true},   {0.2, 0.2, {0.2, 0.2}, true},  {0.1, 0.7, {0.1, 0.7}, false},
    };
    time_line line;
    for (const auto& r : ranges) {
        log.clear();
        line.set_view_range(r.min, r.max);
        EXPECT_EQ((view_range{line.time_pos_min, line.time_pos_max}), r.expected) << r.min << " " << r.max;
        EXPECT_EQ(log.containing("time_pos_max_ > time_pos_min_").size(), r.asserts ? 1u : 0u);
    }
    EXPECT_EQ(log.containing("time_pos_max_ > time_pos_min_").size(), 0u);

    struct follow_case {
        double c;
        view_range bar;
        double speed;
        bool chasing;
        std::int32_t mode;
        std::optional<view_range> expected;
    };
    const follow_case follows[] = {
        {0.37, {0.2, 0.4}, 1.0, false, 0, view_range{0.33, 0.53}},  // forward past 80 %
        {0.37, {0.2, 0.4}, 1.0, false, 1, std::nullopt},             // "Comfort Check"
        {0.30, {0.2, 0.4}, 1.0, false, 0, std::nullopt},             // well inside
        {0.50, {0.2, 0.4}, 0.0, false, 0, std::nullopt},             // stopped
        {0.50, {0.2, 0.4}, 0.0, true, 2, view_range{0.46, 0.66}},    // past it, chasing time code
        {0.10, {0.2, 0.4}, -1.0, false, 0, view_range{0.0, 0.2}},    // backwards, stops at 0
        {0.98, {0.7, 0.9}, 1.0, false, 0, view_range{0.8, 1.0}},     // stops at 1
        {0.30, {0.4, 0.4}, 1.0, false, 0, std::nullopt},             // empty bar
    };
    for (const auto& f : follows) {
        const auto got = follow_play_head(f.c, f.bar, f.speed, f.chasing, false, f.mode);
        ASSERT_EQ(got.has_value(), f.expected.has_value()) << f.c;
        if (got) {
            EXPECT_NEAR(got->min, f.expected->min, 1e-12) << f.c;
            EXPECT_NEAR(got->max, f.expected->max, 1e-12) << f.c;
        }
    }
    EXPECT_FALSE(follow_play_head(0.5, {0.2, 0.4}, 1.0, false, true, 0)) << "the user drags the bar";
    EXPECT_FALSE(playhead_fraction(frames(10), timing::time()));
    EXPECT_DOUBLE_EQ(*playhead_fraction(frames(25), frames(100)), 0.25);

    struct box_case {
        std::int64_t in, out, limit, row;
        double width;
        bool placed;
        std::int64_t stored_out;
        double x, w;
    };
    const box_case boxes[] = {
        {100, 300, 1000, 1000, 2000.0, true, 300, 200.0, 400.0},
        {100, 300, 250, 1000, 2000.0, true, 300, 200.0, 300.0},   // the next clip starts at 250
        {900, 100, -1, 1000, 2000.0, true, 200, 1800.0, 0.0},      // wrapped out 200, still before in: empty
        {50, 50, -1, 1000, 2000.0, true, 50, 100.0, 1900.0},       // in = out spans to the row's end
        {10, 20, -1, 0, 2000.0, false, 20, 0.0, 0.0},              // a row without frames
    };
    for (const auto& b : boxes) {
        const item_geometry g = item_range(b.in, b.out, b.limit, b.row, b.width);
        EXPECT_EQ(g.placed, b.placed) << b.in;
        EXPECT_EQ(g.out, b.stored_out) << b.in;
        EXPECT_DOUBLE_EQ(g.x, b.x) << b.in;
        EXPECT_DOUBLE_EQ(g.width, b.w) << b.in;
    }

    EXPECT_EQ(playhead_colors(true, true).cursor, (rgba{0.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(playhead_colors(false, true).line, (rgba{0.44, 0.87, 0.39, 1.0}));
    EXPECT_EQ(playhead_colors(false, false).cursor, (rgba{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(current_time_colour(0, true), (rgba{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(current_time_colour(2, true), (rgba{0.44, 0.87, 0.39, 1.0}));
    EXPECT_EQ(frame_numbering_label(true), "FS");
    EXPECT_EQ(frame_numbering_label(false), "F0");
}

TEST(timeline_view, layout_geometry_and_degenerate_sizes)
{
    kesa::test::log_capture log;
    timeline_layout_input in{1000.0, 600.0, 4.0, 200.0, 40.0, 150.0, {0.25, 0.75}};
    timeline_layout l = layout_timeline(in);
    ASSERT_TRUE(l.valid);
    EXPECT_DOUBLE_EQ(l.axis_width, 1000.0 - 8.0 - 200.0 - 16.0);
    EXPECT_EQ(l.extrapolated_width, 1552);
    EXPECT_DOUBLE_EQ(l.ruler_offset, -0.25 * 1552);
    EXPECT_DOUBLE_EQ(l.layer_area_height, 600.0 - 8.0 - 40.0 - 150.0 - 30.0);
    EXPECT_DOUBLE_EQ(l.rows_height, l.layer_area_height - 4.0);
    EXPECT_DOUBLE_EQ(l.strip_x, 204.0);
    EXPECT_TRUE(log.containing("extrapolate_width >0").empty());

    struct bad_case {
        double panel_width;
        view_range view;
    };
    for (const auto& b : {bad_case{200.0, {0.0, 1.0}}, bad_case{1000.0, {0.4, 0.4}}, bad_case{1000.0, {0.6, 0.4}}}) {
        log.clear();
        in.panel_width = b.panel_width;
        in.view = b.view;
        l = layout_timeline(in);
        EXPECT_FALSE(l.valid);
        EXPECT_EQ(l.extrapolated_width, 0);
        EXPECT_TRUE(std::isfinite(l.ruler_offset));
        EXPECT_EQ(log.containing("extrapolate_width >0").size(), 1u);
    }
    // The tray leaves at least 120 px of panel.
    in = {1000.0, 200.0, 4.0, 200.0, 40.0, 150.0, {0.0, 1.0}};
    EXPECT_DOUBLE_EQ(layout_timeline(in).tray_height, 80.0);
}

TEST_F(show_model_test, select_clips_in_range_selects_exactly_the_starts_inside)
{
    show_interface show;
    sequence& seq = *show.get_show_data().sequence_interface_.current_sequence();
    layer* l = seq.sub_sequences_[0]->add_layer(-1, false);
    std::vector<std::shared_ptr<layer_container>> clips;
    for (double start : {5.0, 10.0, 15.0, 19.999999, 20.0}) {
        auto c = std::make_shared<layer_container>();
        c->ti = timing::time(start * 1e6);
        c->du = timing::time(30e6);
        c->selected_ = true;
        l->add_container(c);
        clips.push_back(c);
    }
    select_clips_in_range(seq, timing::time(10e6), timing::time(20e6));
    const bool expected[] = {false, true, true, true, false};
    for (std::size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ(clips[i]->selected_, expected[i]) << i;
    EXPECT_FALSE(seq.sub_sequences_[0]->layers_[0]->containers_[0]->selected_) << "the input feed stays out";
}

TEST_F(show_model_test, regions_follow_the_play_head_and_the_end_pauses_or_loops)
{
    show_interface show;
    sequence& seq = *show.get_show_data().sequence_interface_.current_sequence();
    sub_sequence& root = *seq.find_sub_sequence(-1);
    time_region first, second;
    first.id = 1;
    first.start = frames(0);
    first.duration = frames(100);
    first.is_looping = true;
    first.num_loops = 3;
    second.id = 2;
    second.start = frames(100);
    second.duration = frames(100);
    root.regions_ = {first, second};

    struct region_case {
        std::int32_t current_before;
        std::int64_t frame;
        std::int32_t current_after;
    };
    for (const auto& r : {region_case{-1, 100, 2}, region_case{1, 100, 1}, region_case{1, 250, 1},
                          region_case{2, 50, 1}}) {
        root.current_region_id_ = r.current_before;
        update_current_region(root, frames(r.frame));
        EXPECT_EQ(root.current_region_id_, r.current_after) << r.current_before << " " << r.frame;
    }
    // Leaving a looping region resets its counter: num_loops, or -1 below 1.
    root.current_region_id_ = 1;
    root.regions_[0].loop_counter = 0;
    update_current_region(root, frames(150));
    EXPECT_EQ(root.regions_[0].loop_counter, 3);
    EXPECT_EQ(root.current_region_id_, 2);
    root.current_region_id_ = 1;
    root.regions_[0].num_loops = 0;
    update_current_region(root, frames(150));
    EXPECT_EQ(root.regions_[0].loop_counter, -1);

    // The play head moving there through the show does the same; at the end the show pauses or loops.
    std::vector<std::pair<std::int32_t, std::string>> posted;
    show.follow_state().post_control_event = [&](std::int32_t id, const std::string& text) {
        posted.emplace_back(id - show.event_base_id_, text);
    };
    root.current_region_id_ = -1;
    show.set_current_time(frames(120), 0, true);
    EXPECT_EQ(root.current_region_id_, 2);
    EXPECT_EQ(show.get_show_controller().time_line_.time_current, frames(120));
    EXPECT_TRUE(posted.empty());
    seq.duration = frames(200);
    show.set_current_time(frames(200), 0, true);
    seq.auto_loop = true;
    show.set_current_time(frames(210), 0, true);
    EXPECT_EQ(posted, (std::vector<std::pair<std::int32_t, std::string>>{{1016, "pause"}, {1013, "0"}}));
}

TEST(preview_window_view, transforms_inverse_and_degenerate_sizes)
{
    struct fit_case {
        std::array<double, 2> content, window;
        std::array<double, 2> scale;
    };
    for (const auto& f : {fit_case{{1920, 1080}, {400, 400}, {1.0, 0.5625}},
                          fit_case{{1080, 1920}, {400, 400}, {0.5625, 1.0}}}) {
        preview_window w;
        view_transform(w, f.content, f.window, false, false, std::nullopt);
        EXPECT_DOUBLE_EQ(w.fit_scale[0], f.scale[0]);
        EXPECT_DOUBLE_EQ(w.fit_scale[1], f.scale[1]);
    }

    // The inverse of the transform's image of content points gives them back.
    struct view_case {
        double zoom;
        std::array<double, 2> pan;
        bool clip;
        std::optional<fx_transform> fx;
    };
    fx_transform turned;
    turned.position = {0.1, -0.2};
    turned.anchor = {0.5, 0.5};
    turned.rotation_z = 30.0;
    for (const auto& v : {view_case{0.95, {0.0, 0.0}, false, std::nullopt}, view_case{2.0, {0.3, -0.1}, false, std::nullopt},
                          view_case{0.8, {0.1, 0.2}, true, std::nullopt}, view_case{1.2, {0.0, 0.1}, true, turned}}) {
        preview_window w;
        w.view_zoom = v.zoom;
        w.view_pan = v.pan;
        const gl_matrix m = view_transform(w, {1920, 1080}, {640, 480}, v.clip, false, v.fx);
        for (const std::array<double, 2> p : {std::array<double, 2>{0.0, 0.0}, {0.25, 0.75}, {1.0, 1.0}}) {
            const double x = m[0] * p[0] + m[4] * p[1] + m[12];
            const double y = m[1] * p[0] + m[5] * p[1] + m[13];
            const auto back = window_to_content(w, {x, y}, 640, 480, v.clip, v.fx);
            EXPECT_NEAR(back[0], p[0], 1e-9) << v.zoom;
            EXPECT_NEAR(back[1], p[1], 1e-9) << v.zoom;
        }
    }

    // Zero sizes or zoom: the identity, no NaN, the record untouched.
    const gl_matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& [content, window, zoom] :
         {std::tuple{std::array<double, 2>{0, 1080}, std::array<double, 2>{640, 480}, 0.95},
          std::tuple{std::array<double, 2>{1920, 1080}, std::array<double, 2>{640, 0}, 0.95},
          std::tuple{std::array<double, 2>{1920, 1080}, std::array<double, 2>{640, 480}, 0.0}}) {
        preview_window w;
        w.view_zoom = zoom;
        EXPECT_EQ(view_transform(w, content, window, true, false, std::nullopt), identity);
        EXPECT_EQ(w.fit_scale, (std::array<double, 2>{1.0, 1.0}));
        const auto p = window_to_content(w, {3.0, 4.0}, window[0], window[1], false, std::nullopt);
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    }

    const auto r = rotate_point_euler({1.0, 0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0, 90.0});
    EXPECT_NEAR(r[0], 0.0, 1e-12);
    EXPECT_NEAR(r[1], 1.0, 1e-12);
    const auto m2 = rotation_matrix_2d(std::acos(-1.0) / 2.0);
    EXPECT_NEAR(m2[0][1], -1.0, 1e-12);
    EXPECT_NEAR(m2[1][0], 1.0, 1e-12);
}

TEST_F(show_model_test, snap_to_uv_and_overlay_texts)
{
    layer_container clip;
    ASSERT_TRUE(snap_clip_to_uv(clip, {{0.25, 0.0}, {0.75, 1.0}, {0.5, 0.5}}));
    EXPECT_DOUBLE_EQ(clip.default_keyframe_value(0), 0.5);
    EXPECT_DOUBLE_EQ(clip.default_keyframe_value(1), 0.5);
    EXPECT_DOUBLE_EQ(clip.default_keyframe_value(2), 0.5);
    EXPECT_DOUBLE_EQ(clip.default_keyframe_value(3), 1.0);
    EXPECT_FALSE(snap_clip_to_uv(clip, {}));

    show_interface show;
    sequence& seq = *show.get_show_data().sequence_interface_.current_sequence();
    const std::int32_t root_id = seq.sub_sequences_[0]->sequence_id;
    overlay_record rec;
    rec.position = {0.25, 0.5};
    rec.size = {0.5, 0.25};
    rec.angle = 44.6;
    rec.sub_sequence_id = root_id;
    const auto screen = overlay_screen_size(show, root_id);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(make_pair_texts(rec, false, false, screen));
    ASSERT_TRUE(make_pair_texts(rec, true, true, screen));
    make_angle_text(rec);
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"X: 480 px", "Y: 540 px", "W: 50.00 %", "H: 25.00 %", "angle: 45 deg."}));
    EXPECT_FALSE(overlay_screen_size(show, 987654));
    overlay_record none;
    EXPECT_FALSE(make_pair_texts(none, false, false, std::nullopt));
    EXPECT_TRUE(none.lines.empty());

    // The box: lines of 12 px, widest 90; kept 10 px inside the window.
    rec.window_size = {400, 300};
    struct box_case {
        std::array<double, 2> anchor, alignment;
        std::array<double, 2> left_top;
    };
    const double h = 5 * 14.0 + 2.0;
    for (const auto& b : {box_case{{200, 100}, {0, 0}, {200, 100}}, box_case{{50, 100}, {-1, 0}, {10, 100}},
                          box_case{{200, 280}, {0, 0}, {200, 300 - h - 10}}, box_case{{390, 100}, {0, -1}, {290, 100 - h}}}) {
        rec.anchor = b.anchor;
        rec.alignment = b.alignment;
        const auto box = overlay_box(rec, 12.0, 90.0);
        EXPECT_DOUBLE_EQ(box[0], b.left_top[0]);
        EXPECT_DOUBLE_EQ(box[1], b.left_top[1]);
        EXPECT_DOUBLE_EQ(box[2], 100.0);
        EXPECT_DOUBLE_EQ(box[3], h);
    }
}

TEST(preview_window_view, motion_path_through_the_position_keys)
{
    layer_container clip;
    clip.ti = frames(100);
    clip.du = frames(300);
    const std::array<double, 2> anchor{0.5, 0.25};
    EXPECT_TRUE(build_motion_path(clip, anchor).empty());
    clip.set_keyframes_enabled(0, true);
    clip.add_keyframe(clip.ti + frames(10), 0)->set_value(0.2);
    EXPECT_TRUE(build_motion_path(clip, anchor).empty()) << "keys on x only";
    clip.set_keyframes_enabled(1, true);
    clip.add_keyframe(clip.ti + frames(30), 0)->set_value(0.6);
    clip.add_keyframe(clip.ti + frames(20), 1)->set_value(0.1);
    container_keyframe* y30 = clip.add_keyframe(clip.ti + frames(30), 1);
    y30->set_value(0.9);
    y30->set_interpolation(interpolation_type::smooth);

    const auto path = build_motion_path(clip, anchor);
    ASSERT_EQ(path.size(), 3u);
    // Frame 10: x's key, y read from its curve; frame 20: y's key; frame 30: both keys.
    EXPECT_DOUBLE_EQ(path[0].position[0], 0.2 + 0.5);
    EXPECT_DOUBLE_EQ(path[0].position[1], sample_parameter(clip, 1, clip.ti + frames(10)).value + 0.25);
    EXPECT_DOUBLE_EQ(path[0].in_handle[1], path[0].position[1]);
    EXPECT_DOUBLE_EQ(path[1].position[1], 0.1 + 0.25);
    EXPECT_DOUBLE_EQ(path[1].position[0], sample_parameter(clip, 0, clip.ti + frames(20)).value + 0.5);
    EXPECT_DOUBLE_EQ(path[2].position[0], 0.6 + 0.5);
    EXPECT_DOUBLE_EQ(path[2].position[1], 0.9 + 0.25);
    EXPECT_TRUE(path[2].ease);
    EXPECT_EQ(path[2].key, clip.keyframes_.at(0)[1].get());
    EXPECT_DOUBLE_EQ(path[2].size[0], clip.default_keyframe_value(2));
}

TEST(keyframe_view, fits_curves_and_tangents)
{
    const curve_view v{1000.0, 200.0, 100.0, 10.0, 60.0, 0.0, 2.0};
    EXPECT_EQ(*fit_to_time_range(v), (view_rect{100.0 - 50.0, 200.0, 600.0 + 50.0, 0.0}));
    curve_view backwards = v;
    backwards.last = 5.0;
    EXPECT_EQ(*fit_to_time_range(backwards), (view_rect{100.0 - 90.0, 200.0, 1000.0 + 90.0, 0.0}));
    EXPECT_EQ(*fit_to_selected_keys(v, {}), (view_rect{998.0, 199.5, 2.0, 0.5}));
    EXPECT_EQ(*fit_to_selected_keys(v, {{20.0, 1.0, true}, {40.0, 0.0, false}}),
              (view_rect{300.0 - 2.0, 100.0 - 0.5, 300.0 + 2.0, 100.0 + 0.5}));
    EXPECT_EQ(*fit_to_selected_keys(v, {{0.0, 0.0, true}, {50.0, 2.0, true}}),
              (view_rect{100.0 - 50.0, 0.0 - 20.0, 600.0 + 50.0, 200.0 + 20.0}));
    // A view of no duration or no value range has nothing to fit.
    for (curve_view bad : {curve_view{1000, 200, 0, 0, 10, 0, 1}, curve_view{1000, 200, 100, 0, 10, 1, 1},
                           curve_view{0, 200, 100, 0, 10, 0, 1}}) {
        EXPECT_FALSE(fit_to_selected_keys(bad, {{1.0, 0.5, true}}));
    }
    EXPECT_FALSE(fit_to_time_range(curve_view{1000, 200, 0, 0, 10, 0, 1}));
    EXPECT_FALSE(keyframe_cursor(frames(3), timing::time()));
    EXPECT_DOUBLE_EQ(*keyframe_cursor(frames(30), frames(120)), 0.25);

    struct tangent_case {
        std::array<double, 2> in, out, in_after, out_after;
        bool changed;
    };
    for (const auto& t : {tangent_case{{2, 0.5}, {0.5, -1}, {-1, 0.5}, {1, -1}, true},
                          tangent_case{{-0.5, 0}, {3, 0}, {-1, 0}, {3, 0}, true},
                          tangent_case{{-3, 0}, {4, 0}, {-3, 0}, {4, 0}, false}}) {
        container_keyframe k;
        k.ease_in = t.in;
        k.ease_out = t.out;
        clamp_tangents(k);
        EXPECT_EQ(k.ease_in, t.in_after);
        EXPECT_EQ(k.ease_out, t.out_after);
        EXPECT_EQ(k.changed_, t.changed);
    }
    container_keyframe k;
    k.time = timing::time(1000.0);
    EXPECT_FALSE(set_key_time(k, timing::time(1000.4)));
    EXPECT_FALSE(k.changed_);
    EXPECT_TRUE(set_key_time(k, timing::time(1001.0)));
    set_in_tangent(k, std::nan(""), 0.0);
    k.changed_ = false;
    set_in_tangent(k, std::nan(""), 0.0);
    EXPECT_TRUE(k.changed_) << "a NaN always differs";
}

TEST(keyframe_view, a_computed_curve_replaces_the_keys)
{
    layer_container clip;
    clip.ti = frames(0);
    clip.du = frames(300);
    for (std::int64_t f : {10, 20, 30, 40, 50})
        ASSERT_NE(clip.add_keyframe(frames(f), 0), nullptr);
    clip.keyframes_.at(0)[2]->selected_ = true;
    clip.add_keyframe(frames(70), 1)->selected_ = true;
    clip.adi[0] = {3, true};
    const std::vector<curve_point> curve{{0.0, 0.5, {-2.0, 0.5}, {3.0, 0.7}, 2},
                                         {100.0, 0.9, {98.0, 0.9}, {102.0, 0.9}, 1},
                                         {200.0, 0.1, {190.0, 0.0}, {210.0, 0.2}, 1}};
    apply_keyframe_curve(clip, 0, curve);
    const auto& keys = clip.keyframes_.at(0);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->frame(), 100);
    EXPECT_EQ(keys[1]->frame(), 200);
    EXPECT_DOUBLE_EQ(keys[1]->value, 0.1);
    EXPECT_EQ(keys[1]->ease_in, (std::array<double, 2>{-10.0, -0.1}));
    const container_keyframe& dkf = clip.find_parameter_entry(0)->default_keyframe;
    EXPECT_DOUBLE_EQ(dkf.value, 0.5);
    EXPECT_EQ(dkf.interpolation, 2);
    EXPECT_EQ(dkf.ease_out, (std::array<double, 2>{3.0, 0.7 - 0.5}));
    EXPECT_TRUE(clip.selected_keyframes().empty());
    EXPECT_EQ(clip.keyframes_.at(1).size(), 1u) << "other parameters keep their keys";
    EXPECT_FALSE(clip.adi.count(0));

    // Sorting after a key moved.
    keys[0]->time = frames(250);
    sort_keys(clip, 0);
    EXPECT_EQ(clip.keyframes_.at(0)[0]->frame(), 200);
}

TEST_F(show_model_test, clip_and_screen_helpers)
{
    kesa::test::log_capture log;
    layer_container clip;
    set_parameter_changed(clip, 19, false);
    const double now = clip.default_keyframe_value(0);
    EXPECT_TRUE(set_default_keyframe_value(clip, 0, now));
    EXPECT_FALSE(clip.find_parameter_entry(0)->default_keyframe.changed_) << "the same value marks nothing";
    EXPECT_TRUE(set_default_keyframe_value(clip, 0, now + 1.0));
    EXPECT_TRUE(clip.find_parameter_entry(0)->default_keyframe.changed_);
    EXPECT_FALSE(set_default_keyframe_value(clip, 12345, 1.0));
    EXPECT_EQ(log.containing("dkf != 0").size(), 1u);

    clip.state_.offset_start.from_frame(50);
    clip.state_.offset_end.from_frame(100);
    set_out_frame(clip, 40);
    EXPECT_EQ(clip.state_.offset_end.to_frame(), 51);
    set_in_frame(clip, 80);
    EXPECT_EQ(clip.state_.offset_start.to_frame(), 50);
    set_in_frame(clip, 20);
    EXPECT_EQ(clip.state_.offset_start.to_frame(), 20);

    struct marker_case {
        const char* text;
        std::int32_t id, sub;
    };
    for (const auto& m : {marker_case{"12.3", 12, 3}, marker_case{"7", 7, 0}, marker_case{"5.", 5, 0},
                          marker_case{"x", 0, 0}}) {
        marker_state ms;
        set_marker_from_text(ms, m.text);
        EXPECT_EQ(ms.id, m.id) << m.text;
        EXPECT_EQ(ms.sub_id, m.sub) << m.text;
    }

    set_animation_info(clip, 2, {4, true});
    set_animation_info(clip, 2, {5, false});
    EXPECT_EQ(clip.adi.at(2), (std::pair<std::int32_t, bool>{5, false}));
    ASSERT_NE(clip.add_keyframe(clip.ti + frames(10), 2), nullptr);
    remove_parameter(clip, 2);
    EXPECT_EQ(clip.find_parameter_entry(2), nullptr);
    EXPECT_TRUE(clip.keyframes_[2].empty());

    show_interface show;
    sequence& seq = *show.get_show_data().sequence_interface_.current_sequence();
    seq.root_aspect_ratio_locked = true;
    seq.resolutions_[-1] = {1920.0, 1080.0};
    set_screen_width(seq, -1, 960.0);
    EXPECT_EQ(seq.resolutions_.at(-1), (std::pair<double, double>{960.0, 540.0}));
    set_screen_height(seq, -1, 1080.0);
    EXPECT_EQ(seq.resolutions_.at(-1), (std::pair<double, double>{1920.0, 1080.0}));
    seq.root_aspect_ratio_locked = false;
    set_screen_width(seq, -1, 1000.0);
    EXPECT_EQ(seq.resolutions_.at(-1), (std::pair<double, double>{1000.0, 1080.0}));

    sub_sequence& root = *seq.sub_sequences_[0];
    set_post_processing(root, true);
    EXPECT_TRUE(root.layers_[0]->containers_[0]->state_.mlp);
    set_sub_sequence_name(root, "Main");
    EXPECT_EQ(root.layers_[0]->name, "Main");
    show.update_flags = 0;
    set_refresh_bit(show, 5);
    set_refresh_bit(show, 32);
    EXPECT_EQ(show.update_flags, 1u << 5);
    EXPECT_EQ(log.containing("invalid bit index").size(), 1u);
}

} // namespace
} // namespace kesa::show
