// Moving clips across rows (layer offsets, new rows, copies with new ids and
// adjusted sources), moving layer rows within and across screens, and
// removing time over clips and regions: shows compared through their XML.
#include <gtest/gtest.h>

#include "kesa/mapping/mapping_manager.h"
#include "kesa/show/clip_edits.h"
#include "kesa/show/editor_helpers.h"
#include "edit_fixture.h"

namespace kesa::show {
namespace {

using test::clip_row;
using test::frames;
using test::show_rows;

class clip_moves_test : public test::edit_test {
protected:
    std::vector<std::int32_t> row_ids(const sub_sequence& s) const
    {
        std::vector<std::int32_t> ids;
        for (const layer* l : s.layers_)
            ids.push_back(l->id);
        return ids;
    }
};

clip_row sel(clip_row c)
{
    c.selected = true;
    return c;
}

clip_row at(clip_row c, std::int64_t start)
{
    c.start = start;
    return c;
}

TEST_F(clip_moves_test, blocks_keep_their_layer_offsets)
{
    const clip_row a = sel({1, 0, 10}), b = sel({2, 0, 10}), c = sel({3, 0, 10});
    // Rows 2, 3 and 4 (anchor on 3) dropped on row 1 land on rows 1, 2 and 3.
    test::build_rows(root, {{}, {a}, {b}, {c}});
    auto ids = move_containers(seq, 5, 103, 101, false, false, {}, false);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3}));
    test::expect_same_text(test::xml_of(root), expected_xml({{at(a, 5)}, {at(b, 5)}, {at(c, 5)}, {}}));

    // Dropped on the master row: the anchor's clip lands on row 1.
    test::build_rows(root, {{}, {a}});
    move_containers(seq, 0, 102, root.layers_[0]->id, false, false, {}, false);
    test::expect_same_text(test::xml_of(root), expected_xml({{a}, {}}));

    // Too few rows: empty rows are appended until every target exists.
    test::build_rows(root, {{a}, {b}});
    move_containers(seq, 0, 101, 102, false, false, {}, false);
    ASSERT_EQ(root.layers_.size(), 4u);
    EXPECT_EQ(root.layers_[2]->containers_[0]->id, 1);
    EXPECT_EQ(root.layers_[3]->containers_[0]->id, 2);

    // Target -1: a new row is appended and receives the clip.
    test::build_rows(root, {{a}});
    move_containers(seq, 0, 101, -1, false, false, {}, false);
    ASSERT_EQ(root.layers_.size(), 3u);
    EXPECT_EQ(root.layers_[2]->containers_[0]->id, 1);

    // The same anchor and target: a pure time shift, master clips dropped.
    test::build_rows(root, {{a}});
    root.layers_[0]->containers_[0]->selected_ = true;
    EXPECT_EQ(move_containers(seq, 3, 101, 101, false, false, {}, false), std::vector<std::int32_t>{1});
    EXPECT_TRUE(root.layers_[0]->containers_[0]->ti.is_zero());
    EXPECT_EQ(root.layers_[1]->containers_[0]->ti.to_frame(), 3);
}

TEST_F(clip_moves_test, copies_take_new_ids_and_adjust_their_sources)
{
    clip_row proxy{9, 0, 10, true, clip_kind::proxy};
    proxy.source_layer = 101;
    const clip_row a = sel({1, 0, 10});
    test::build_rows(root, {{a}, {}, {proxy}});
    next_generate_container_id().set(500);
    auto ids = move_containers(seq, 0, 101, 102, true, true, {}, true);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{500, 501}));
    // Only the copies are selected; the copied proxy reads the copy's row.
    auto copy_of_proxy = root.find_container(501);
    ASSERT_TRUE(copy_of_proxy);
    EXPECT_EQ(copy_of_proxy->state_.fx_src_1, 102);
    EXPECT_EQ(root.find_container(9)->state_.fx_src_1, 101);
    EXPECT_EQ(seq.selected_container_ids(), (std::vector<std::int32_t>{500, 501}));
}

TEST_F(clip_moves_test, dependents_follow_a_moved_clip)
{
    clip_row near{9, 5, 10, false, clip_kind::proxy}, far{8, 50, 10, false, clip_kind::proxy};
    near.source_layer = far.source_layer = 101;
    const clip_row a = sel({1, 0, 10});
    test::build_rows(root, {{a}, {}, {near, far}});
    const auto& moved = *root.find_container(1);
    EXPECT_EQ(dependent_containers(seq, moved).size(), 1u);
    EXPECT_TRUE(move_needs_source_adjustment(seq, 101, 102, false, {}));
    EXPECT_FALSE(move_needs_source_adjustment(seq, 101, 102, true, {}));
    move_containers(seq, 0, 101, 102, false, true, {}, false);
    EXPECT_EQ(root.find_container(9)->state_.fx_src_1, 102);
    EXPECT_EQ(root.find_container(8)->state_.fx_src_1, 101);

    // Particle and FX-graph clips name their source layers as map values
    // (keys are inputs): a move re-points exactly the clips it finds.
    for (const std::int32_t kind : {16, static_cast<int>(clip_kind::fx_graph)}) {
        SCOPED_TRACE(kind);
        clip_row by_value{7, 0, 10, false, kind}, by_key{6, 0, 10, false, kind};
        test::build_rows(root, {{a}, {}, {by_value, by_key}});
        const auto sources = [&](std::int32_t id) -> std::map<std::int32_t, std::int32_t>& {
            auto& st = root.find_container(id)->state_;
            return kind == 16 ? st.pss.tsid : st.fxts.fxtsrcs;
        };
        sources(7) = {{0, 101}};
        sources(6) = {{101, 555}};
        const auto deps = dependent_containers(seq, *root.find_container(1));
        ASSERT_EQ(deps.size(), 1u);
        EXPECT_EQ(deps[0]->id, 7);
        move_containers(seq, 0, 101, 102, false, true, {}, false);
        EXPECT_EQ(sources(7).at(0), 102);
        EXPECT_EQ(sources(6).at(101), 555);
    }

    // Overlap with open-ended clips.
    const auto clip = [](std::int64_t s, std::int64_t d) { return test::make_clip({1, s, d}); };
    EXPECT_TRUE(containers_overlap(*clip(10, 0), *clip(0, 11)));
    EXPECT_FALSE(containers_overlap(*clip(10, 0), *clip(0, 10)));
    EXPECT_TRUE(containers_overlap(*clip(0, 10), *clip(9, 0)));
}

