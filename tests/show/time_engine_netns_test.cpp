// The show clocks of several servers kept in step over UDP, inside the
// test's private network namespace (extra loopback addresses 127.0.0.2 and
// .3 stand for other servers): election, correction, free-run hand-over,
// take-over, hostile datagrams from a Python peer, multicast and broadcast.
#include <thread>

#include <gtest/gtest.h>

#include "kesa/show/time_sync_pump.h"
#include "kesa/system/path.h"
#include "tests/show/sync_fixture.h"
#include "tests/socket/loopback_peer.h"
#include "tests/socket/python_peer.h"
#include "tests/support/test_support.h"

namespace ks = kesa::show;
namespace sy = kesa::test::sync;
using show_time = kesa::timing::time;

namespace {

constexpr double jump_threshold_ms = 0.5 * 1000000.0 / 30000.0;

/// Engines on one injected clock, stepped together: every step sets the
/// clock, lets the senders send and every engine drain what arrived.
struct group {
    std::vector<ks::time_engine*> engines;
    std::uint32_t now_ms = 100000;

    void at(std::uint32_t ms)
    {
        now_ms = ms;
        for (auto* e : engines)
            e->set_frame_counter(ms);
    }
    void drain()
    {
        for (int i = 0; i < 8; ++i)
            for (auto* e : engines)
                e->udp_receive_sync();
    }
    /// Steps (10 ms of injected time each) until `done` holds; false after
    /// 10 s of real time.
    bool step_until(const std::vector<ks::time_engine*>& senders, const std::function<bool()>& done)
    {
        return kesa::test::net::eventually(
            [&] {
                at(now_ms + 10);
                for (auto* s : senders)
                    s->send_sync();
                drain();
                return done();
            },
            10000);
    }
};

double ms_of(const ks::time_engine& e) { return e.current_time().usec / 1000.0; }

std::string script() { return std::string(KESA_SOURCE_DIR) + "/tests/show/sync_peer.py"; }

} // namespace

TEST(time_engine_sync, three_engines_elect_the_lowest_converge_hand_over_and_take_over)
{
    sy::set_multicast(true);
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.2/32"));
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.3/32"));
    auto e1 = sy::make_engine("127.0.0.1", 100000);
    auto e2 = sy::make_engine("127.0.0.2", 100000);
    auto e3 = sy::make_engine("127.0.0.3", 100000);
    ASSERT_EQ(e2->ip_id(), 2);
    ASSERT_EQ(e3->ip_id(), 3);
    e1->set_time(show_time(10e6));
    e2->set_time(show_time(3e6));
    e3->set_time(show_time(50e6));
    group g{{e1.get(), e2.get(), e3.get()}};

    // Alone, 3 is heard first and elected by everyone.
    ASSERT_TRUE(g.step_until({e3.get()}, [&] { return e1->master_id() == 3 && e2->master_id() == 3 && e3->is_master(); }));
    EXPECT_EQ(e3->address(), "236.10.10.8");
    EXPECT_EQ(e3->multicast_mode(), 1);
    // A lower identity takes over at once.
    ASSERT_TRUE(g.step_until({e1.get(), e2.get(), e3.get()}, [&] {
        return e1->is_master() && !e2->is_master() && !e3->is_master() && e2->master_id() == 1 &&
               e3->master_id() == 1;
    }));
    // The slaves sit on the master's time code, within the jump threshold.
    ASSERT_TRUE(g.step_until({e1.get(), e2.get(), e3.get()}, [&] {
        return std::abs(ms_of(*e2) - ms_of(*e1)) < jump_threshold_ms &&
               std::abs(ms_of(*e3) - ms_of(*e1)) < jump_threshold_ms;
    }));
    // Speed follows the master without re-anchoring.
    e1->set_speed(2.0);
    ASSERT_TRUE(g.step_until({e1.get()}, [&] { return e2->speed() == 2.0 && e3->speed() == 2.0; }));

    // Free-run positions go out once; the master's own line coming back
    // does not clear what it stored in between.
    e1->set_free_run_position(3, 100);
    g.at(g.now_ms + 10);
    e1->send_sync();
    EXPECT_TRUE(e1->free_run_positions().empty());
    e1->set_free_run_position(5, 1);
    ASSERT_TRUE(kesa::test::net::eventually([&] {
        g.drain();
        return e2->free_run_positions().size() == 1 && e3->free_run_positions().size() == 1;
    }));
    EXPECT_EQ(e2->free_run_positions().at(3), 100);
    EXPECT_EQ(e1->free_run_positions(), (std::map<std::int32_t, std::int64_t>{{5, 1}}));
    ASSERT_TRUE(g.step_until({e1.get()}, [&] { return e1->free_run_positions().empty(); }));
    EXPECT_EQ(e3->free_run_positions().at(5), 1);

    // The master goes silent: for 5000 ms the others' lines are ignored...
    const std::uint32_t last_heard = g.now_ms;
    g.at(last_heard + 4900);
    e2->send_sync();
    e3->send_sync();
    g.drain();
    EXPECT_EQ(e2->master_id(), 1);
    EXPECT_EQ(e3->master_id(), 1);
    EXPECT_FALSE(e2->is_master());
    // ...after that the lowest of the rest takes over.
    g.at(last_heard + 5001);
    ASSERT_TRUE(g.step_until({e2.get(), e3.get()},
                             [&] { return e2->is_master() && e3->master_id() == 2 && !e3->is_master(); }));
}

