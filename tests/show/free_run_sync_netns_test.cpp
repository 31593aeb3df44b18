// Free-running clips of two shows kept in step over UDP (127.0.0.1 the
// master, 127.0.0.2 the slave, in the test's own network namespace): the
// master's positions travel in the sync line's FRS part, the slave moves
// media and compositions that drifted past the threshold and leaves the
// others; its play head belongs to the master.
#include <map>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_follow.h"
#include "tests/show/sync_fixture.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

namespace sy = kesa::test::sync;

/// A show on one loopback address with ten free-running media layers and
/// one free-running composition layer, clip ids 1001.. and 2001 in every show.
struct networked_show {
    explicit networked_show(const std::string& ip)
    {
        time_engine& e = clock();
        e.set_frame_counter_rate(1000.0);
        e.set_frame_counter(now_ms);
        e.set_network_id(sy::network_id_of(ip));
        e.udp_receive_sync();
        sub_sequence* root = show.get_show_data().sequence_interface_.current_sequence()->sub_sequences_[0];
        for (int i = 0; i <= 10; ++i) {
            layer* l = root->add_layer(-1, false);
            auto clip = std::make_shared<layer_container>();
            clip->set_media_mode(i < 10 ? clip_kind::media : 20);
            clip->id = i < 10 ? 1001 + i : 2001;
            clip->set_value(9, 1.0); // free run
            l->add_container(clip);
            l->current_container_id = clip->id;
            (i < 10 ? media : composition) = l;
            if (i < 10)
                media_layers.push_back(l);
        }
        composition->pause_free_run(); // held: the position stays where the test puts it
        follow().media_position = [this](layer& l) { return frames[&l]; };
        follow().seek_media = [this](layer& l, std::int64_t f) {
            frames[&l] = f;
            ++seeks;
        };
    }
    time_engine& clock() { return show.get_show_data().show_clock_; }
    show_follow_state& follow() { return show.follow_state(); }

    std::uint32_t now_ms = 100000;
    show_interface show;
    std::vector<layer*> media_layers;
    layer* media = nullptr;
    layer* composition = nullptr;
    std::map<layer*, std::int64_t> frames;
    int seeks = 0;
};

/// The master's frame: its free-run positions, its sync line, and both
/// sides reading what arrived, 10 ms after the previous frame.
void exchange(networked_show& master, networked_show& slave, std::uint32_t& now)
{
    now += 10;
    master.clock().set_frame_counter(now);
    slave.clock().set_frame_counter(now);
    send_free_run_sync(master.show);
    master.clock().send_sync();
    for (int i = 0; i < 8; ++i) {
        slave.clock().udp_receive_sync();
        master.clock().udp_receive_sync();
    }
}

/// Frames until the first show is master and the second hears it; what
/// came during the election is dropped.
bool elect(networked_show& master, networked_show& slave, std::uint32_t& now)
{
    const bool elected = kesa::test::net::eventually([&] {
        exchange(master, slave, now);
        return master.clock().is_master() && slave.clock().master_id() == master.clock().ip_id();
    });
    receive_free_run_sync(slave.show);
    return elected;
}

TEST(free_run_sync, slaves_follow_the_masters_free_running_clips)
{
    sy::set_multicast(true);
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.2/32"));
    networked_show master("127.0.0.1");
    networked_show slave("127.0.0.2");
    std::uint32_t now = 100000;
    auto exchange = [&] { show::exchange(master, slave, now); };
    ASSERT_TRUE(elect(master, slave, now));

    for (layer* l : master.media_layers)
        master.frames[l] = 100;
    master.composition->set_free_run_ms(5000);
    slave.frames[slave.media_layers[0]] = 101; // 1 frame off: left alone
    for (std::size_t i = 1; i < 10; ++i)
        slave.frames[slave.media_layers[i]] = 97; // 3 frames off: sought
    slave.composition->set_free_run_ms(5050);  // 50 ms at 30 fps (threshold 66.7 ms): left alone

    kesa::test::log_capture log;
    exchange();
    const auto carried = slave.clock().free_run_positions();
    ASSERT_EQ(carried.size(), 11u);
    EXPECT_EQ(carried.at(1001), 100);
    EXPECT_EQ(carried.at(2001), 5000);
    receive_free_run_sync(slave.show);
    EXPECT_TRUE(slave.clock().free_run_positions().empty()) << "each position is applied once";
    EXPECT_EQ(slave.seeks, 9);
    for (layer* l : slave.media_layers)
        EXPECT_EQ(slave.frames[l], l == slave.media_layers[0] ? 101 : 100);
    EXPECT_EQ(slave.composition->free_run_ms(), 5050);
    EXPECT_EQ(log.containing("Freerun Re-Sync Media").size(), 1u) << "ten drifting layers, one line";
    EXPECT_TRUE(log.containing("Freerun Re-Sync Composition").empty());

    slave.composition->set_free_run_ms(5100); // 100 ms off: moved
    exchange();
    receive_free_run_sync(slave.show);
    EXPECT_EQ(slave.composition->free_run_ms(), 5000);
    EXPECT_EQ(log.containing("Freerun Re-Sync Composition").size(), 1u);

    // A master media layer without an open player reports -1.
    master.follow().media_position = nullptr;
    exchange();
    EXPECT_EQ(slave.clock().free_run_positions().at(1001), -1);

    // The slave's play head belongs to its master; "Preview Programming" lets a forced move through.
    const timing::time before = slave.clock().current_time();
    time_line& line = slave.show.get_show_controller().time_line_;
    for (bool force : {false, true}) {
        slave.show.set_current_time(timing::time(77e6), 0, force);
        EXPECT_EQ(slave.clock().current_time(), before) << force;
    }
    line.playhead_follow_mode = 2;
    slave.show.set_current_time(timing::time(77e6), 0, false);
    EXPECT_EQ(slave.clock().current_time(), before);
    slave.show.set_current_time(timing::time(77e6), 0, true);
    EXPECT_EQ(line.time_current.usec, slave.clock().current_time().usec);
    EXPECT_NEAR(slave.clock().current_time().usec, 77e6, 1.0);
}

