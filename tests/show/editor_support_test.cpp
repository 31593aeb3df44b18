// The editors' support routines as tables of their cases: drag clamping,
// view snapping, category hashes, packed time codes, tone-curve keys, clip
// mapping keys and the preview windows' helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "kesa/color/color_curve_segments.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/show_widgets.h"
#include "kesa/gl/ui/kglui/timeline_widget.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/media/media_system.h"
#include "kesa/show/media_binding.h"
#include "kesa/show/panel_builders.h"
#include "kesa/show/render_pass.h"
#include "kesa/show/screen_media_patterns.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/mapping_path.h"
#include "kesa/show/show_helpers.h"
#include "kesa/threading/action_queue.h"
#include "edit_fixture.h"

namespace kesa::show {
namespace {

TEST(editor_support, clamp_drag_delta)
{
    struct drag_case {
        std::int32_t edge;
        std::int64_t s, e;
        double offset;
        bool changed;
        double result;
    };
    const std::vector<drag_case> cases{
        {2, 10, 20, -15, true, -10}, {2, 10, 20, 85, true, 80},  {2, 10, 20, 5, false, 5},
        {2, 50, 50, 60, true, 50},   {1, 10, 20, 12, true, 10},  {1, 10, 20, 95, true, 10},
        {1, 10, 20, -15, true, -10}, {1, 50, 50, 60, true, 50},  {0, 10, 20, -12, true, -10},
        {0, 10, 20, 85, true, 80},   {0, 50, 50, -60, true, -50}, {0, 10, 20, 3, false, 3},
        {7, 10, 20, -99, false, -99}};
    for (const auto& c : cases) {
        kglui::timeline_widget w;
        w.length = 100;
        w.selected_items = {{c.s, c.e}};
        double d = c.offset;
        EXPECT_EQ(w.clamp_drag_delta(c.edge, d), c.changed) << c.edge << " " << c.s << " " << c.offset;
        EXPECT_EQ(d, c.result) << c.edge << " " << c.s << " " << c.offset;
    }
    // Each box sees the offset as the boxes before left it.
    kglui::timeline_widget w;
    w.length = 100;
    w.selected_items = {{10, 20}, {5, 8}};
    double d = -30;
    EXPECT_TRUE(w.clamp_drag_delta(2, d));
    EXPECT_EQ(d, -5);
}

TEST(editor_support, snap_view_to_border)
{
    struct snap_case {
        double x;
        bool first, second;
        bool snapped;
        std::array<double, 2> a, b;
    };
    // a = (0.5, 0.5), b = (1, 1), k = (2, 3); axis 0.
    const std::vector<snap_case> cases{
        {0.005, false, false, true, {0.5, 0.5}, {1.02, 1.0}},
        {0.02, false, false, false, {0.5, 0.5}, {1.0, 1.0}},
        {0.995, false, false, true, {0.5, 0.5}, {1.02, 1.0}},
        {0.005, true, false, true, {0.5, 0.5}, {1.02, 1.03}},
        {0.005, false, true, true, {0.4975, 0.5}, {1.01, 1.0}},
        {0.995, false, true, true, {0.5025, 0.5}, {1.01, 1.0}},
    };
    for (const auto& c : cases) {
        snap_view v;
        v.a = {0.5, 0.5};
        v.b = {1.0, 1.0};
        v.k = {2.0, 3.0};
        v.first_flag = c.first;
        v.second_flag = c.second;
        EXPECT_EQ(snap_view_to_border(v, c.x, 0), c.snapped) << c.x;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(v.a[i], c.a[i], 1e-12) << c.x;
            EXPECT_NEAR(v.b[i], c.b[i], 1e-12) << c.x;
        }
    }
}

TEST(editor_support, categories_time_codes_and_strip_ids)
{
    control_type_collection types;
    EXPECT_EQ(types.add_category(""), 0);
    const std::int32_t timeline = types.add_category("Timeline");
    EXPECT_EQ(types.add_category("Timeline"), timeline);
    EXPECT_EQ(types.names.size(), 2u);
    // The hash by hand for "a" (97): h = 97 * 1025 = 99425; h ^= h >> 6 ...
    std::uint32_t h = 97u * 1025u;
    h ^= h >> 6;
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    EXPECT_EQ(control_type_collection::category_id("a"), static_cast<std::int32_t>(h));
    // Bytes at or above 0x80 count as negative.
    std::uint32_t g = static_cast<std::uint32_t>(-0x17) * 1025u; // 0xe9
    g ^= g >> 6;
    g *= 9u;
    g ^= g >> 11;
    g *= 32769u;
    EXPECT_EQ(control_type_collection::category_id("\xe9"), static_cast<std::int32_t>(g));

    kglui::timeline_widget strip;
    add_timeline_id(&strip, -1);
    add_timeline_id(&strip, 10152010);
    add_timeline_id(nullptr, 5);
    EXPECT_EQ(strip.ids, std::vector<std::int32_t>{10152010});
}

TEST(editor_support, tone_curve_keys)
{
    using color_curves::build_segments;
    const auto keys = build_segments({{0.0, 0.0}, {0.5, 0.8}, {1.0, 1.0}});
    ASSERT_EQ(keys.size(), 3u);
    const double third = 0.3333333432674408;
    // Middle key: slopes 1.6 and 0.4 weighted by the other interval: 1.0.
    EXPECT_NEAR(keys[1].in_handle[1], 0.8 - 1.0 * 0.5 * third, 1e-12);
    EXPECT_NEAR(keys[1].out_handle[1], 0.8 + 1.0 * 0.5 * third, 1e-12);
    // End keys aim at the middle key's handles.
    const auto& h = keys[1].in_handle;
    const double g = h[0] * third;
    EXPECT_NEAR(keys[0].out_handle[0], g, 1e-12);
    EXPECT_NEAR(keys[0].out_handle[1], g * h[1] / h[0], 1e-12);
    const auto& o = keys[1].out_handle;
    const double t = (1.0 - o[0]) * third;
    EXPECT_NEAR(keys[2].in_handle[1], 1.0 - t * (1.0 - o[1]) / (1.0 - o[0]), 1e-12);
    EXPECT_EQ(keys[0].in_handle, keys[0].position);
    EXPECT_EQ(keys[2].out_handle, keys[2].position);
    EXPECT_EQ(keys[1].modes[2], -1);

    // Points sharing an x (possible in a file) give finite handles.
    for (const auto& points : std::vector<std::vector<color_curves::point>>{
             {{0.0, 0.0}, {0.0, 1.0}}, {{0.0, 0.0}, {0.0, 0.5}, {0.0, 1.0}}, {{0.2, 0.0}, {0.2, 0.7}, {1.0, 1.0}}}) {
        for (const auto& k : build_segments(points))
            for (double v : {k.in_handle[0], k.in_handle[1], k.out_handle[0], k.out_handle[1]})
                EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(build_segments({{0.3, 0.4}})[0].out_handle, (color_curves::point{0.0, 0.0}));

    // Shared x values read from a file leave the lookup picture finite.
    curve_points shared;
    shared.ctrl_pts[0] = {{0.0, 0.0}, {0.5, 0.2}, {0.5, 0.9}, {1.0, 1.0}};
    shared.ctrl_pts[3] = {{0.3, 0.0}, {0.3, 1.0}};
    shared.update();
    for (int i = 0; i < curve_points::table_size; ++i)
        for (int c = 0; c < curve_points::curve_count; ++c)
            EXPECT_TRUE(std::isfinite(shared.table().at(i, 0, c))) << i << " " << c;

    // The identity flag: all four channels (0, 0), (1, 1); a one-point channel resets.
    curve_points curves;
    EXPECT_TRUE(curves.is_identity());
    curves.ctrl_pts[2] = {{0.5, 0.5}};
    curves.update();
    EXPECT_TRUE(curves.is_identity());
    curves.ctrl_pts[1][1] = {1.0, 0.999};
    curves.update();
    EXPECT_FALSE(curves.is_identity());
}

class mapping_keys_test : public test::edit_test {
protected:
    mapping::mapping_manager& mm = mapping::mapping_manager::instance();
    mapping_keys_test() { mm.clear(); }
    ~mapping_keys_test() override { mm.clear(); }

    static mapping_data binding(const std::string& text, bool dynamic, std::int32_t id = -1)
    {
        mapping_data m;
        m.id = id;
        m.external_device_type = "midi";
        m.local_event.string_id = text;
        m.dynamic = dynamic;
        return m;
    }
};

TEST_F(mapping_keys_test, clips_12_and_123)
{
    mm.add_mapping(binding("</sid> 3 </ssid> 5 </cid> 12 ", true));
    mm.add_mapping(binding("</sid> 3 </ssid> 5 </cid> 123 ", true));

    mm.acknowledge_change();
    set_container_mappings_state(-1, 0);
    EXPECT_FALSE(mm.mappings_changed());
    set_container_mappings_state(12, 0);
    EXPECT_TRUE(mm.mappings_changed());
    EXPECT_FALSE(mm.mappings()[0].active);
    EXPECT_TRUE(mm.mappings()[1].active);

    // Copying a layer's mappings: clip 12's only, keys without the sub-sequence.
    test::build_rows(root, {{{12, 0, 10}}, {{40, 0, 10}}, {{41, 0, 10}, {42, 20, 10}}});
    copy_layer_container_mappings(*root.layers_[1], *root.layers_[2], -1, -1);
    auto list = mm.mappings();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].local_event.string_id, "</sid> 3 </ssid> 5 </cid> 40 ");
    EXPECT_FALSE(list[2].active); // a dynamic copy starts off
    copy_layer_container_mappings(*root.layers_[1], *root.layers_[3], -1, -1); // clip counts differ
    EXPECT_EQ(mm.mappings().size(), 3u);
    // With sub-sequence ids the key holds both fragments.
    copy_layer_container_mappings(*root.layers_[1], *root.layers_[2], 5, 9);
    list = mm.mappings();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].local_event.string_id, "</sid> 3 </ssid> 9 </cid> 40 ");
}

