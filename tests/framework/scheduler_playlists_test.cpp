// The scheduler's playlists as the project holds them: start times with
// cross-fades, the list operations, and the "scheduler" element written and
// read back.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/scheduler_playlist_manager.h"
#include "tests/support/test_support.h"

namespace {

using kesa::media_event;
using kesa::scheduler_event;
using kesa::scheduler_event_playlist;
using kesa::scheduler_playlist_manager;
using kesa::timing::time;

std::unique_ptr<scheduler_event> event_of(double seconds, double fade_out_seconds, std::int32_t type = 0)
{
    auto e = scheduler_playlist_manager::make_event(type);
    e->dur = time(seconds * 1e6);
    e->fade_out = time(fade_out_seconds * 1e6);
    return e;
}

std::vector<double> starts(const scheduler_event_playlist& p)
{
    std::vector<double> s;
    for (const auto& e : p.events)
        s.push_back(e->start_time.usec / 1e6);
    return s;
}

TEST(scheduler_playlists, events_cross_fade_into_the_next_and_keep_their_order_through_edits)
{
    scheduler_event_playlist p(3, "Playlist 3");
    p.add_event(event_of(10, 2));
    p.add_event(event_of(0, 5)); // no duration: pulls nothing back
    p.add_event(event_of(4, 1));
    p.add_event(event_of(6, 0));
    EXPECT_EQ(starts(p), (std::vector<double>{0, 10, 5, 8}));
    EXPECT_DOUBLE_EQ(p.total_duration().usec, 20e6);
    EXPECT_EQ(p.next_event_id, 4);
    EXPECT_EQ(p.index_of(2), 2u);
    EXPECT_EQ(p.index_of(9), 4u);

    EXPECT_EQ(p.move_event(0, 3), 3u); // 0:10/2 goes last
    EXPECT_EQ(p.event_at(3)->id, 0);
    // The event without duration now leads, and its fade-out still pulls
    // the next one back, before the playlist's start.
    EXPECT_EQ(starts(p), (std::vector<double>{0, -5, -2, 4}));
    EXPECT_EQ(p.move_event(3, 7), 3u) << "out of range: unchanged";
    p.remove_event(1);
    EXPECT_EQ(starts(p), (std::vector<double>{0, -5, 1}));
    p.remove_event(5);
    EXPECT_EQ(p.size(), 3u);
    EXPECT_EQ(p.insert_event(nullptr, 0), nullptr);
    EXPECT_EQ(p.insert_event(event_of(1, 0), 99)->id, 4) << "placed at the end with the next id";
    EXPECT_EQ(p.size(), 4u);
}

TEST(scheduler_playlists, the_element_round_trips_and_renumbers_events_from_the_saved_counter)
{
    scheduler_playlist_manager m;
    scheduler_event_playlist& first = m.add_playlist();
    EXPECT_EQ(first.name, "Playlist 0");
    first.name = "Opening <act> & \"one\"\nsecond line";
    auto cue = event_of(10, 2);
    cue->name = "Cue 7";
    cue->external_id = 7;
    first.add_event(std::move(cue));
    auto media = event_of(4, 1, 1);
    media->name = "clip.vc4";
    media->fade_in = time(0.5e6);
    static_cast<media_event&>(*media).loop_count = 3;
    static_cast<media_event&>(*media).play_mode = 2;
    first.add_event(std::move(media));
    m.add_playlist();
    std::ostringstream os;
    m.write_xml(os);
    const std::string text = os.str();
    EXPECT_EQ(text.rfind("<scheduler>\n<playlist_manager>\n<scheduler_playlist_manager>\n<playlist>\n", 0), 0u);
    EXPECT_NE(text.find("<name>\nOpening &lt;act> &amp; \"one\"&#xA;second line\n</name>"), std::string::npos);

    scheduler_playlist_manager back;
    back.add_playlist(); // replaced by the file's
    std::istringstream is(text);
    back.read_xml(is);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.next_id, 2);
    const scheduler_event_playlist& p = *back.playlist_at(0);
    EXPECT_EQ(p.name, first.name);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p.next_event_id, 4) << "the saved counter, then one per event read";
    EXPECT_EQ(p.event_at(0)->id, 2);
    EXPECT_EQ(p.event_at(0)->external_id, 7);
    EXPECT_EQ(p.event_at(0)->name, "Cue 7");
    const auto* m2 = dynamic_cast<const media_event*>(p.event_at(1));
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->loop_count, 3);
    EXPECT_EQ(m2->play_mode, 2);
    EXPECT_DOUBLE_EQ(m2->fade_in.usec, 0.5e6);
    EXPECT_DOUBLE_EQ(m2->start_time.usec, 8e6);
    std::ostringstream again;
    back.write_xml(again);
    EXPECT_NE(again.str().find("<next_event_id>\n4\n</next_event_id>"), std::string::npos);
}

TEST(scheduler_playlists, unknown_event_types_and_stray_text_are_skipped)
{
    const std::string text = "<scheduler>\n<playlist_manager>\n<scheduler_playlist_manager>\n"
                             "<playlist>\n<scheduler_playlist>\n<id>\n5\n</id>\n<name>\nP\n</name>\n"
                             "<event>\n<event_type>\n9\n</event_type>\n<event>\n<other>\n<x>\n1\n</x>\n</other>\n"
                             "\n</event>\n</event>\n"
                             "<event>\n<event_type>\n1\n</event_type>\n<event>\n<media_event>\n<scheduler_event>\n"
                             "<name>\nm\n</name>\n</scheduler_event>\n<play_mode>\nloop\n</play_mode>\n</media_event>\n"
                             "\n</event>\n</event>\n"
                             "</scheduler_playlist>\n</playlist>\n<next_id>\n6\n</next_id>\n"
                             "</scheduler_playlist_manager>\n</playlist_manager>\n</scheduler>\n</outer>\n";
    scheduler_playlist_manager m;
    std::istringstream is(text);
    m.read_xml(is);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.playlist_at(0)->id, 5);
    ASSERT_EQ(m.playlist_at(0)->size(), 1u);
    const auto* e = dynamic_cast<const media_event*>(m.playlist_at(0)->event_at(0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "m");
    EXPECT_EQ(e->play_mode, 1) << "not a number: the mode stays";
    EXPECT_DOUBLE_EQ(e->dur.usec, 10e6);
    EXPECT_EQ(m.next_id, 6);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "</outer>");

    // Not at a scheduler element: nothing read, the stream left in place.
    std::istringstream other("<mappings>\n</mappings>\n");
    m.read_xml(other);
    EXPECT_EQ(m.size(), 1u);
    other >> rest;
    EXPECT_EQ(rest, "<mappings>");
}

} // namespace