/// Screen 5 of a show's sequence runs on its own clock; the proxy that
/// renders it holds a master layer (clip 3001) in a sub-sequence on its own clock.
sub_sequence* add_free_screen(networked_show& s)
{
    sequence* seq = s.show.get_show_data().sequence_interface_.current_sequence();
    sub_sequence* own = seq->add_sub_sequence(5);
    own->ite = true;
    seq->sub_sequences_.push_back(own);
    auto& holder = seq->free_render_proxies_[5];
    holder = std::make_unique<free_render_proxies>();
    holder->first = std::make_unique<sequence_proxy>();
    holder->second = std::make_unique<sequence_proxy>();
    auto* copy = new sub_sequence_proxy();
    copy->sequence_screen_id = 5;
    copy->ite = true;
    holder->first->sub_sequences_.push_back(copy);
    layer* l = copy->add_layer(-1, false);
    auto clip = std::make_shared<layer_container>();
    clip->set_media_mode(clip_kind::master);
    clip->id = 3001;
    l->add_container(clip);
    l->current_container_id = clip->id;
    l->name = "Screen 5";
    return copy;
}

TEST(free_run_sync, a_master_layer_carries_its_own_clock_and_the_slave_reanchors_it)
{
    sy::set_multicast(true);
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.2/32"));
    networked_show master("127.0.0.1");
    networked_show slave("127.0.0.2");
    sub_sequence* master_screen = add_free_screen(master);
    sub_sequence* slave_screen = add_free_screen(slave);
    std::uint32_t now = 100000;
    auto exchange = [&] { show::exchange(master, slave, now); };
    ASSERT_TRUE(elect(master, slave, now));

    auto at_frame = [](sub_sequence* u, std::int64_t f) {
        std::lock_guard<std::recursive_mutex> lock(u->clock_.mutex());
        u->clock_.set_speed(0.0);
        timing::time t;
        t.from_frame(f);
        u->clock_.set_time(t);
    };
    auto frame_of = [](sub_sequence* u) {
        std::lock_guard<std::recursive_mutex> lock(u->clock_.mutex());
        return u->clock_.current_time().to_frame();
    };
    struct drift_case {
        std::int64_t slave_frame;
        std::int64_t expected;
    };
    // The master's screen stands at frame 300; two frames off stay, three are re-anchored.
    const drift_case cases[] = {{302, 302}, {298, 298}, {303, 300}, {250, 300}};
    at_frame(master_screen, 300);
    for (const drift_case& c : cases) {
        at_frame(slave_screen, c.slave_frame);
        exchange();
        ASSERT_EQ(slave.clock().free_run_positions().count(3001), 1u) << "the master sent its screen's frame";
        EXPECT_EQ(slave.clock().free_run_positions().at(3001), 300);
        receive_free_run_sync(slave.show);
        EXPECT_EQ(frame_of(slave_screen), c.expected) << c.slave_frame;
    }

    // A layer whose sub-sequence runs on the show clock sends nothing for its master clip.
    master_screen->ite = false;
    exchange();
    EXPECT_EQ(slave.clock().free_run_positions().count(3001), 0u);
}

} // namespace
} // namespace kesa::show