TEST_F(mapping_keys_test, presets_take_part_and_copies_get_unused_ids)
{
    mm.add_mapping(binding("</cid> 7 </p> 1", true, 4));
    mapping_preset::mapping_map held;
    held["midi"].push_back(binding("</cid> 7 </p> 2", true, 9));
    mm.add_preset(mapping_preset("a", 1, held));
    mm.add_preset(mapping_preset("b", 2, held));
    mm.set_current_preset_id(2);

    // Only the current preset's dynamic bindings follow the switch.
    mm.set_dynamic_mappings_state(mapping_path(-1, -1, 7), 0);
    EXPECT_FALSE(mm.mappings()[0].active);
    EXPECT_TRUE(mm.presets()[0].mappings["midi"][0].active);
    EXPECT_FALSE(mm.presets()[1].mappings["midi"][0].active);

    // Every preset is copied into; each copy takes its own preset's next id.
    std::ostringstream xml;
    mm.write_mappings_xml(xml, mapping_path(-1, -1, 7), mapping_path(-1, -1, 8));
    EXPECT_EQ(mm.mappings()[1].id, 5);
    EXPECT_EQ(mm.mappings()[1].local_event.string_id, "</cid> 8 </p> 1");
    const auto presets = mm.presets();
    ASSERT_EQ(presets[0].mappings.at("midi").size(), 2u);
    EXPECT_EQ(presets[0].mappings.at("midi")[1].id, 10);
    EXPECT_EQ(presets[1].mappings.at("midi")[1].id, 10);
    EXPECT_NE(xml.str().find("\n</cid> 8 </p> 2\n"), std::string::npos);
    EXPECT_EQ(xml.str().find("</cid> 7"), std::string::npos) << "only the copies are written";

    // Removing an item's mappings cuts them from the global list and from
    // every preset, not only the global list; other items' stay.
    std::ostringstream removed;
    mm.write_item_mappings_xml(removed, mapping_path(-1, -1, 8), -1);
    EXPECT_NE(removed.str().find("\n</cid> 8 </p> 1\n"), std::string::npos);
    EXPECT_NE(removed.str().find("\n</cid> 8 </p> 2\n"), std::string::npos);
    EXPECT_EQ(mm.mappings().size(), 1u);
    for (const mapping_preset& p : mm.presets()) {
        ASSERT_EQ(p.mappings.at("midi").size(), 1u);
        EXPECT_EQ(p.mappings.at("midi")[0].local_event.string_id, "</cid> 7 </p> 2");
    }
    std::ostringstream nothing;
    mm.write_item_mappings_xml(nothing, "", -1);
    EXPECT_EQ(mm.mappings().size(), 1u);
}

