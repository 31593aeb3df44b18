// The time line's clip edits on a sub-sequence as tables of (rows before,
// operation, rows after), each show compared through its XML text.
#include <gtest/gtest.h>

#include <functional>

#include "kesa/show/clip_edits.h"
#include "kesa/show/edit_list.h"
#include "edit_fixture.h"

namespace kesa::show {
namespace {

using test::clip_row;
using test::edit_test;
using test::frames;
using test::show_rows;

struct edit_case {
    const char* name;
    show_rows before;
    std::function<void(sequence&, sub_sequence&)> op;
    show_rows after;
};

class clip_edits_test : public edit_test {
protected:
    void run(const std::vector<edit_case>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            test::build_rows(root, c.before);
            c.op(seq, root);
            test::expect_same_text(test::xml_of(root), expected_xml(c.after));
        }
    }
};

const clip_list none;

TEST_F(clip_edits_test, selections)
{
    const auto sel = [](clip_row c, bool s) { c.selected = s; return c; };
    const clip_row a{1, 0, 10}, b{2, 20, 10}, m{3, 40, 0}, cue{4, 5, 10, false, clip_kind::cue};
    run({
        {"all", {{a, b}, {cue}}, [](sequence&, sub_sequence& s) { select_all_containers(s); },
         {{sel(a, true), sel(b, true)}, {sel(cue, true)}}},
        {"from 20", {{a, b}}, [](sequence&, sub_sequence& s) { select_containers_from(s, frames(20)); },
         {{a, sel(b, true)}}},
        {"before 20", {{a, b}}, [](sequence&, sub_sequence& s) { select_containers_before(s, frames(20)); },
         {{sel(a, true), b}}},
        {"media at 7, open-ended at 100", {{a, m}, {cue}},
         [](sequence&, sub_sequence& s) {
             select_containers_at(s, frames(7), clip_kind::media);
             select_containers_at(s, frames(100), 25);
         },
         {{sel(a, true), sel(m, true)}, {cue}}},
        {"media clips", {{a}, {cue}}, [](sequence&, sub_sequence& s) { select_media_containers(s); },
         {{sel(a, true)}, {cue}}},
    });
    // A locked layer is skipped; the master clip is never selected.
    test::build_rows(root, {{a}});
    root.layers_[1]->lock = true;
    select_all_containers(root);
    EXPECT_FALSE(root.layers_[1]->containers_[0]->selected_);
    EXPECT_FALSE(root.layers_[0]->containers_[0]->selected_);
}

TEST_F(clip_edits_test, stepping_the_selection)
{
    const auto sel = [](clip_row c) { c.selected = true; return c; };
    const clip_row a{1, 0, 10}, b{2, 20, 10}, c{3, 40, 10};
    const auto on_row = [](std::function<void(sub_sequence&)> f) {
        return [f](sequence&, sub_sequence& s) {
            s.current_layer_id_ = 101;
            f(s);
        };
    };
    run({
        {"next of a single selection", {{sel(a), b, c}},
         on_row([](sub_sequence& s) { select_next_container(s, frames(0)); }), {{a, sel(b), c}}},
        {"next from a gap", {{a, b, c}}, on_row([](sub_sequence& s) { select_next_container(s, frames(15)); }),
         {{a, sel(b), c}}},
        {"next under the play head", {{a, b, c}}, on_row([](sub_sequence& s) { select_next_container(s, frames(45)); }),
         {{a, b, sel(c)}}},
        {"previous of a single selection", {{a, b, sel(c)}},
         on_row([](sub_sequence& s) { select_previous_container(s, frames(0)); }), {{a, sel(b), c}}},
        {"previous from a gap", {{a, b, c}},
         on_row([](sub_sequence& s) { select_previous_container(s, frames(35)); }), {{a, sel(b), c}}},
    });
    // The sequence form (other rows not on the current layer stay).
    test::build_rows(root, {{a, b, sel(c)}});
    root.current_layer_id_ = 101;
    select_previous_container(seq, frames(0));
    EXPECT_TRUE(root.layers_[1]->containers_[1]->selected_);
}

TEST_F(clip_edits_test, fades_starts_ends_and_lengths)
{
    const auto sel = [](clip_row c) { c.selected = true; return c; };
    const auto fades = [](clip_row c, double in, double out) {
        c.fade_in = in;
        c.fade_out = out;
        return c;
    };
    const auto at = [](clip_row c, std::int64_t start, std::int64_t dur) {
        c.start = start;
        c.duration = dur;
        return c;
    };
    // 30 frames a second: 15 frames are half a second.
    const clip_row a = sel({1, 30, 60}), open = sel({2, 30, 0}), other{3, 0, 10};
    run({
        {"fade in", {{a, other}, {open}}, [](sequence& q, sub_sequence&) { set_fade_in_to(q, frames(45), none); },
         {{fades(a, 0.5, 0), other}, {fades(open, 0.5, 0)}}},
        {"fade out leaves open-ended clips", {{a}, {open}},
         [](sequence& q, sub_sequence&) { set_fade_out_from(q, frames(75), none); },
         {{fades(a, 0, 0.5)}, {open}}},
        {"fade out at zero does nothing", {{a}}, [](sequence& q, sub_sequence&) { set_fade_out_from(q, frames(0), none); },
         {{a}}},
        {"start", {{other, a}}, [](sequence& q, sub_sequence&) { set_containers_start(q, frames(5), none); },
         {{other, at(a, 5, 60)}}},
        {"align end", {{a}}, [](sequence& q, sub_sequence&) { align_containers_end(q, frames(100), none); },
         {{at(a, 40, 60)}}},
        {"align end before 0", {{a}}, [](sequence& q, sub_sequence&) { align_containers_end(q, frames(10), none); },
         {{at(a, 0, 60)}}},
        {"length +10, open-ended unchanged", {{a}, {open}},
         [](sequence& q, sub_sequence&) {
             q.duration = frames(300);
             change_containers_length(q, 10, 0, none);
         },
         {{at(a, 30, 70)}, {open}}},
        {"length -10 closes open-ended clips", {{a}, {open}},
         [](sequence& q, sub_sequence&) {
             q.duration = frames(300);
             change_containers_length(q, -10, 0, none);
         },
         {{at(a, 30, 50)}, {at(open, 30, 260)}}},
        {"head +10 keeps the end", {{a}}, [](sequence& q, sub_sequence&) { change_containers_length(q, 10, 1, none); },
         {{at(a, 40, 50)}}},
        {"other modes change nothing", {{a}}, [](sequence& q, sub_sequence&) { change_containers_length(q, 10, 7, none); },
         {{a}}},
        {"length below zero is zero", {{a}}, [](sequence& q, sub_sequence&) { change_containers_length(q, -100, 0, none); },
         {{at(a, 30, 0)}}},
    });
}

TEST_F(clip_edits_test, trims)
{
    const auto sel = [](clip_row c) { c.selected = true; return c; };
    auto media = sel({1, 30, 60});
    media.in = 0;
    media.out = 60;
    auto trimmed = media;
    trimmed.start = 40;
    trimmed.duration = 50;
    trimmed.in = 10;
    auto faded = media;
    faded.fade_in = 0.5; // 15 frames
    auto faded_trimmed = faded;
    faded_trimmed.start = 35;
    faded_trimmed.duration = 55;
    faded_trimmed.in = 5;
    auto end_trimmed = media;
    end_trimmed.duration = 20;
    run({
        {"head to 40", {{media}}, [](sequence& q, sub_sequence&) { trim_containers_start_to(q, frames(40), false, none); },
         {{trimmed}}},
        {"head with fade", {{faded}}, [](sequence& q, sub_sequence&) { trim_containers_start_to(q, frames(50), true, none); },
         {{faded_trimmed}}},
        {"head past the end leaves the clip", {{media}},
         [](sequence& q, sub_sequence&) { trim_containers_start_to(q, frames(120), false, none); }, {{media}}},
        {"tail to 50", {{media}}, [](sequence& q, sub_sequence&) { trim_containers_end_to(q, frames(50), false, none); },
         {{end_trimmed}}},
        {"tail before the start does nothing", {{media}},
         [](sequence& q, sub_sequence&) { trim_containers_end_to(q, frames(10), false, none); }, {{media}}},
    });
    // Length-locked clips are left alone; keys keep their place on the time line.
    test::build_rows(root, {{media}});
    auto clip = root.layers_[1]->containers_[0];
    clip->add_keyframe(14, frames(20), 0.25);
    trim_containers_start_to(root, frames(40), false, none);
    EXPECT_EQ(clip->keyframes_[14][0]->time.to_frame(), 10);
    trim_containers_start_to(root, frames(200), false, none);
    EXPECT_EQ(clip->keyframes_[14][0]->time.to_frame(), 10);
    clip->state_.lock_duration = true;
    trim_containers_end_to(root, frames(45), false, none);
    EXPECT_EQ(clip->du.to_frame(), 50);
}

TEST_F(clip_edits_test, splits_and_moves)
{
    const auto sel = [](clip_row c) { c.selected = true; return c; };
    auto media = sel({1, 0, 100});
    media.out = 100;
    auto head = media;
    head.duration = 40;
    head.out = 40;
    auto tail = media;
    tail.id = 1000;
    tail.start = 40;
    tail.duration = 60;
    tail.in = 40;
    const auto at = [](clip_row c, std::int64_t start) {
        c.start = start;
        return c;
    };
    const auto deselected = [](clip_row c) {
        c.selected = false;
        return c;
    };
    const auto with_id = [](clip_row c, std::int32_t id) {
        c.id = id;
        return c;
    };
    const clip_row open = sel({2, 10, 0});
    auto open_head = open;
    open_head.duration = 30;
    run({
        {"cut at 40", {{media}},
         [](sequence& q, sub_sequence&) {
             next_generate_container_id().set(1000);
             EXPECT_EQ(split_containers_at(q, frames(40), false, none, false), std::vector<std::int32_t>{1000});
         },
         {{head, tail}}},
        {"cut at the start or end does nothing", {{media}},
         [](sequence& q, sub_sequence&) {
             EXPECT_TRUE(split_containers_at(q, frames(0), false, none, false).empty());
             EXPECT_TRUE(split_containers_at(q, frames(100), false, none, false).empty());
         },
         {{media}}},
        {"cut an open-ended clip, deselecting", {{open}},
         [](sequence& q, sub_sequence&) {
             next_generate_container_id().set(1000);
             split_containers_at(q, frames(40), false, none, true);
         },
         {{deselected(open_head), with_id(at(open, 40), 1000)}}},
        {"move by -5 frames within the layer clamps at 0", {{at(media, 3)}},
         [](sequence&, sub_sequence& s) { move_containers_to_layer(s, -5, 0, false, none, false); }, {{at(media, 0)}}},
        {"move one row down", {{media}, {}},
         [](sequence&, sub_sequence& s) { move_containers_to_layer(s, 10, 1, false, none, false); },
         {{}, {at(media, 10)}}},
        {"move past the last row does nothing", {{media}},
         [](sequence&, sub_sequence& s) { EXPECT_TRUE(move_containers_to_layer(s, 10, 1, false, none, false).empty()); },
         {{media}}},
        {"copy with the copies selected", {{media}, {}},
         [](sequence&, sub_sequence& s) {
             next_generate_container_id().set(1000);
             move_containers_to_layer(s, -5, 1, true, none, true);
         },
         {{deselected(media)}, {with_id(at(media, -5), 1000)}}},
    });
    // A cut to new layers puts the later part on a new row after the clip's.
    test::build_rows(root, {{media}});
    auto ids = split_containers_at(root, frames(40), true, none, false);
    ASSERT_EQ(root.layers_.size(), 3u);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(root.layers_[2]->containers_[0]->id, ids[0]);
    EXPECT_EQ(root.current_layer_id_, -1);
}

TEST_F(clip_edits_test, split_carries_keys_over)
{
    auto clip = test::make_clip({1, 0, 100, true});
    test::build_rows(root, {{}});
    root.layers_[1]->containers_.push_back(clip);
    clip->add_keyframe(14, frames(0), 0.0);
    clip->add_keyframe(14, frames(100), 1.0);
    clip->parameters_[14].enabled_ = true;
    auto ids = split_containers_at(root, frames(50), false, none, false);
    ASSERT_EQ(ids.size(), 1u);
    auto copy = root.find_container(ids[0]);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->keyframes_[14].size(), 1u);
    EXPECT_EQ(copy->keyframes_[14][0]->time.to_frame(), 50);
    EXPECT_NEAR(copy->find_default_keyframe(14)->value, curve_value_at(*clip, 14, frames(50)), 1e-12);
    EXPECT_TRUE(copy->is_parameter_modified(14));
}

TEST(edit_list_fields, transition_codes)
{
    const std::vector<std::pair<std::string, std::int32_t>> cases{
        {"C", 0}, {"D", 1}, {"W", 2}, {"W001", 2}, {"KB", 3}, {"K", 4}, {"KO", 5}, {"CD", 5}, {"", 5}, {"c", 5}};
    for (const auto& [text, code] : cases)
        EXPECT_EQ(edit_list::transition_code(text), code) << text;
}

} // namespace
} // namespace kesa::show
