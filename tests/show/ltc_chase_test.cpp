// The time line's chase of LTC, fed with audio from libltc's encoder through
// a time code source's decoder: auto Play and Pause, skips of jumps and of
// the midnight wrap, the consecutive-frame and level rules, re-sync
// thresholds, frame-rate conversion, offsets, and the clock and MIDI sources.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/audio/ltc_decoder.h"
#include "kesa/io/midi_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/time_follow.h"
#include "kesa/timing/packed_time_code.h"
#include "show_fixture.h"
#include "tests/audio/ltc_signal.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

namespace tc = timing::time_code;

/// A show chasing one LTC source; frames of a libltc signal reach the
/// source's decoder one per render frame.
class chase_test : public test::show_model_test {
protected:
    chase_test()
    {
        source = show.get_show_controller().time_code_interface_.add_time_code_parameters();
        decoder = std::static_pointer_cast<audio::ltc_decoder>(
            show.get_show_controller().time_code_interface_.decoders_.at(source->id));
        line().tc_id = source->id;
        line().ltc_running = true;
        line().tc_auto = true;
        line().tc_auto_stop = true;
        show.follow_state().post_control_event = [this](std::int32_t id, const std::string& text) {
            posted.emplace_back(id - show.event_base_id_, text);
        };
        clock().set_speed(0.0);
        // Long enough for time codes up to midnight: the end of the sequence pauses the show.
        show.get_show_data().sequence_interface_.current_sequence()->duration = timing::time::from_time_code(25, 0, 0, 0);
    }

    time_line& line() { return show.get_show_controller().time_line_; }
    time_engine& clock() { return show.get_show_data().show_clock_; }

    /// One render frame on which the decoder saw `block`.
    bool frame(const std::vector<std::int32_t>& block)
    {
        stamp_ms += 40;
        decoder->decode_samples(block, stamp_ms);
        refresh_time_code_sources(show);
        return update_ltc(show);
    }

    show_interface show;
    std::shared_ptr<type::time_code_parameters> source;
    std::shared_ptr<audio::ltc_decoder> decoder;
    std::vector<std::pair<std::int32_t, std::string>> posted;
    std::int64_t stamp_ms = 1000;
    kesa::test::log_capture log;
};

struct run_case {
    double fps;
    std::int64_t rate_mhz;
    int hh, mm, ss, ff;
};