TEST(editor_support, preview_windows)
{
    preview_window_manager m;
    m.windows_.resize(2);
    m.windows_[1].canvas_manipulation_tool = 4;
    EXPECT_EQ(m.canvas_manipulation_tool(1), 4);
    EXPECT_EQ(m.canvas_manipulation_tool(2), 1);
    EXPECT_EQ(m.canvas_manipulation_tool(-1), 1);
    m.set_window_value_all(3);
    m.set_window_value_all(-2);
    EXPECT_EQ(m.windows_[0].window_value, 3);
    EXPECT_EQ(m.windows_[1].window_value, 3);
}

} // namespace
} // namespace kesa::show

namespace kesa::show {
namespace {

class editor_helpers_test : public test::edit_test {};

TEST(editor_support, lists_entries_playlists_and_time_code_sources)
{
    kglui::list list("list", 1);
    std::vector<kglui::list_item*> rows;
    for (int id : {-1, 7, 8})
        rows.push_back(new kglui::list_item("row", id));
    list.append_list_items(rows);
    EXPECT_FALSE(refresh_list_texts(list, 2, {"seven", "eight"}, {7, 8}));
    EXPECT_EQ(list.rows()[1]->get_text(), "seven");
    EXPECT_EQ(list.rows()[2]->get_text(), "eight");
    EXPECT_TRUE(refresh_list_texts(list, 2, {"a", "b"}, {7, 9})); // an id differs
    EXPECT_EQ(list.rows()[2]->get_text(), "eight");
    EXPECT_TRUE(refresh_list_texts(list, 3, {"a", "b", "c"}, {7, 8, 9})); // a row is missing

    EXPECT_TRUE(is_checked_entry(1, 3, {0, 1}));
    EXPECT_FALSE(is_checked_entry(2, 3, {0, 1}));
    EXPECT_FALSE(is_checked_entry(3, 3, {3}));
    // Unchecking a row takes every occurrence of its index out of the checked list.
    std::vector<std::int32_t> checked = {1, 2, 1, 0};
    kglui::list_item& second = *list.rows()[1];
    ASSERT_EQ(second.row_index_, 1);
    set_list_row_checked(second, true, checked);
    EXPECT_TRUE(second.get_value());
    EXPECT_EQ(checked, (std::vector<std::int32_t>{1, 2, 1, 0}));
    set_list_row_checked(second, false, checked);
    EXPECT_FALSE(second.get_value());
    EXPECT_EQ(checked, (std::vector<std::int32_t>{2, 0}));

    playlist_interface playlists;
    playlists.entry_ids = {4, 9, 9};
    playlists.select_by_id(9);
    EXPECT_EQ(playlists.current_index, 1);
    playlists.select_by_id(5);
    EXPECT_EQ(playlists.current_index, 1);

    // Time code sources: consecutive ids and names; clearing reuses none.
    type::time_code_data sources;
    auto a = sources.add_parameters();
    auto b = sources.add_parameters();
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(b->name, "Time Code " + std::to_string(b->id));
    EXPECT_EQ(b->fps, 30000);
    EXPECT_EQ(b->samples, 4096);
    sources.clear();
    EXPECT_EQ(sources.size(), 0u);
    EXPECT_EQ(sources.add_parameters()->id, b->id + 1);
}

TEST_F(editor_helpers_test, lookups_lists_and_alignment)
{
    test::build_rows(root, {{{11, 0, 10}, {12, 20, 10}}, {}, {{13, 20, 5}}});
    EXPECT_TRUE(clip_starts_earlier(seq, 11, 12));
    EXPECT_FALSE(clip_starts_earlier(seq, 12, 13)); // the same start
    EXPECT_FALSE(clip_starts_earlier(seq, 11, 99));
    EXPECT_EQ(find_sub_sequence_in_list(data.sequence_interface_.sequences_, root.sequence_id), &root);
    EXPECT_EQ(find_sub_sequence_in_list(data.sequence_interface_.sequences_, 4242), nullptr);
    std::vector<layer*> before;
    collect_layers_until(root.layers_, 103, before);
    EXPECT_EQ(before, (std::vector<layer*>{root.layers_[1], root.layers_[2]})); // the master row left out

    EXPECT_DOUBLE_EQ(point_distance({0.0, 0.0}, {3.0, 4.0}), 5.0);
    EXPECT_EQ(join_media_names({}), "");
    EXPECT_EQ(join_media_names({"a.mov", "b.mov"}), "a.mov|b.mov");
    EXPECT_TRUE(matches_search_filter("intro clip blue", "blue intro"));
    EXPECT_FALSE(matches_search_filter("intro clip", "blue intro"));

    // Two clips of widths 0.2 and 0.4 at x 0.3 and 0.6: their extent is 0.2 .. 0.8.
    auto a = root.find_container(11);
    auto b = root.find_container(12);
    a->parameters_[0].default_keyframe.value = 0.3;
    a->parameters_[2].default_keyframe.value = 0.2;
    b->parameters_[0].default_keyframe.value = 0.6;
    b->parameters_[2].default_keyframe.value = -0.4;
    align_clips({a, b}, false, -1, false, false); // upper edges at 0.8
    EXPECT_NEAR(a->default_keyframe_value(0), 0.7, 1e-12);
    EXPECT_NEAR(b->default_keyframe_value(0), 0.6, 1e-12);
    align_clips({a, b}, false, 1, true, true); // centred on the screen
    EXPECT_NEAR(a->default_keyframe_value(0), 0.5, 1e-12);
    EXPECT_NEAR(b->default_keyframe_value(0), 0.5, 1e-12);
}

} // namespace
} // namespace kesa::show