TEST(time_engine_sync, python_peer_lines_byte_for_byte_and_hostile_ones)
{
    sy::set_multicast(true);
    kesa::test::log_capture log;
    auto e = sy::make_engine("127.0.0.1", 100000);
    e->set_time(show_time(1e6));
    e->udp_receive_sync(); // opens the sockets and joins the group

    std::string syst = "ID 0 ST 99990 TC 30000000 SP 1 GR 0 GRT 0 SYST ";
    for (std::uint16_t v : {2026, 12, 17, 9, 30, 15, 250})
        syst += std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    syst += "\n";
    const std::vector<std::string> lines = {
        "HELLO\n",
        "ID 5 ST 99990 TC nan SP 1 GR 0 GRT 0\n",
        "ID 5 ST 99990 TC 1 SP inf GR 0 GRT 0\n",
        "ID 5 ST 99990 TC 1e300 SP 1 GR 0 GRT 0\n",
        "ID 0 ST 99990 TC 20000000 SP 1 GR 0 GRT 0 FRS 2147483647 3 100\n",
        "ID 0 ST 99990 TC 20000000 SP 1 GR 0 GRT 0 SYST \x01\x02\x03",
        "ID 0 ST 99990 TC 20000000 SP 1 GR 0 GRT 0 FRS 2 3 100 -1 200\n",
        "ID 0 ST 99990 TC 20000000 SP 1 GR 0 GRT 0\n",
        syst,
        "ID 12 ST 900 TC 250 SP 1 GR 0 GRT 0\n",
    };
    std::vector<std::string> argv{"python3", script(), "send", "236.10.10.8", "60031", "127.0.0.7"};
    for (const auto& l : lines)
        argv.push_back(kesa::test::net::to_hex(l));
    {
        sy::child_lines sender(argv);
        std::string reply;
        ASSERT_TRUE(sender.wait_for("sent", reply, 20000));
    }

    // Each receive takes one datagram, in the order sent.
    e->udp_receive_sync();
    EXPECT_EQ(log.containing("time_engine::udp_receive_sync : invalid sync message").size(), 1u);
    e->udp_receive_sync();
    EXPECT_EQ(log.containing("dropped: ID, ST or TC unreadable").size(), 1u);
    e->udp_receive_sync();
    EXPECT_EQ(log.containing("dropped: TC or SP not finite").size(), 1u);
    EXPECT_EQ(e->master_id(), -1);
    // A time code far out of range elects its sender and saturates the offset.
    e->udp_receive_sync();
    EXPECT_EQ(e->master_id(), 5);
    e->udp_receive_sync();
    EXPECT_EQ(e->master_id(), 0);
    EXPECT_DOUBLE_EQ(ms_of(*e), 20000.0);
    EXPECT_EQ(e->free_run_positions(), (std::map<std::int32_t, std::int64_t>{{3, 100}}));
    const auto before = e->system_time();
    e->udp_receive_sync();
    EXPECT_EQ(e->system_time(), before);
    e->set_free_run_position(8, 1);
    e->udp_receive_sync();
    EXPECT_EQ(e->free_run_positions(), (std::map<std::int32_t, std::int64_t>{{3, 100}}));
    e->udp_receive_sync();
    EXPECT_EQ(e->free_run_positions().size(), 1u);
    e->udp_receive_sync();
    EXPECT_EQ(e->system_time().year, 2026);
    EXPECT_EQ(e->system_time().second, 15);
    EXPECT_EQ(e->system_time().milliseconds, 250);
    // A higher identity is ignored while the master is alive.
    e->udp_receive_sync();
    EXPECT_EQ(e->master_id(), 0);
    EXPECT_DOUBLE_EQ(ms_of(*e), 30000.0);

    // Our own line read back by Python, in the documented form.
    sy::child_lines listener({"python3", script(), "listen", "60031", "236.10.10.8", "127.0.0.1", "10000"});
    std::string line;
    ASSERT_TRUE(listener.wait_for("listening", line, 20000));
    // Paused at show time 250 us, re-anchored when the frame counter read
    // 100900 (sent as GR), local clock 100900 ms.
    e->set_frame_counter(100900);
    e->pause();
    e->set_time(show_time(250), 100000);
    std::string got;
    ASSERT_TRUE(kesa::test::net::eventually([&] {
        e->send_sync();
        return listener.read_line(got, 20);
    }));
    ASSERT_EQ(got.rfind("line 127.0.0.1 ", 0), 0u) << got;
    EXPECT_EQ(kesa::test::net::from_hex(got.substr(15)), "ID 1 ST 100900 TC 250 SP 0 GR 100900 GRT 250 FRS 1 3 100\n");
    // Handed over once: the next line carries none.
    EXPECT_TRUE(e->free_run_positions().empty());
}