TEST_F(chase_test, running_code_plays_on_the_fifth_advance_and_frozen_code_pauses_once)
{
    const run_case cases[] = {{25.0, 25000, 10, 0, 0, 0}, {29.97, 29970, 0, 0, 59, 24}, {30.0, 30000, 1, 2, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        source->fps = c.rate_mhz;
        line().play_speed = 0.0;
        posted.clear();
        const auto signal = kesa_test::make_ltc_signal(c.fps, c.hh, c.mm, c.ss, c.ff, 16);
        // Frame 1 (the first with a whole frame before it) is a jump from
        // whatever came before; frames 2..6 advance.
        for (std::size_t i = 1; i < 11; ++i) {
            EXPECT_TRUE(frame(kesa_test::ltc_block(signal, i)));
            ASSERT_EQ(source->value, signal.packed[i]) << i;
            EXPECT_EQ(tc::time_to_packed(show.follow_state().chase.ltc_time, c.rate_mhz), signal.packed[i]);
            if (i < 6) {
                EXPECT_TRUE(posted.empty()) << i;
            }
            if (i == 6) {
                ASSERT_EQ(posted, (decltype(posted){{1015, "Play"}}));
                EXPECT_EQ(show.follow_state().chase.play_count, 5);
                line().play_speed = 1.0; // the time line took the event
            }
        }
        ASSERT_EQ(log.containing("LTC auto Play@ LTC : ").size(), 1u);
        log.clear();
        posted.clear();
        for (int k = 1; k <= 6; ++k) {
            frame(kesa_test::ltc_block(signal, 10));
            EXPECT_EQ(show.follow_state().chase.pause_count, k);
            EXPECT_EQ(posted.size(), k >= 5 ? 1u : 0u) << k;
        }
        EXPECT_EQ(posted.front(), (std::pair<std::int32_t, std::string>{1016, "Pause"}));
        EXPECT_EQ(log.containing("LTC auto Pause@ LTC : ").size(), 1u);
        log.clear();
    }
}

TEST_F(chase_test, jumps_and_midnight_are_skipped_and_resync_needs_more_than_two_frames)
{
    source->fps = 30000;
    const auto before = kesa_test::make_ltc_signal(30.0, 10, 0, 0, 0, 4);
    const auto after = kesa_test::make_ltc_signal(30.0, 10, 0, 4, 29, 12);
    frame(kesa_test::ltc_block(before, 1));
    frame(kesa_test::ltc_block(before, 2));
    const timing::time held(12e6);
    clock().set_time(held);
    frame(kesa_test::ltc_block(after, 1));
    ASSERT_EQ(log.containing("LTC skip: 10:00:05:00 last LTC: 10:00:00:02").size(), 1u);
    EXPECT_EQ(clock().current_time(), held) << "a jump never re-syncs";
    EXPECT_EQ(show.follow_state().chase.play_count, 0);

    // The next advance re-syncs onto the code; then offsets of 67 and 50 ms.
    frame(kesa_test::ltc_block(after, 2));
    EXPECT_EQ(tc::time_to_packed(clock().current_time(), 30000), 10000501);
    EXPECT_EQ(log.containing("TC Re-Sync Timeline").size(), 1u) << "at most once in 3 s";
    struct offset_case {
        double ms;
        bool moved;
    };
    std::size_t i = 3;
    for (const offset_case& o : {offset_case{50.0, false}, offset_case{67.0, true}, offset_case{-50.0, false},
                                 offset_case{-67.0, true}}) {
        SCOPED_TRACE(o.ms);
        const timing::time target = tc::packed_to_time(after.packed[i], 30000);
        const timing::time shown(target.usec - o.ms * 1000.0);
        clock().set_time(shown);
        frame(kesa_test::ltc_block(after, i++));
        EXPECT_NEAR(clock().current_time().usec, o.moved ? target.usec : shown.usec, 1.0);
    }

    // Midnight: 23:59:59:29 to 00:00:00:00 is a skip like any other jump.
    const auto midnight = kesa_test::make_ltc_signal(30.0, 23, 59, 59, 27, 6);
    for (std::size_t k = 0; k < 5; ++k)
        frame(kesa_test::ltc_block(midnight, k));
    EXPECT_EQ(log.containing("LTC skip: 00:00:00:00 last LTC: 23:59:59:29").size(), 1u);
}

TEST_F(chase_test, consecutive_frames_and_the_audio_level_hold_the_chase)
{
    source->fps = 25000;
    show.get_show_data().time_code_sync_min_consecutive_frames = 3;
    const auto signal = kesa_test::make_ltc_signal(25.0, 2, 0, 0, 0, 10);
    // A jump, then two advancing frames are skipped: the clock stays at 0 until the third.
    for (std::size_t i = 1; i < 5; ++i) {
        frame(kesa_test::ltc_block(signal, i));
        EXPECT_EQ(clock().current_time().usec == 0.0, i < 4) << i;
    }

    // Below the minimum level nothing plays or re-syncs, though the counts go on.
    show.get_show_data().time_code_sync_min_consecutive_frames = 0;
    show.get_show_data().time_code_sync_min_audio_level = 0.1;
    clock().set_time(timing::time(0.0));
    posted.clear();
    for (std::size_t i = 5; i < 10; ++i)
        frame(kesa_test::ltc_block(signal, i));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(clock().current_time().usec, 0.0);
    EXPECT_GE(show.follow_state().chase.play_count, 5);

    // Without the time code flag, without the source or in "Preview Programming" nothing is chased.
    show.follow_state().time_code_flag = false;
    EXPECT_FALSE(update_ltc(show));
    show.follow_state().time_code_flag = true;
    line().playhead_follow_mode = 2;
    const timing::time chased = show.follow_state().chase.ltc_time;
    EXPECT_TRUE(update_ltc(show));
    EXPECT_EQ(show.follow_state().chase.ltc_time, chased);
    line().playhead_follow_mode = 0;
    line().tc_id = source->id + 1;
    EXPECT_FALSE(update_ltc(show));
}

TEST_F(chase_test, rates_offsets_wraps_and_sources)
{
    // 25 fps code: frame 20 is frame 24 of the chase target at the default 30.
    source->fps = 25000;
    const auto signal = kesa_test::make_ltc_signal(25.0, 0, 0, 1, 18, 4);
    frame(kesa_test::ltc_block(signal, 2));
    ASSERT_EQ(source->value, 120);
    EXPECT_EQ(current_time_code(*source, 30000, false), 124);

    struct offset_case {
        std::int64_t fps;
        std::int64_t value;
        double offset_ms;
        std::int32_t op;
        std::int64_t expected;
    };
    const offset_case cases[] = {
        {30000, 10, 1000.0, 1, 0},                 // clamped at zero
        {30000, 1000000, 500.0, 0, 1000015},       // half a second on
        {30000, 23595920, 1000.0, 0, 20},          // past midnight: wraps, never hour 24
        {30000, 23595929, 86400000.0, 0, 23595929}, // a whole day
        {25000, 1020320, 0.0, 0, 1020324},         // 25 to 30 fps
        {29970, 1020329, 0.0, 0, 1020329},         // 29.97 counts as 30: no frame lost
        {0, 29, 0.0, 0, 29},                       // no rate from the file: the default, no division
        {30000, 6100, 0.0, 0, 0},                  // 61 seconds is no time code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        source->fps = c.fps;
        source->value = c.value;
        source->offset = c.offset_ms;
        source->offset_op = c.op;
        EXPECT_EQ(current_time_code(*source, 30000, false), c.expected);
    }
    source->offset = 0.0;

    const std::int64_t frame_codes[][4] = {
        {1020320, 25000, 30000, 1020324}, {1020329, 29970, 30000, 1020329}, {1020329, 30000, 25000, 1020324},
        {1000012, 30000, 25000, 1000010}, {1000012, 30000, 30000, 1000012}, {1000012, 0, 25000, 1000012},
        {1000012, -5, 25000, 1000012},
    };
    for (const auto& [packed, from, to, out] : frame_codes)
        EXPECT_EQ(tc::convert_frames(packed, from, to), out) << packed << " " << from << " " << to;

    // Valid packed values by rate.
    EXPECT_TRUE(tc::is_valid_packed(23595929, 30000));
    EXPECT_FALSE(tc::is_valid_packed(23595930, 30000));
    EXPECT_FALSE(tc::is_valid_packed(24000000, 30000));
    EXPECT_FALSE(tc::is_valid_packed(126, 25000));
    EXPECT_FALSE(tc::is_valid_packed(-1, 30000));

    // The computer's clock: frames stay below the rate.
    EXPECT_EQ(clock_time_code(999, 30000), 29);
    EXPECT_EQ(clock_time_code(86399999, 30000), 23595929);
    EXPECT_EQ(clock_time_code(500, 25000), 13);
    EXPECT_EQ(clock_time_code(3723000, 0), 1020300);

    // MIDI: a damaged value is refused and the last one kept.
    source->mode = 1;
    source->midi = 3;
    source->fps = 30000;
    io::midi_interface::instance().set_time_code(3, 1020304);
    refresh_time_code_sources(show);
    EXPECT_EQ(source->value, 1020304);
    io::midi_interface::instance().set_time_code(3, 1026004);
    refresh_time_code_sources(show);
    EXPECT_EQ(source->value, 1020304);
    EXPECT_EQ(log.containing("no time code at its frame rate").size(), 1u);
    io::midi_interface::instance().remove_input(3);

    // Removing a source stops its decoder; a second removal finds neither.
    auto& module = show.get_show_controller().time_code_interface_;
    auto extra = module.add_time_code_parameters();
    ASSERT_TRUE(extra);
    EXPECT_EQ(module.current_id_, extra->id);
    module.remove_time_code_parameters(extra->id);
    EXPECT_FALSE(show.get_show_data().time_code_data_->find(extra->id));
    EXPECT_FALSE(module.decoders_.count(extra->id));
    EXPECT_TRUE(log.containing("time code parameters not present").empty());
    module.remove_time_code_parameters(extra->id);
    EXPECT_EQ(log.containing("remove_time_code_parameters : time code parameters not present").size(), 1u);
    EXPECT_EQ(log.containing("remove_time_code_parameters : time code decoder not present").size(), 1u);
    module.current_id_ = source->id;

    // The display: grey while disabled, red while chased, else white.
    source->mode = 0;
    source->enable = false;
    refresh_time_code_sources(show);
    EXPECT_EQ(time_code_display_state(show, 0).colour, (std::array<double, 4>{0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(time_code_display_state(show, 0).text, "01:02:03:04");
    source->enable = true;
    source->chase_stamp_ms = 10000;
    EXPECT_EQ(time_code_display_state(show, 10150).colour, (std::array<double, 4>{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(time_code_display_state(show, 10250).colour, (std::array<double, 4>{1.0, 1.0, 1.0, 1.0}));
}

} // namespace
} // namespace kesa::show
