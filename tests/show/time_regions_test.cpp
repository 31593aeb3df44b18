// Time regions of a sub-sequence: the Part's worked cases as tables of
// (regions before, operation, regions after), compared through the
// sub-sequence's XML text; and the removal of a region's automatic cue.
#include <gtest/gtest.h>

#include <functional>

#include "kesa/cue_interface.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/region_cues.h"
#include "kesa/show/time_regions.h"
#include "edit_fixture.h"

namespace kesa::show {
namespace {

using test::frames;

/// id, start and length in frames.
struct region_row {
    std::int32_t id;
    std::int64_t start;
    std::int64_t length;
};

class time_regions_test : public test::edit_test {
public:
    using edit_test::root;

    void set_regions(const std::vector<region_row>& rows)
    {
        root.regions_.clear();
        for (const auto& r : rows) {
            time_region region;
            region.id = r.id;
            region.name = "region " + std::to_string(r.id);
            region.start = frames(r.start);
            region.duration = frames(r.length);
            root.regions_.push_back(region);
        }
    }

    time_region* region(std::int32_t id)
    {
        for (auto& r : root.regions_)
            if (r.id == id)
                return &r;
        return nullptr;
    }

    struct region_case {
        const char* name;
        std::vector<region_row> before;
        std::function<void(time_regions_test&)> op;
        std::vector<region_row> after;
    };

    void run(const std::vector<region_case>& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            set_regions(c.before);
            c.op(*this);
            const std::string actual = test::xml_of(root);
            set_regions(c.after);
            test::expect_same_text(actual, test::xml_of(root));
        }
    }
};

TEST_F(time_regions_test, moves_and_edits_never_overlap)
{
    run({
        {"moved back onto A with no room before it", {{1, 0, 100}, {2, 200, 100}},
         [](time_regions_test& t) { move_region(t.root, 50, t.region(2)); }, {{1, 0, 100}, {2, 100, 100}}},
        {"moved forward onto a later neighbour", {{1, 0, 50}, {2, 100, 100}},
         [](time_regions_test& t) { move_region(t.root, 120, t.region(1)); }, {{2, 100, 100}, {1, 200, 50}}},
        {"moved back with room before the neighbour", {{1, 100, 50}, {2, 300, 50}},
         [](time_regions_test& t) { move_region(t.root, 120, t.region(2)); }, {{2, 50, 50}, {1, 100, 50}}},
        {"moved into free space", {{1, 0, 10}, {2, 100, 10}},
         [](time_regions_test& t) { move_region(t.root, 50, t.region(2)); }, {{1, 0, 10}, {2, 50, 10}}},
        {"a missing region only sorts", {{2, 100, 10}, {1, 0, 10}},
         [](time_regions_test& t) { move_region(t.root, 50, nullptr); }, {{1, 0, 10}, {2, 100, 10}}},
        {"length cut at the next start", {{1, 0, 10}, {2, 30, 10}},
         [](time_regions_test& t) { set_region_duration(t.root, 100, t.region(1)); }, {{1, 0, 30}, {2, 30, 10}}},
        {"start after the end: one frame", {{1, 10, 10}},
         [](time_regions_test& t) { set_region_start(t.root, 50, t.region(1)); }, {{1, 19, 1}}},
        {"start at the end: zero length", {{1, 10, 10}},
         [](time_regions_test& t) { set_region_start(t.root, 20, t.region(1)); }, {{1, 20, 0}}},
        {"start cannot begin inside an earlier region", {{1, 0, 30}, {2, 40, 20}},
         [](time_regions_test& t) { set_region_start(t.root, 10, t.region(2)); }, {{1, 0, 30}, {2, 30, 30}}},
        {"removal keeps the order", {{1, 0, 10}, {2, 20, 10}, {3, 40, 10}},
         [](time_regions_test& t) {
             EXPECT_TRUE(remove_region(t.root, 2));
             EXPECT_FALSE(remove_region(t.root, 2));
         },
         {{1, 0, 10}, {3, 40, 10}}},
    });
}

TEST_F(time_regions_test, ends_keep_the_start)
{
    // The end is stored as the end frame's time minus the start.
    set_regions({{1, 10, 10}, {2, 40, 10}});
    set_region_end(root, 5, region(1)); // before the start: one frame
    EXPECT_EQ(region(1)->start.to_frame(), 10);
    EXPECT_EQ(region(1)->end().to_frame(), 11);
    set_region_end(root, 90, region(1)); // stops at the next start
    EXPECT_EQ(region(1)->end().to_frame(), 40);
    set_region_end(root, 35, region(1));
    EXPECT_EQ(region(1)->end().to_frame(), 35);
}

TEST_F(time_regions_test, adding_and_selecting)
{
    root.regions_.clear();
    root.next_generate_region_id.set(1);
    EXPECT_EQ(add_region(root, frames(0), frames(0), true), 1);
    EXPECT_EQ(add_region(root, frames(10), frames(40), false), 2); // starts inside region 1: moved to its end
    ASSERT_EQ(root.regions_.size(), 2u);
    EXPECT_EQ(root.regions_[0].name, "region 1");
    EXPECT_EQ(root.regions_[0].duration, timing::time::from_time_code(0, 2, 0, 0));
    EXPECT_EQ(root.regions_[1].name, "region 2");
    EXPECT_EQ(root.regions_[1].start, root.regions_[0].end());
    EXPECT_EQ(root.regions_[1].duration.to_frame(), 30);
    EXPECT_EQ(root.regions_[1].loop_counter, -1);
    EXPECT_EQ(root.current_region_id_, 1);

    // At the exact end of region 1, which region 2 follows directly: region 2.
    select_region_at(root, root.regions_[0].end());
    EXPECT_EQ(current_region(root)->id, 2);
    select_region_at(root, frames(5));
    EXPECT_EQ(current_region(root)->id, 1);
    select_region_at(root, frames(100000)); // past every region: unchanged
    EXPECT_EQ(root.current_region_id_, 1);
    set_current_region(root, 77); // no region has it
    EXPECT_EQ(root.current_region_id_, 1);
    root.regions_.clear();
    set_current_region(root, 77);
    EXPECT_EQ(root.current_region_id_, 77);
    EXPECT_EQ(current_region(root), nullptr);
}

} // namespace
} // namespace kesa::show