TEST(time_engine_sync, own_identity_from_another_address_is_not_our_line)
{
    sy::set_multicast(true);
    auto e = sy::make_engine("127.0.0.1", 100000);
    e->set_time(show_time(1e6));
    e->udp_receive_sync();
    // The same last number from another subnet's server.
    {
        sy::child_lines sender({"python3", script(), "send", "236.10.10.8", "60031", "127.0.0.9",
                                kesa::test::net::to_hex("ID 1 ST 99990 TC 40000000 SP 1 GR 0 GRT 0\n")});
        std::string reply;
        ASSERT_TRUE(sender.wait_for("sent", reply, 20000));
    }
    e->udp_receive_sync();
    EXPECT_EQ(e->master_id(), 1);
    EXPECT_FALSE(e->is_master());
    EXPECT_DOUBLE_EQ(ms_of(*e), 40000.0);
    // Our own line, from our own address, ranks lower and takes over.
    e->send_sync();
    ASSERT_TRUE(kesa::test::net::eventually([&] {
        e->udp_receive_sync();
        return e->is_master();
    }));
}

TEST(time_engine_sync, broadcast_then_multicast_when_toggle_26_switches_while_running)
{
    sy::set_multicast(false);
    // A second address on 127/8: the default adapter, same broadcast address.
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.2/8"));
    auto e1 = std::make_unique<ks::time_engine>(30000, true);
    e1->set_frame_counter_rate(1000.0);
    e1->set_network_id(sy::network_id_of("127.0.0.1"));
    auto e2 = sy::make_engine("127.0.0.2", 100000);
    e2->set_network_id(0);
    ASSERT_EQ(e2->ip_id(), 2);
    e1->set_time(show_time(8e6));
    group g{{e1.get(), e2.get()}};
    g.at(100000);

    ASSERT_TRUE(g.step_until({e1.get(), e2.get()}, [&] { return e1->is_master() && e2->master_id() == 1; }));
    EXPECT_EQ(e1->address(), "127.255.255.255");
    EXPECT_EQ(e1->multicast_mode(), 0);
    EXPECT_NEAR(ms_of(*e2), ms_of(*e1), jump_threshold_ms);

    sy::set_multicast(true);
    e1->set_time(show_time(60e6));
    ASSERT_TRUE(g.step_until({e1.get(), e2.get()},
                             [&] { return std::abs(ms_of(*e2) - 60000.0) < 100.0 && e2->multicast_mode() == 1; }));
    EXPECT_EQ(e1->address(), "236.10.10.8");
    EXPECT_EQ(e1->multicast_mode(), 1);
    EXPECT_TRUE(e1->is_master());
}

TEST(time_engine_sync, follow_mode_2_switches_sync_off_and_back_starts_a_new_election)
{
    sy::set_multicast(true);
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.2/32"));
    auto e1 = sy::make_engine("127.0.0.1", 100000);
    auto e2 = sy::make_engine("127.0.0.2", 100000);
    group g{{e1.get(), e2.get()}};
    std::int64_t pump_ms = 0;
    auto no_sleep = [](std::int64_t) {};
    auto pump_clock = [&] { return pump_ms; };
    ks::time_sync_pump p1(no_sleep, pump_clock);
    ks::time_sync_pump p2(no_sleep, pump_clock);
    ks::time_sync_pump::server_state sender;
    sender.sends = true;
    auto tick = [&](const ks::time_sync_pump::server_state& s2) {
        pump_ms += 200;
        g.at(g.now_ms + 10);
        p1.tick(*e1, sender);
        p2.tick(*e2, s2);
        return e1->is_master() && e2->master_id() == 1 && p1.is_master();
    };
    ASSERT_TRUE(kesa::test::net::eventually([&] { return tick(sender); }));

    auto preview = sender;
    preview.playhead_follow_mode = 2;
    tick(preview);
    EXPECT_FALSE(e2->network_sync());
    EXPECT_EQ(e2->master_id(), -1);
    // Sync off: the master's lines no longer move this clock.
    e2->set_time(show_time(77e6));
    for (int i = 0; i < 5; ++i)
        tick(preview);
    EXPECT_DOUBLE_EQ(ms_of(*e2), 77000.0 + 50.0);

    // Back on: a new election, which the lowest identity wins again.
    ASSERT_TRUE(kesa::test::net::eventually([&] { return tick(sender); }));
    EXPECT_TRUE(e2->network_sync());
    EXPECT_NEAR(ms_of(*e2), ms_of(*e1), jump_threshold_ms);

    // "Offline": the pump does nothing at all.
    auto offline = sender;
    offline.offline = true;
    offline.playhead_follow_mode = 2;
    p2.tick(*e2, offline);
    EXPECT_TRUE(e2->network_sync());
}
