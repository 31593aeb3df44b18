// UDP unicast on loopback: lazy binding, receive modes, oversized datagrams,
// failures and the unlocked receive that a close wakes up.
#include <thread>

#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "kesa/socket/socket_udp.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

/// A port that is free right now on 127.0.0.1.
std::uint16_t free_udp_port()
{
    net::fd_guard probe = net::bound_socket(SOCK_DGRAM);
    return net::local_port(probe.get());
}

} // namespace

TEST(socket_udp, sends_and_receives_on_loopback)
{
    net::fd_guard peer = net::bound_socket(SOCK_DGRAM);
    const std::uint16_t peer_port = net::local_port(peer.get());
    const std::uint16_t port = free_udp_port();

    ks::socket_udp udp(1);
    std::string out = "unchanged";
    log_capture log;
    // Nothing there yet: negative, `out` untouched, no message.
    EXPECT_LT(udp.receive(out, port, "", 1500, "127.0.0.1"), 0);
    EXPECT_EQ(out, "unchanged");

    EXPECT_EQ(udp.send(std::string("hello"), peer_port, "127.0.0.1"), 5);
    std::string from;
    EXPECT_EQ(net::read_datagram(peer.get(), 2000, &from), "hello");
    EXPECT_EQ(from, "127.0.0.1");

    // A name without a dot is looked up.
    EXPECT_EQ(udp.send(std::string("named"), peer_port, "localhost"), 5);
    EXPECT_EQ(net::read_datagram(peer.get()), "named");

    net::send_datagram(peer.get(), "answer", "127.0.0.1", port);
    ASSERT_TRUE(net::eventually([&] { return udp.receive(out, port, "", 1500, "127.0.0.1") > 0; }));
    EXPECT_EQ(out, "answer");
    EXPECT_EQ(udp.get_sender_address(), "127.0.0.1");

    // An empty address sends nothing.
    EXPECT_EQ(udp.send(std::string("x"), peer_port, ""), 0);
    EXPECT_EQ(net::read_datagram(peer.get(), 50), "");
    EXPECT_TRUE(log.records().empty());
}

TEST(socket_udp, binds_once_per_port_and_address)
{
    const std::uint16_t port = free_udp_port();
    const std::uint16_t other = free_udp_port();
    ks::socket_udp udp(1);
    std::string out;
    udp.receive(out, port, "", 0, "127.0.0.1");
    const auto first = udp.get_handle();
    EXPECT_EQ(net::local_port(static_cast<int>(first)), port);
    udp.receive(out, port, "", 0, "127.0.0.1");
    EXPECT_EQ(udp.get_handle(), first);
    // Another port opens a fresh handle bound there.
    udp.receive(out, other, "", 0, "127.0.0.1");
    EXPECT_EQ(net::local_port(static_cast<int>(udp.get_handle())), other);
}

TEST(socket_udp, shared_sockets_bind_the_same_port)
{
    const std::uint16_t port = free_udp_port();
    ks::socket_udp a(1);
    ks::socket_udp b(1);
    a.set_socket_shared(true);
    b.set_socket_shared(true);
    log_capture log;
    a.bind(port, "");
    b.bind(port, "");
    EXPECT_TRUE(log.records().empty());
}

TEST(socket_udp, bind_failure_is_logged_once_and_receive_failures_are_throttled)
{
    net::fd_guard holder = net::bound_socket(SOCK_DGRAM, "127.0.0.1");
    const std::uint16_t port = net::local_port(holder.get());
    ks::socket_udp udp(0); // blocking: must not wait forever on an unbound handle
    log_capture log;
    std::string out;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(udp.receive(out, port, "", 1500, "127.0.0.1"), 0);

    const auto bind_lines = log.containing("bind() Failed");
    ASSERT_EQ(bind_lines.size(), 1u);
    EXPECT_EQ(bind_lines[0].message,
              "SOCKET_UDP_V3::bind() : bind() Failed.\nIP : 127.0.0.1:" + std::to_string(port) +
                  "\nError: KESA_SOCKET_ERROR_ADDRINUSE");
    EXPECT_EQ(bind_lines[0].module, "global.network.socket.udp");
    // The receive failure is written at most once per period, with the note.
    const auto receive_lines = log.containing("socket_udp::receive from : ");
    ASSERT_LE(receive_lines.size(), 1u);
    if (!receive_lines.empty()) {
        EXPECT_EQ(receive_lines[0].message,
                  "socket_udp::receive from : 0.0.0.0 on port [" + std::to_string(port) +
                      "] failed with error : KESA_SOCKET_ERROR_INVAL\nlocal address : "
                      "127.0.0.1\n(Note: This issue may have been triggered several times.)");
        EXPECT_EQ(receive_lines[0].module, "global");
    }
}

