// The cluster link's datagram channels: cluster datagrams by broadcast or
// multicast between two servers, show control over TCP and UDP, and the
// Host Keeper's loopback channel, against plain sockets. Multicast and
// broadcast stay inside the test's private network namespace.
#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/log_record.h"
#include "kesa/socket/host_keeper_command.h"
#include "kesa/socket/network_communication.h"
#include "kesa/system/path.h"
#include "kesa/system/process_launch.h"
#include "tests/socket/cluster_fixture.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

#include <netinet/in.h>

namespace ks = kesa::socket;
namespace net = kesa::test::net;
namespace cl = kesa::test::cluster;
using kesa::test::log_capture;
using names = std::vector<std::string>;
using hk = ks::host_keeper_command;

namespace {

class datagram_channels : public testing::Test {
protected:
    void SetUp() override
    {
        kesa::config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, true);
        cl::write_hosts_file(cl::hosts_file({"node-a", "node-b"}));
        a_ = cl::make_node(cl::three_nodes()[0], cl::three_nodes());
    }
    void TearDown() override { kesa::config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, true); }

    std::string udp_within(const std::function<std::string()>& get, int timeout_ms = 2000)
    {
        std::string got;
        net::eventually([&] { return !(got = get()).empty(); }, timeout_ms);
        return got;
    }

    std::unique_ptr<ks::network_communication> a_;
};

/// A plain UDP socket on the port of all addresses, sharing it.
net::fd_guard shared_udp(std::uint16_t port)
{
    return net::bound_socket(SOCK_DGRAM, "0.0.0.0", port);
}

void join(int fd, const char* group)
{
    ip_mreq m {};
    ::inet_pton(AF_INET, group, &m.imr_multiaddr);
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m));
}

} // namespace

TEST_F(datagram_channels, cluster_datagrams_follow_the_multicast_option)
{
    EXPECT_EQ(a_->get_multicast_mode(), -1);
    EXPECT_EQ(a_->get_udp_destination(), "127.255.255.255") << "broadcast from the first reset on";

    auto b = cl::make_node(cl::three_nodes()[1], cl::three_nodes());
    EXPECT_EQ(b->get_udp_message(), "") << "nothing waiting; b joins the group";
    net::fd_guard group_member = shared_udp(55504);
    join(group_member.get(), ks::network_communication::cluster_multicast_group);

    a_->send_udp_message("a is here 127.0.0.1");
    EXPECT_EQ(a_->get_multicast_mode(), 1);
    EXPECT_EQ(a_->get_udp_destination(), "236.11.11.8");
    EXPECT_EQ(udp_within([&] { return b->get_udp_message(); }), "a is here 127.0.0.1");
    EXPECT_EQ(net::read_datagram(group_member.get()), "a is here 127.0.0.1") << "one datagram, unchanged";

    // Each switch gives a link new sockets, so b switches (by receiving)
    // before a sends.
    kesa::config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, false);
    EXPECT_EQ(b->get_udp_message(), "");
    EXPECT_EQ(b->get_multicast_mode(), 0);
    a_->send_udp_message("by broadcast");
    EXPECT_EQ(a_->get_multicast_mode(), 0);
    EXPECT_EQ(a_->get_udp_destination(), "127.255.255.255");
    EXPECT_EQ(udp_within([&] { return b->get_udp_message(); }), "by broadcast");

    kesa::config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, true);
    EXPECT_EQ(b->get_udp_message(), "");
    a_->send_udp_message("multicast again");
    EXPECT_EQ(a_->get_udp_destination(), "236.11.11.8");
    EXPECT_EQ(udp_within([&] { return b->get_udp_message(); }), "multicast again");

    // A suspended link keeps still: what arrives is read and dropped, and it
    // sends nothing.
    b->set_suspended(true);
    a_->send_udp_message("while b is suspended");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b->get_udp_message(), "");
    b->set_suspended(false);
    EXPECT_EQ(b->get_udp_message(), "") << "the datagram is gone";
    a_->set_suspended(true);
    a_->send_udp_message("from a suspended link");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b->get_udp_message(), "");
}