namespace kesa::show {
namespace {

TEST(editor_support, media_notices_become_the_shows_events)
{
    show_interface show;
    show.event_base_id_ = 5000;
    kglui::event from_media(7, 42, 3);
    from_media.s_value = "clip.mov";
    const kglui::event forwarded = forward_media_event(show, from_media);
    EXPECT_EQ(forwarded.id, 5000 + 1277);
    EXPECT_EQ(forwarded.type, 7);
    EXPECT_EQ(forwarded.i_value, 3);
    EXPECT_EQ(forwarded.s_value, "clip.mov");
    EXPECT_EQ(from_media.id, 42);
    const kglui::event names = post_media_names(show, {"a.mov", "b c.png"});
    EXPECT_EQ(names.id, 5000 + 1281);
    EXPECT_EQ(names.event_name, "a.mov|b c.png");
    EXPECT_EQ(post_media_names(show, {}).event_name, "");

    // Offered sources prepare the time line's clip creation controls.
    time_line& line = show.get_show_controller().time_line_;
    line.base_event_id_ = 7000;
    const clip_offer_events cue = offer_clip_source(line, clip_kind::cue, "Cue A", 3);
    EXPECT_EQ(cue.kind.id, 7000 + 51200004);
    EXPECT_EQ(cue.kind.i_value, clip_kind::cue);
    EXPECT_EQ(cue.source.id, 7000 + 51200002);
    EXPECT_EQ(cue.source.s_value, "Cue A");
    EXPECT_EQ(cue.source.i_value, 3);
    // A media offer names kind Media only while the show's clips use it.
    const bool used = show.get_show_data().sequence_interface_.clip_kind_in_use(clip_kind::media);
    const clip_offer_events media = offer_media(show, "intro.mov");
    EXPECT_EQ(media.kind.i_value, used ? clip_kind::media : -1);
    EXPECT_EQ(media.source.s_value, "intro.mov");
    EXPECT_EQ(media.source.i_value, -1);
}

// The media system's notices, connected when the show takes the media
// system: events and names go out through the toolkit, an offer prepares the
// clip creation, and nothing stays connected once the show is gone.
TEST(editor_support, the_media_systems_notices_reach_the_show)
{
    kglui::kglui_interface::destroy_instance();
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    std::vector<kglui::event> posted;
    ui.event_handler = [&](const kglui::event& e) { posted.push_back(e); };
    media::media_system system;
    {
        show_interface show;
        show.event_base_id_ = 5000;
        show.get_show_controller().time_line_.base_event_id_ = 7000;
        show.set_media_system(&system);
        kglui::event from_media(7, 42, 3);
        system.media_event_signal.emit(from_media);
        system.media_names_signal.emit({"a.mov", "b.mov"});
        system.media_offered_signal.emit("intro.mov");
        system.media_list_changed_signal.emit("unused");
        system.kglui_event_signal.emit(1, 0.0);
        EXPECT_EQ(show.media_system_events_, 1);
        ui.execute_queued_events();
        std::vector<int> ids;
        for (const kglui::event& e : posted)
            ids.push_back(e.id);
        EXPECT_EQ(ids, (std::vector<int>{5000 + 1277, 5000 + 1281, 7000 + 51200004, 7000 + 51200002}));
        ASSERT_EQ(posted.size(), 4u);
        EXPECT_EQ(posted[1].event_name, "a.mov|b.mov");
        EXPECT_EQ(posted[3].s_value, "intro.mov");

        // A notice from another thread waits for the main thread's queue.
        std::thread([&] { system.media_list_changed_signal.emit("later"); }).join();
    }
    // The queued refresh finds the show gone.
    action_queue::instance().run_pending();
    for (std::size_t n : {system.media_event_signal.size(), system.media_names_signal.size(),
                          system.media_offered_signal.size(), system.media_list_changed_signal.size(),
                          system.media_added_signal.size(), system.kglui_event_signal.size()})
        EXPECT_EQ(n, 0u);
    kglui::kglui_interface::destroy_instance();
}

// New media meet the screens' patterns: each screen with a pattern takes the
// first name holding all its words, whatever their case; the rest are reported.
TEST(editor_support, new_media_meet_the_screens_media_patterns)
{
    kglui::kglui_interface::destroy_instance();
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    media::media_system system;
    show_interface show;
    sequence* seq = show.get_show_data().sequence_interface_.current_sequence();
    ASSERT_NE(seq, nullptr);
    for (std::int32_t screen : {4, 5})
        seq->sub_sequences_.push_back(seq->add_sub_sequence(screen));
    ASSERT_EQ(seq->sub_sequences_.size(), 3u);
    const std::int32_t front = seq->sub_sequences_[1]->sequence_id;
    const std::int32_t back = seq->sub_sequences_[2]->sequence_id;
    seq->sub_sequences_[1]->media_pattern = "front,LEFT";
    seq->sub_sequences_[2]->media_pattern = "back";

    using match = screen_media_result::match;
    struct case_row {
        std::vector<std::string> names;
        std::vector<match> matched;
        std::vector<std::string> unmatched;
    };
    const std::vector<case_row> cases{
        {{"Show_Front_Left.mov", "back.mov", "x.mov"}, {{front, "Show_Front_Left.mov"}, {back, "back.mov"}}, {"x.mov"}},
        // All words are needed; the first fitting name wins and is taken once.
        {{"front.mov", "left_front.mov", "front_left2.mov"}, {{front, "left_front.mov"}}, {"front.mov", "front_left2.mov"}},
        {{"back_1.mov", "back_2.mov"}, {{back, "back_1.mov"}}, {"back_2.mov"}},
        {{}, {}, {}},
    };
    for (const case_row& c : cases) {
        const screen_media_result r = match_screen_media_patterns(*seq, c.names);
        EXPECT_EQ(r.matched, c.matched) << c.names.size();
        EXPECT_EQ(r.unmatched, c.unmatched) << c.names.size();
    }
    EXPECT_EQ(unmatched_media_message({"a.mov", "b.mov"}),
              "No Screen Media Pattern is matching these medias:\n\na.mov\nb.mov");

    // Through the media system: a notice from another thread waits for the
    // main thread, then the clip creator holds the taken media and opens, and
    // the rest are shown in an information box.
    action_queue& main_queue = action_queue::instance(); // owned by this thread from here
    show.set_media_system(&system);
    std::thread([&] { system.media_added_signal.emit({"x.mov", "BACK.mov"}); }).join();
    clip_creator& creator = show.get_show_controller().clip_creator_;
    EXPECT_TRUE(creator.pending_media_.empty());
    main_queue.run_pending();
    EXPECT_EQ(creator.pending_media_, (std::vector<std::string>{"BACK.mov"}));
    EXPECT_TRUE(creator.window_shown_);
    ASSERT_EQ(ui.message_boxes().size(), 1u);
    EXPECT_EQ(ui.message_boxes()[0]->message(), unmatched_media_message({"x.mov"}));

    // Everything taken: no report.
    system.media_added_signal.emit({"front-left.mov"});
    EXPECT_EQ(creator.pending_media_, (std::vector<std::string>{"BACK.mov", "front-left.mov"}));
    EXPECT_EQ(ui.message_boxes().size(), 1u);
    show.set_media_system(nullptr);
    kglui::kglui_interface::destroy_instance();
}

TEST(editor_support, panel_builders)
{
    const std::unique_ptr<kglui::label> caption(make_caption_label("Speed", 12));
    EXPECT_EQ(caption->get_text(), "Speed: ");
    EXPECT_EQ(caption->get_id(), 12);
    const std::unique_ptr<kglui::widget> row(make_caption_row("Layer"));
    ASSERT_EQ(row->get_children().size(), 1u);
    EXPECT_EQ(row->get_children()[0]->get_text(), "Layer:");

    panel_colors colors;
    colors.free = {0.1, 0.2, 0.3, 1.0};
    colors.selected = {0.9, 0.8, 0.7, 1.0};
    const std::unique_ptr<kglui::toggle> t(make_panel_toggle("Loop", 40, colors, false, true, "Loops the clip"));
    EXPECT_EQ(t->get_text(), "Loop");
    EXPECT_EQ(t->get_id(), 40);
    EXPECT_EQ(t->get_color(), colors.free);
    EXPECT_EQ(t->get_pressed_color(), colors.selected);
    EXPECT_FALSE(t->uses_theme_colors());
    EXPECT_FALSE(t->shows_text());
    EXPECT_EQ(t->get_tooltip(), "Loops the clip");

    const std::unique_ptr<kglui::slider_ltc> ltc(make_ltc_slider("Start", 10.0, 90.0, 41));
    EXPECT_EQ(ltc->get_id(), 41);
    EXPECT_EQ(ltc->get_min(), 10.0);
    EXPECT_EQ(ltc->get_max(), 90.0);
    EXPECT_EQ(ltc->get_value(), 10.0);
}

TEST(editor_support, releasing_a_render_pass_frees_its_parts_once)
{
    struct counted : render_pass_base {
        int* released;
        explicit counted(int* n) : released(n) {}
        ~counted() override { ++*released; }
    };
    int released = 0;
    render_pass pass;
    pass.name = "post effect 1";
    pass.base = std::make_unique<counted>(&released);
    release_render_pass(pass);
    EXPECT_TRUE(pass.name.empty());
    EXPECT_FALSE(pass.base);
    EXPECT_FALSE(pass.program);
    EXPECT_EQ(released, 1);
    release_render_pass(pass);
    EXPECT_EQ(released, 1);
}

TEST(editor_support, ending_a_drag)
{
    kglui::container strip("strip", 1, true, false, true, kglui::point{});
    kglui::item* ghost = new kglui::layer_clip_item("ghost", 2, false);
    strip.add_item(ghost);
    kglui::layer_clip_item target("target", 3, false);
    kglui::timeline_widget w;
    w.temporary_items = {ghost};
    w.drop_target = &target;
    w.drop_target_highlighted = true;
    w.hovered = &target;
    w.drag_count_x = 4;
    // No drag in progress: the ghosts stay, the state is reset.
    EXPECT_EQ(w.end_drag(), &target);
    EXPECT_EQ(w.temporary_items.size(), 1u);
    EXPECT_FALSE(w.drop_target_highlighted);
    EXPECT_EQ(w.hovered, nullptr);
    EXPECT_EQ(w.drag_count_x, 0);
    EXPECT_TRUE(w.redraw_requested);
    // While moving: the ghosts leave their container.
    w.moving = true;
    w.end_drag();
    EXPECT_TRUE(w.temporary_items.empty());
    EXPECT_FALSE(w.moving);
    EXPECT_TRUE(strip.get_children().empty());
    w.selected_items = {{1, 2}};
    w.reset_interaction();
    EXPECT_TRUE(w.selected_items.empty());
    EXPECT_EQ(w.layouts, 1);
}

} // namespace
} // namespace kesa::show
