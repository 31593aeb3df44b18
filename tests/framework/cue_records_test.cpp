// Cue event records and playlists: defaults, copies and moves.
#include <gtest/gtest.h>

#include "kesa/cue_interface.h"
#include "kesa/playlist.h"

namespace kesa {
namespace {

TEST(cue_records, event_defaults)
{
    const cue_event_info info;
    EXPECT_TRUE(info.name.empty());
    EXPECT_EQ(info.event.type, 2);
    EXPECT_EQ(info.event.value_a, 0);
    EXPECT_EQ(info.second_event.type, 0);
    EXPECT_EQ(info.delay.to_string(), "00:00:02:00");
    EXPECT_TRUE(info.time.is_zero());
}

TEST(playlist, copies_and_moves_leave_the_owned_state_behind)
{
    playlist p;
    p.id = 3;
    p.flags = 9;
    p.name = "night";
    p.items.emplace_back("a");
    p.items[0].id = 5;
    p.items[0].values.target_id = 12;
    p.items[0].state = std::make_unique<playlist_item_state>();
    const playlist copy = p;
    EXPECT_EQ(copy.id, 3);
    EXPECT_EQ(copy.flags, 9);
    EXPECT_EQ(copy.name, "night");
    ASSERT_EQ(copy.items.size(), 1u);
    EXPECT_EQ(copy.items[0].name, "a");
    EXPECT_EQ(copy.items[0].values.target_id, 12);
    EXPECT_EQ(copy.items[0].state, nullptr);
    EXPECT_NE(p.items[0].state, nullptr);

    playlist_item moved(std::move(p.items[0]));
    EXPECT_EQ(moved.name, "a");
    EXPECT_EQ(moved.id, 5);
    EXPECT_EQ(moved.state, nullptr);
}

} // namespace
} // namespace kesa