namespace kesa::show {
namespace {

TEST_F(time_regions_test, removing_a_region_cue)
{
    time_line editor;
    editor.set_show_data(&data);
    set_regions({{1, 0, 10}, {2, 20, 10}});
    region(1)->auto_cue_id = 5;
    region(2)->auto_cue_id = 6;
    auto& cues = cue_interface::instance();
    cues.cues = {{5, cue{"r1", {}}}, {6, cue{"r2", {}}}};
    playlist regions;
    regions.name = seq.ssd_name + " - Regions";
    cues.playlists = {regions};

    // Without the show's region-cue option nothing happens.
    remove_region_auto_cue(editor, 1, 0);
    EXPECT_EQ(region(1)->auto_cue_id, 5);
    data.auto_create_regions_cues = true;
    remove_region_auto_cue(editor, 1, 7); // no such sequence
    EXPECT_EQ(region(1)->auto_cue_id, 5);

    // A non-empty playlist stays; an empty one goes.
    cues.playlists[0].items.emplace_back();
    remove_region_auto_cue(editor, 1, 0);
    EXPECT_EQ(region(1)->auto_cue_id, -1);
    EXPECT_EQ(cues.cues.count(5), 0u);
    EXPECT_EQ(cues.playlists.size(), 1u);
    cues.playlists[0].items.clear();
    remove_region_auto_cue(editor, 2, 0);
    EXPECT_EQ(cues.cues.size(), 0u);
    EXPECT_TRUE(cues.playlists.empty());
    cues.cues.clear();
}

} // namespace
} // namespace kesa::show