TEST_F(datagram_channels, show_control_lines_come_first_and_answers_go_both_ways)
{
    net::fd_guard controller = net::tcp_connect(55503);
    ASSERT_GE(controller.get(), 0);
    const std::string lines = "play 1\nstop 2\n";
    ::send(controller.get(), lines.data(), lines.size(), 0);
    names got;
    ASSERT_TRUE(net::eventually([&] {
        for (std::string& m : a_->get_show_control_udp_message())
            got.push_back(std::move(m));
        return got.size() >= 2;
    }));
    EXPECT_EQ(got, (names{"play 1", "stop 2"}));

    a_->set_suspended(true); // show control goes on regardless
    net::fd_guard udp_controller = net::bound_socket(SOCK_DGRAM, "127.0.0.9");
    net::send_datagram(udp_controller.get(), "goto 3", "127.0.0.1", 55503);
    const std::string line = "fade 4\n";
    ::send(controller.get(), line.data(), line.size(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got.clear();
    ASSERT_TRUE(net::eventually([&] {
        for (std::string& m : a_->get_show_control_udp_message())
            got.push_back(std::move(m));
        return got.size() >= 2;
    }));
    EXPECT_EQ(got, (names{"fade 4", "goto 3"})) << "the datagram comes after the TCP lines";

    // The answer: one datagram to the cluster destination on the
    // show-control port, one line to every show-control client.
    net::fd_guard listener = shared_udp(55503);
    a_->send_to_all_hosts("status ok");
    EXPECT_EQ(net::read_datagram(listener.get()), "status ok");
    EXPECT_EQ(net::read_bytes(controller.get(), 10), "status ok\n");
}

TEST_F(datagram_channels, host_keeper_commands_are_answered_on_loopback)
{
    EXPECT_EQ(a_->get_host_keeper_messages(), names{""}) << "one empty text when nothing waited";
    net::fd_guard keeper = net::bound_socket(SOCK_DGRAM, "127.0.0.1", ks::network_communication::host_keeper_send_port);
    int quits = 0;
    log_capture log;

    net::send_datagram(keeper.get(), hk::write(hk::get_executable, "", ""), "127.0.0.1", 56503);
    ASSERT_TRUE(net::eventually([&] {
        hk::answer_messages(*a_, [&] { ++quits; });
        return net::wait_readable(keeper.get(), 0);
    }));
    std::uint32_t type = 0;
    std::string value;
    std::string bin;
    ASSERT_TRUE(hk::read(net::read_datagram(keeper.get()), type, value, bin));
    EXPECT_EQ(type, hk::executable);
    EXPECT_EQ(value, kesa::system::get_module_file_name());
    EXPECT_EQ(bin, kesa::system::get_file_name(value, true));
    EXPECT_EQ(bin.find('/'), std::string::npos);

    for (std::uint32_t t : {5u, hk::quit})
        net::send_datagram(keeper.get(), hk::write(t, "", ""), "127.0.0.1", 56503);
    ASSERT_TRUE(net::eventually([&] {
        hk::answer_messages(*a_, [&] { ++quits; });
        return quits == 1;
    }));
    const auto invalid = log.containing("Received invalid Host Keeper command : ");
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_EQ(invalid[0].message, "Received invalid Host Keeper command : 5");
    EXPECT_EQ(invalid[0].level, kesa::log_level_error);
    EXPECT_EQ(net::read_datagram(keeper.get(), 100), "") << "only a request for the executable is answered";

    // The channel listens on loopback only.
    net::send_datagram(keeper.get(), hk::write(hk::quit, "", ""), "127.0.0.2", 56503);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hk::answer_messages(*a_, [&] { ++quits; });
    EXPECT_EQ(quits, 1);
}
