// The editors' clip helpers (clips from an edit list, loops, deletion, media
// defaults, used media, references, parameter groups, kinds) and the
// edit-list field parsers, as tables where they take cases.
#include <gtest/gtest.h>

#include "kesa/show/clip_helpers.h"
#include "kesa/show/show_callbacks.h"
#include "kesa/show/edit_list.h"
#include "kesa/show/editor_modules.h"
#include "edit_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

using test::clip_row;
using test::frames;

class clip_helpers_test : public test::edit_test {};

edit_time at_frames(std::int64_t n)
{
    edit_time t;
    t.frames = n;
    return t;
}

TEST_F(clip_helpers_test, media_clips_from_an_edit_list)
{
    test::build_rows(root, {{}});
    time_line editor;
    editor.set_show_data(&data);
    std::vector<edit_event> events(3);
    events[0] = {"intro.mov", at_frames(10), at_frames(40), at_frames(0)};
    events[1] = {"backwards.mov", at_frames(40), at_frames(10), at_frames(30)}; // no clip
    events[2] = {"outro.mov", at_frames(0), at_frames(15), at_frames(30)};
    next_generate_container_id().set(50);
    kesa::test::log_capture log;
    create_media_clips(editor, events, seq, 101);
    const auto warned = log.containing("\"backwards.mov\" ends before it starts");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, kesa::log_level_warning);
    clip_row a{50, 0, 30, true, clip_kind::media, 10, 40};
    clip_row b{51, 30, 15, true, clip_kind::media, 0, 15};
    const std::string actual = test::xml_of(root);
    test::build_rows(root, {{a, b}});
    root.find_container(50)->state_.set_media_name("intro.mov");
    root.find_container(51)->state_.set_media_name("outro.mov");
    for (auto* c : {root.find_container(50).get(), root.find_container(51).get()})
        c->state_.cc_v2 = data.default_clips_color[clip_kind::media];
    test::expect_same_text(actual, test::xml_of(root));
    // A layer no sub-sequence holds adds nothing.
    create_media_clips(editor, events, seq, 4242);
    EXPECT_EQ(root.layers_[1]->containers_.size(), 2u);
}

TEST_F(clip_helpers_test, giving_clips_their_sources)
{
    test::build_rows(root, {{{1, 0, 10, false, clip_kind::empty}, {2, 20, 10, false, clip_kind::empty}}});
    time_line editor;
    editor.set_show_data(&data);
    std::vector<std::int64_t> events;
    std::vector<std::int32_t> clip_ids;
    editor.update_callback_func_ = [&](type::show_update_event& e) {
        events.push_back(e.value);
        clip_ids.push_back(e.payload ? *static_cast<const std::int32_t*>(e.payload) : unset_id);
        EXPECT_EQ(e.module_types, sender_bit(1)); // the time line's bit
    };
    data.default_clips_color[clip_kind::fx_stack] = {0.1, 0.2, 0.3, 1.0};
    auto a = root.find_container(1);
    auto b = root.find_container(2);
    // An FX Stack source: the FX Stack colour on a Media clip.
    editor.set_container_source(*a, clip_source{"fx.mov", 3}, seq, clip_kind::fx_stack, true);
    EXPECT_EQ(a->media_mode(), clip_kind::media);
    EXPECT_EQ(a->state_.cc_v2, data.default_clips_color[clip_kind::fx_stack]);
    // The edit-list source id sets no cue id; a real one does.
    editor.set_container_source(*b, clip_source{"", unset_id}, seq, clip_kind::cue, true);
    EXPECT_EQ(b->media_mode(), clip_kind::cue);
    EXPECT_EQ(b->state_.cue_id, -1);
    editor.set_container_source(*b, clip_source{"", 7}, seq, clip_kind::cue, true);
    EXPECT_EQ(b->state_.cue_id, 7);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], 19); // the clip has media
    EXPECT_EQ(events[1], 8);
    EXPECT_EQ(clip_ids, (std::vector<std::int32_t>{1, 2, 2})) << "each event names its clip";
}

TEST_F(clip_helpers_test, loops_deletion_and_kinds)
{
    clip_row media{1, 0, 20, true, clip_kind::media, 10, 60};
    clip_row cue{2, 30, 20, true, clip_kind::cue};
    test::build_rows(root, {{media, cue}});
    set_media_loops(seq, 3, {});
    auto loops = media;
    loops.duration = 150;
    test::expect_same_text(test::xml_of(root), expected_xml({{loops, cue}}));

    remove_container(seq, root.layers_[0]->containers_[0]->id); // a master clip stays
    remove_container(seq, 2);
    test::expect_same_text(test::xml_of(root), expected_xml({{loops}}));

    const auto clip = [](std::int32_t kind) { return test::make_clip({1, 0, 1, false, kind}); };
    EXPECT_TRUE(all_containers_of_kind({clip(1), nullptr, clip(1)}, 1));
    EXPECT_TRUE(all_containers_of_kind({}, 12));
    EXPECT_FALSE(all_containers_of_kind({clip(1), clip(5)}, 1));
    EXPECT_FALSE(all_containers_of_kind({clip(3), clip(3)}, 3));
}

