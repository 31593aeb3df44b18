// The show clock's arithmetic on an injected local clock (the frame counter
// at 1000 Hz counts milliseconds), and the sync line's text form.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kesa/show/show_interface.h"
#include "kesa/show/sync_line.h"
#include "kesa/show/time_engine.h"
#include "kesa/timing/clock.h"

namespace ks = kesa::show;
using show_time = kesa::timing::time;

namespace {

/// An engine without network whose local clock reads what the test sets.
struct manual_clock_engine {
    ks::time_engine engine{30000, false};
    manual_clock_engine(std::uint32_t start_ms = 100000)
    {
        engine.set_frame_counter_rate(1000.0);
        at(start_ms);
    }
    void at(std::uint32_t ms) { engine.set_frame_counter(ms); }
    double ms() const { return engine.current_time().usec / 1000.0; }
};

} // namespace

TEST(time_engine_clock, new_engine_reads_zero_until_anchored)
{
    manual_clock_engine c;
    EXPECT_EQ(c.engine.speed(), 1.0);
    EXPECT_EQ(c.engine.current_time().usec, 0.0);
    c.at(200000);
    EXPECT_EQ(c.engine.current_time().usec, 0.0);
    // The first play of a never anchored clock starts it from 0.
    c.engine.play();
    c.at(201500);
    EXPECT_DOUBLE_EQ(c.ms(), 1500.0);
}

TEST(time_engine_clock, speed_change_keeps_the_time_and_changes_the_rate)
{
    manual_clock_engine c;
    c.engine.set_time(show_time(10e6));
    c.engine.set_speed(2.0);
    EXPECT_DOUBLE_EQ(c.ms(), 10000.0);
    c.at(100500);
    EXPECT_DOUBLE_EQ(c.ms(), 11000.0);
    c.engine.pause();
    c.at(150000);
    EXPECT_DOUBLE_EQ(c.ms(), 11000.0);
}

TEST(time_engine_clock, running_backwards_stops_at_zero)
{
    manual_clock_engine c;
    c.engine.set_time(show_time(2e6));
    c.engine.set_speed(-1.0);
    c.at(101000);
    EXPECT_DOUBLE_EQ(c.ms(), 1000.0);
    c.at(105000);
    EXPECT_EQ(c.engine.current_time().usec, 0.0);
    EXPECT_EQ(c.engine.current_time().frame_rate, kesa::timing::get_default_frame_rate());
}

TEST(time_engine_clock, local_clock_is_the_frame_counter_or_the_precise_clock)
{
    ks::time_engine e(30000, false);
    e.set_frame_counter(600);
    e.set_frame_counter_rate(60.0);
    EXPECT_EQ(e.local_time_ms(), 10000);
    // Without a counter (or without its rate) the precise clock counts.
    e.set_frame_counter(0);
    const std::int64_t before = kesa::timing::get_precise_time_ms();
    const std::int64_t local = e.local_time_ms();
    EXPECT_GE(local, before);
    EXPECT_LE(local, kesa::timing::get_precise_time_ms());
    e.set_frame_counter(600);
    e.set_frame_counter_rate(0.0);
    EXPECT_GE(e.local_time_ms(), before);
}

TEST(time_engine_clock, set_speed_keeps_the_anchor_only_while_running_at_it)
{
    manual_clock_engine c;
    c.engine.set_time(show_time(5e6));
    // Running, the time still equals the anchor: the anchor stays.
    c.engine.set_speed(3.0);
    c.at(100100);
    EXPECT_DOUBLE_EQ(c.ms(), 5300.0);
    // Paused: every change re-anchors, here at the time shown now.
    c.engine.pause();
    c.at(100200);
    c.engine.set_speed(1.0);
    c.at(100300);
    EXPECT_DOUBLE_EQ(c.ms(), 5400.0);
    // Anchoring carries the frame counter along as the anchor counter.
    c.engine.set_time(show_time(1e6), 100300);
    c.at(100400);
    EXPECT_DOUBLE_EQ(c.ms(), 1100.0);
}

TEST(time_engine_clock, thresholds_and_framerate_change_without_a_jump)
{
    ks::time_engine e(30000, false);
    EXPECT_EQ(e.jump_threshold(), 0.5);
    EXPECT_EQ(e.mean_threshold(), 0.1);
    EXPECT_EQ(e.process_threshold(), 2);
    e.set_jump_threshold(1.5);
    e.set_mean_threshold(0.25);
    e.set_process_threshold(4);
    EXPECT_EQ(e.jump_threshold(), 1.5);
    EXPECT_EQ(e.mean_threshold(), 0.25);
    EXPECT_EQ(e.process_threshold(), 4);
    e.set_framerate(0);
    EXPECT_EQ(e.framerate(), kesa::timing::get_default_frame_rate());
}

TEST(time_engine_clock, show_framerate_moves_no_clock)
{
    const std::int64_t previous_default = kesa::timing::get_default_frame_rate();
    ks::show_interface show;
    ks::time_engine& clock = show.show_data_.show_clock_;
    clock.set_frame_counter_rate(1000.0);
    clock.set_frame_counter(100000);
    clock.set_time(show_time(7e6));
    clock.pause();
    ks::sequence* seq = show.show_data_.sequence_interface_.add_sequence(true);
    ASSERT_NE(seq, nullptr);
    ASSERT_FALSE(seq->sub_sequences_.empty());
    ks::sub_sequence* sub = seq->sub_sequences_.front();
    sub->set_time(show_time(3e6));
    const std::int64_t rebuilds = show.show_controller_.time_line_.rate_rebuilds_;

    show.set_framerate(25000);
    EXPECT_EQ(clock.framerate(), 25000);
    EXPECT_EQ(kesa::timing::get_default_frame_rate(), 25000);
    EXPECT_DOUBLE_EQ(clock.current_time().usec, 7e6);
    EXPECT_EQ(sub->clock_.framerate(), 25000);
    EXPECT_DOUBLE_EQ(sub->clock_.current_time().usec, 3e6);
    EXPECT_EQ(show.show_controller_.time_line_.rate_rebuilds_, rebuilds + 1);
    kesa::timing::set_default_frame_rate(previous_default);
}