TEST_F(clip_moves_test, layer_rows_within_and_across_screens)
{
    test::build_rows(root, {{{1, 0, 10}}, {}, {}});
    // Row 1 after the last row.
    move_layer(seq, 1, 4, false);
    EXPECT_EQ(row_ids(root), (std::vector<std::int32_t>{root.layers_[0]->id, 102, 103, 101}));
    EXPECT_EQ(root.current_layer_id_, 101);
    // Out of range: logged, nothing changes.
    move_layer(seq, 9, 0, false);
    EXPECT_EQ(row_ids(root), (std::vector<std::int32_t>{root.layers_[0]->id, 102, 103, 101}));
    // Above the master layer: nothing moves, the reference row is current.
    move_layer(seq, 2, 0, false);
    EXPECT_EQ(row_ids(root)[2], 103);

    // A second screen: its master row dragged below the root's rows moves it after the root.
    sub_sequence* screen = seq.add_sub_sequence(7);
    seq.sub_sequences_.insert(seq.sub_sequences_.begin(), screen);
    const std::int32_t screen_master = screen->layers_[0]->id;
    move_layer(seq, 0, static_cast<std::int32_t>(seq.displayed_layers().size()), false);
    ASSERT_EQ(seq.sub_sequences_.size(), 2u);
    EXPECT_EQ(seq.sub_sequences_[1], screen);
    EXPECT_EQ(screen->layers_[0]->id, screen_master);

    // A root row copied under the screen's master row: new ids, mappings copied.
    auto& mm = mapping::mapping_manager::instance();
    mm.clear();
    mapping_data m;
    m.external_device_type = "midi";
    m.local_event.string_id = "</sid> 1 </ssid> " + std::to_string(root.sequence_id) + " </cid> 1 ";
    mm.add_mapping(m);
    const auto rows = seq.displayed_layers();
    const auto source_row = std::find(rows.begin(), rows.end(), root.find_layer(101)) - rows.begin();
    next_generate_container_id().set(700);
    move_layer(seq, static_cast<std::int32_t>(source_row), static_cast<std::int32_t>(rows.size()), true);
    ASSERT_EQ(screen->layers_.size(), 2u);
    EXPECT_EQ(screen->layers_[1]->containers_[0]->id, 700);
    EXPECT_TRUE(root.find_layer(101));
    const auto mappings = mm.mappings();
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_EQ(mappings[1].local_event.string_id,
              "</sid> 1 </ssid> " + std::to_string(screen->sequence_id) + " </cid> 700 ");
    mm.clear();
}

TEST_F(clip_moves_test, removing_time)
{
    const clip_row later{1, 40, 10}, spans{2, 0, 100};
    // A clip after p at frame 40 limits the amount to 40 frames.
    test::build_rows(root, {{later}, {spans}});
    timing::time amount = frames(100);
    remove_time(seq, frames(20), amount, -100, false);
    EXPECT_EQ(amount.to_frame(), 40);
    test::expect_same_text(test::xml_of(root), expected_xml({{at(later, 0)}, {{2, 0, 60}}}));

    // A 10-frame region spanning p limits it to 9 frames.
    test::build_rows(root, {{later}});
    root.regions_.clear();
    time_region r;
    r.start = frames(15);
    r.duration = frames(10);
    root.regions_.push_back(r);
    amount = frames(100);
    remove_time(seq, frames(20), amount, -1, true);
    EXPECT_EQ(amount.to_frame(), 9);
    EXPECT_EQ(root.regions_[0].duration.to_frame(), 1);
    EXPECT_EQ(root.layers_[1]->containers_[0]->ti.to_frame(), 31);

    // An unknown screen has no layers.
    amount = frames(5);
    remove_time(seq, frames(0), amount, 99, false);
    EXPECT_EQ(root.layers_[1]->containers_[0]->ti.to_frame(), 31);
}

TEST_F(clip_moves_test, deleting_layers)
{
    test::build_rows(root, {{}, {}, {}});
    EXPECT_FALSE(delete_layer_at(root, 0));
    EXPECT_FALSE(delete_layer_at(root, 4));
    EXPECT_TRUE(delete_layer_at(root, 3));
    EXPECT_EQ(root.current_layer_id_, 102);
    EXPECT_TRUE(delete_layer(root, 101));
    EXPECT_EQ(root.current_layer_id_, 102);
    EXPECT_FALSE(delete_layer(root, 101));
}

} // namespace
} // namespace kesa::show