TEST_F(clip_helpers_test, media_defaults_and_what_the_show_uses)
{
    clip_row a{1, 0, 20, false, clip_kind::media}, b{2, 30, 20, false, clip_kind::media};
    clip_row cue{3, 60, 10, false, clip_kind::cue}, graph{4, 80, 10, false, clip_kind::fx_graph};
    test::build_rows(root, {{a, b, cue, graph}});
    root.find_container(1)->state_.media_name = "Intro.MOV";
    root.find_container(2)->state_.media_name = "intro.mov";
    root.find_container(3)->state_.cue_id = 12;
    root.find_container(4)->state_.fxts.fxtid = 7;
    used_media_names used;
    used.names.insert("stale");
    collect_used_media_names(data.sequence_interface_, used);
    EXPECT_EQ(used.names, (std::set<std::string>{"intro.mov"}));
    std::set<std::int32_t> cues, graphs, none;
    collect_clip_references(data.sequence_interface_, cues, clip_kind::cue);
    collect_clip_references(data.sequence_interface_, graphs, clip_kind::fx_graph);
    collect_clip_references(data.sequence_interface_, none, clip_kind::media);
    EXPECT_EQ(cues, std::set<std::int32_t>{12});
    EXPECT_EQ(graphs, std::set<std::int32_t>{7});
    EXPECT_TRUE(none.empty());

    data.default_media_play_mode = 2;
    apply_media_defaults(data, 1);
    auto clip = root.find_container(1);
    EXPECT_EQ(clip->default_keyframe_value(18), 2.0);
    EXPECT_EQ(clip->default_keyframe_value(2), 1.0);
    apply_media_defaults(data, 3); // a cue clip is left alone
    EXPECT_EQ(root.find_container(3)->default_keyframe_value(18), 0.0);
}

TEST_F(clip_helpers_test, parameter_groups)
{
    auto clip = test::make_clip({1, 0, 10});
    EXPECT_FALSE(parameter_group_changed(clip.get(), 2));
    clip->parameters_[145].default_keyframe.value = 0.0; // group 2's last id
    EXPECT_TRUE(parameter_group_changed(clip.get(), 2));
    EXPECT_FALSE(parameter_group_changed(clip.get(), 4));
    EXPECT_FALSE(parameter_group_changed(nullptr, 0));
    // Animated: any key off the default counts; the default key does not.
    auto& e = clip->parameters_[0];
    e.enabled_ = true;
    e.default_keyframe.value = 0.9;
    EXPECT_FALSE(parameter_differs_from_default(*clip, 0));
    clip->add_keyframe(0, frames(5), e.default_value);
    EXPECT_FALSE(parameter_differs_from_default(*clip, 0));
    clip->add_keyframe(0, frames(8), 0.25);
    EXPECT_TRUE(parameter_differs_from_default(*clip, 0));
    EXPECT_FALSE(parameter_differs_from_default(*clip, 9999)); // no entry: reported, false
}

TEST(edit_list_fields, track_types_time_codes_and_whitespace)
{
    const std::vector<std::pair<std::string, std::int32_t>> tracks{
        {"A", 0}, {"B", 1}, {"V", 2}, {"A2", 3}, {"A2/V", 4}, {"AA", 5}, {"a", 6}, {"", 6}, {"V2", 6}};
    for (const auto& [text, kind] : tracks)
        EXPECT_EQ(edl_track_type(text), kind) << text;

    struct tc_case {
        std::string text;
        std::int32_t h, m, s, f;
    };
    const std::vector<tc_case> codes{
        {"10:00:0a:05", 10, 0, 0, 5}, {"01:02:03:04", 1, 2, 3, 4}, {"01:00:00;05", 1, 0, 0, 5},
        {"12", 12, 0, 0, 0},          {"", 0, 0, 0, 0},            {"1::3:4:5", 1, 0, 3, 4},
        {"-1:+2:3:4", 0, 0, 3, 4},    {"99999999999:1:1:1", 0, 1, 1, 1}};
    for (const auto& c : codes) {
        const auto t = edl_timecode(c.text);
        EXPECT_EQ((std::vector<std::int32_t>{t.hours, t.minutes, t.seconds, t.frames}),
                  (std::vector<std::int32_t>{c.h, c.m, c.s, c.f}))
            << c.text;
    }

    const std::vector<std::pair<std::string, std::string>> spaces{
        {"\t  AB", "_AB"}, {"AB", "AB"}, {" A \r\n B ", "_A_B_"}, {"", ""}, {"\v\f", "_"}};
    for (const auto& [text, out] : spaces)
        EXPECT_EQ(collapse_whitespace(text, '_'), out);
}

} // namespace
} // namespace kesa::show
