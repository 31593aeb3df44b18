// Broadcast, multicast and name lookups, run inside a private network
// namespace whose only interface is loopback (with multicast on and a
// 224.0.0.0/4 route): nothing can leave the machine.
#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "kesa/socket/socket_client.h"
#include "kesa/socket/socket_udp.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

std::uint16_t free_udp_port()
{
    net::fd_guard probe = net::bound_socket(SOCK_DGRAM, "0.0.0.0");
    return net::local_port(probe.get());
}

/// Receives with the object until a datagram arrives or `timeout_ms` passes.
std::string receive_within(ks::socket_udp& udp, std::uint16_t port, int timeout_ms = 2000)
{
    std::string out;
    net::eventually([&] { return udp.receive(out, port, "", 0, "") > 0; }, timeout_ms);
    return out;
}

} // namespace

TEST(socket_udp_broadcast, reaches_receivers_bound_to_any_address)
{
    const std::uint16_t port = free_udp_port();
    ks::socket_udp receiver(1);
    receiver.set_socket_shared(true);
    receiver.bind(port, "");
    ks::socket_udp sender(1);
    log_capture log;
    EXPECT_EQ(sender.send(std::string("to everyone"), port, "127.255.255.255"), 11);
    EXPECT_EQ(receive_within(receiver, port), "to everyone");
    EXPECT_EQ(receiver.get_sender_address(), "127.0.0.1");
    EXPECT_TRUE(log.records().empty());
}

TEST(socket_udp_multicast, join_receive_and_leave_on_loopback)
{
    const std::string group = "236.10.10.8";
    const std::uint16_t port = free_udp_port();
    ks::socket_udp receiver(1);
    receiver.set_socket_shared(true);
    receiver.bind(port, "");
    ASSERT_EQ(receiver.join_multicast_group(group, "127.0.0.1"), 0);
    // A second shared socket on the same port joined on the default interface.
    ks::socket_udp second(1);
    second.set_socket_shared(true);
    second.bind(port, "");
    ASSERT_EQ(second.join_multicast_group(group, ""), 0);

    ks::socket_udp sender(1);
    EXPECT_EQ(sender.set_multicast_interface("127.0.0.1"), 0);
    EXPECT_EQ(sender.set_multicast_ttl(1), 0);
    EXPECT_EQ(sender.send(std::string("show time"), port, group), 9);
    EXPECT_EQ(receive_within(receiver, port), "show time");
    EXPECT_EQ(receive_within(second, port), "show time");
    EXPECT_EQ(receiver.get_sender_address(), "127.0.0.1");

    EXPECT_EQ(receiver.leave_multicast_group(group, "127.0.0.1"), 0);
    EXPECT_EQ(sender.send(std::string("after leave"), port, group), 11);
    EXPECT_EQ(receive_within(second, port), "after leave");
    EXPECT_EQ(receive_within(receiver, port, 100), "");

    log_capture log;
    EXPECT_LT(receiver.join_multicast_group("10.0.0.1", ""), 0); // not a group
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message.rfind("SOCKET::socket_udp::join_multicast_group() - Failed.\nError : ", 0), 0u);
    EXPECT_EQ(log.records()[0].level, kesa::log_level_error);
}

TEST(socket_udp_names, unresolvable_host_is_not_sent_as_a_broadcast)
{
    const std::uint16_t port = free_udp_port();
    ks::socket_udp listener(1);
    listener.bind(port, "");
    ks::socket_udp sender(1);
    log_capture log;
    EXPECT_EQ(sender.send(std::string("lost?"), port, "kesa-no-such-host"), 0);
    const auto r = log.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message,
              "SOCKET_UDP_V3::send() - host name not resolved, datagram not sent.\nIP : "
              "kesa-no-such-host:" +
                  std::to_string(port));
    EXPECT_EQ(r[0].level, kesa::log_level_error);
    EXPECT_EQ(r[0].module, "global.network.socket.udp");
    EXPECT_EQ(receive_within(listener, port, 100), "");

    ks::host_info host;
    host.resolve("kesa-no-such-host");
    EXPECT_EQ(host.ip_address, "-1");
    EXPECT_EQ(host.last_octet, -1);
}

TEST(socket_client_names, unresolvable_host_fails_before_connecting)
{
    ks::socket_client client;
    log_capture log;
    EXPECT_FALSE(client.connect("kesa-no-such-host", 80, true));
    const auto r = log.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message.rfind("gethostbyname failed : ", 0), 0u);
    EXPECT_EQ(r[0].level, kesa::log_level_error);
    EXPECT_FALSE(client.is_connected());
}