TEST(socket_udp, oversized_datagrams_fail_instead_of_being_cut)
{
    const std::uint16_t port = free_udp_port();
    ks::socket_udp udp(1);
    udp.bind(port, "127.0.0.1");
    net::fd_guard peer = net::bound_socket(SOCK_DGRAM);
    std::string out = "unchanged";

    net::send_datagram(peer.get(), std::string(100, 'z'), "127.0.0.1", port);
    ASSERT_TRUE(net::wait_readable(static_cast<int>(udp.get_handle()), 2000));
    EXPECT_EQ(udp.receive(out, port, "", 16, "127.0.0.1"), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(ks::get_last_socket_error(), ks::error::msg_size);

    char small[16];
    net::send_datagram(peer.get(), std::string(100, 'y'), "127.0.0.1", port);
    ASSERT_TRUE(net::wait_readable(static_cast<int>(udp.get_handle()), 2000));
    EXPECT_EQ(udp.receive_from(small, sizeof(small)), -1);
    EXPECT_EQ(ks::get_last_socket_error(), ks::error::msg_size);

    // The next datagram that fits is whole.
    net::send_datagram(peer.get(), "fits", "127.0.0.1", port);
    ASSERT_TRUE(net::wait_readable(static_cast<int>(udp.get_handle()), 2000));
    EXPECT_EQ(udp.receive_from(small, sizeof(small)), 4);
    EXPECT_EQ(std::string(small, 4), "fits");
}

TEST(socket_udp, close_wakes_a_waiting_receive_from)
{
    const std::uint16_t port = free_udp_port();
    ks::socket_udp udp(0);
    udp.bind(port, "127.0.0.1");
    std::atomic<int> result {1};
    std::atomic<std::int32_t> error {0};
    std::thread receiver([&] {
        char buffer[64];
        result = udp.receive_from(buffer, sizeof(buffer));
        error = ks::get_last_socket_error();
    });
    // The receiver waits without the lock: sends through the object still work.
    net::fd_guard peer = net::bound_socket(SOCK_DGRAM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(udp.send(std::string("through"), net::local_port(peer.get()), "127.0.0.1"), 7);
    udp.close();
    receiver.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ks::error::intr);
    EXPECT_EQ(net::read_datagram(peer.get()), "through");

    // An unbound handle fails at once instead of waiting for nothing.
    ks::socket_udp unbound(0);
    char buffer[8];
    EXPECT_EQ(unbound.receive_from(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(ks::get_last_socket_error(), ks::error::inval);
}

TEST(socket_udp, misuse_of_the_address_parameter_is_reported_once)
{
    const std::uint16_t port = free_udp_port();
    ks::socket_udp udp(1);
    log_capture log;
    std::string out;
    udp.receive(out, port, "127.0.0.1", 0, "");
    udp.receive(out, port, "127.0.0.1", 0, "");
    const auto reports = log.containing("Assertion: address.empty()");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("Msg: The third parameter 'address'         of the receive method should not "
                                      "be use. If you want to receive on a specific interface,         use the "
                                      "fifth parameter 'local_address' instead"),
              std::string::npos);
}

TEST(socket_udp, address_texts_that_are_no_address)
{
    net::fd_guard peer = net::bound_socket(SOCK_DGRAM);
    const std::uint16_t peer_port = net::local_port(peer.get());
    ks::socket_udp udp(1);
    log_capture log;
    // A dotted text that does not convert is logged and not sent anywhere.
    EXPECT_EQ(udp.send(std::string("x"), peer_port, "127.0.0.x"), 0);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message,
              "SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_NONE.\nIP : "
              "127.0.0.x:" +
                  std::to_string(peer_port));

    log.clear();
    udp.bind(free_udp_port(), "0.0.0.0");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_NE(log.records()[0].message.find("inet_addr Failed and returned INADDR_ANY"), std::string::npos);
}