namespace {
struct line_case {
    const char* name;
    std::string datagram;
    ks::sync_line::read_status status;
};
} // namespace

TEST(sync_line, writes_the_documented_form)
{
    ks::sync_line::fields f;
    f.id = 12;
    f.send_time_ms = 900;
    f.time_code_usec = 250;
    f.speed = 1;
    EXPECT_EQ(ks::sync_line::write(f), "ID 12 ST 900 TC 250 SP 1 GR 0 GRT 0\n");

    f.time_code_usec = 1234567.891234567;
    f.speed = 0.5;
    f.anchor_counter = 4000000000u;
    f.anchor_time_usec = 1e17;
    f.free_run = {{3, 100}, {7, -9000000000LL}};
    f.has_system_time = true;
    f.system_time = {2026, 12, 17, 9, 5, 59, 999};
    const std::string text = ks::sync_line::write(f);
    const std::string head =
        "ID 12 ST 900 TC 1234567.891234567 SP 0.5 GR 4000000000 GRT 1e+17 FRS 2 3 100 7 -9000000000 SYST ";
    ASSERT_EQ(text.size(), head.size() + 14 + 1);
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(static_cast<unsigned char>(text[head.size()]), 2026 & 0xff);
    EXPECT_EQ(static_cast<unsigned char>(text[head.size() + 1]), 2026 >> 8);
    EXPECT_EQ(text.back(), '\n');

    ks::sync_line::fields back;
    ASSERT_EQ(ks::sync_line::read(text, back), ks::sync_line::read_status::ok);
    EXPECT_EQ(back.id, 12);
    EXPECT_DOUBLE_EQ(back.time_code_usec, 1234567.891234567);
    EXPECT_TRUE(back.has_speed);
    EXPECT_EQ(back.anchor_counter, 4000000000u);
    EXPECT_EQ(back.free_run, f.free_run);
    ASSERT_TRUE(back.has_system_time);
    EXPECT_EQ(back.system_time, f.system_time);
}

TEST(sync_line, refuses_or_limits_hostile_datagrams)
{
    const std::string nan_tc = "ID 3 ST 1 TC nan SP 1 GR 0 GRT 0\n";
    const line_case cases[] = {
        {"greeting", "HELLO\n", ks::sync_line::read_status::not_sync},
        {"empty", "", ks::sync_line::read_status::not_sync},
        {"id only", "ID", ks::sync_line::read_status::unreadable},
        {"no time code", "ID 3 ST 5\n", ks::sync_line::read_status::unreadable},
        {"id overflow", "ID 99999999999 ST 5 TC 1\n", ks::sync_line::read_status::unreadable},
        {"st overflow", "ID 1 ST 99999999999999999999 TC 1\n", ks::sync_line::read_status::unreadable},
        {"nan time code", nan_tc, ks::sync_line::read_status::unreadable},
        {"time code out of range", "ID 3 ST 1 TC 1e999 SP 1\n", ks::sync_line::read_status::unreadable},
        {"infinite speed", "ID 3 ST 1 TC 5 SP inf GR 0 GRT 0\n", ks::sync_line::read_status::not_finite},
        {"speed out of range", "ID 3 ST 1 TC 5 SP -1e999 GR 0\n", ks::sync_line::read_status::not_finite},
        {"speed missing", "ID 3 ST 1 TC 5 SP\n", ks::sync_line::read_status::not_finite},
        {"bare head", "ID 3 ST 1 TC 5", ks::sync_line::read_status::ok},
    };
    for (const auto& c : cases) {
        ks::sync_line::fields f;
        EXPECT_EQ(ks::sync_line::read(c.datagram, f), c.status) << c.name;
    }

    ks::sync_line::fields f;
    // A count far beyond what the datagram holds reads the one pair there.
    ASSERT_EQ(ks::sync_line::read("ID 3 ST 1 TC 5 SP 1 GR 0 GRT 0 FRS 2147483647 3 100\n", f),
              ks::sync_line::read_status::ok);
    EXPECT_EQ(f.free_run, (std::vector<std::pair<std::int32_t, std::int64_t>>{{3, 100}}));
    // The documented pairs are read as they stand (the negative id is the
    // engine's to drop).
    ASSERT_EQ(ks::sync_line::read("ID 3 ST 1 TC 5 SP 1 GR 0 GRT 0 FRS 2 3 100 -1 200\n", f),
              ks::sync_line::read_status::ok);
    EXPECT_EQ(f.free_run.size(), 2u);
    // A SYST tail shorter than its 14 bytes is not read.
    ASSERT_EQ(ks::sync_line::read(std::string("ID 3 ST 1 TC 5 SP 1 GR 0 GRT 0 SYST ") + std::string(10, '\x01'), f),
              ks::sync_line::read_status::ok);
    EXPECT_FALSE(f.has_system_time);
    // Tokens out of place leave their values unread.
    ASSERT_EQ(ks::sync_line::read("ID 3 ST 1 TC 5 XX 1 GX GRT 7\n", f), ks::sync_line::read_status::ok);
    EXPECT_FALSE(f.has_speed);
    EXPECT_FALSE(f.has_anchor_counter);
    EXPECT_TRUE(f.has_anchor_time);
}
