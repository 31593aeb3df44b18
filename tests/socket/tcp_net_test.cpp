// TCP client and listening sockets on loopback against plain BSD peers:
// connecting, sending, receiving, refused and reset connections, probes.
#include <cstring>
#include <thread>

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "kesa/socket/socket_client.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

/// A client connected to a plain listener, and the accepted peer.
struct connected_pair {
    net::fd_guard listener = net::tcp_listener();
    ks::socket_client client;
    net::fd_guard peer;

    connected_pair()
    {
        const std::uint16_t port = net::local_port(listener.get());
        EXPECT_TRUE(client.connect("127.0.0.1", port, true));
        peer = net::accept_within(listener.get());
        EXPECT_GE(peer.get(), 0);
    }
};

std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

} // namespace

TEST(socket_client, connects_sends_and_receives)
{
    connected_pair c;
    EXPECT_TRUE(c.client.is_connected());
    EXPECT_EQ(c.client.get_peer_address(), "127.0.0.1");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.client.enable_tcp_no_delay(true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TCP-no-delay is on\n");
    EXPECT_FALSE(c.client.enable_tcp_no_delay(false));

    EXPECT_EQ(c.client.send_line("HELLO"), 6);
    EXPECT_EQ(net::read_bytes(c.peer.get(), 6), "HELLO\n");

    // Large sends go in chunks and all arrive, in order.
    for (std::size_t n : {std::size_t(7168), std::size_t(7169), std::size_t(100000)}) {
        const std::string data = pattern(n);
        std::string got;
        std::thread reader([&] { got = net::read_bytes(c.peer.get(), n); });
        EXPECT_EQ(c.client.send_bytes(data.data(), data.size()), static_cast<std::int32_t>(n));
        reader.join();
        EXPECT_EQ(got, data) << n;
    }

    // Blocking mode reads only what is pending and returns the total length.
    std::string out = "x";
    EXPECT_EQ(c.client.receive_bytes(out), 1);
    const std::string reply = pattern(10000);
    ASSERT_EQ(::send(c.peer.get(), reply.data(), reply.size(), 0), 10000);
    ASSERT_TRUE(net::eventually([&] {
        c.client.receive_bytes(out);
        return out.size() >= 10001;
    }));
    EXPECT_EQ(out, "x" + reply);
}

TEST(socket_client, non_blocking_receive_reads_everything_then_reports_would_block)
{
    connected_pair c;
    c.client.set_socket_mode(1);
    const std::string reply = pattern(10000);
    ASSERT_EQ(::send(c.peer.get(), reply.data(), reply.size(), 0), 10000);
    ASSERT_TRUE(net::eventually([&] {
        int pending = 0;
        ::ioctl(static_cast<int>(c.client.get_handle()), FIONREAD, &pending);
        return pending == 10000;
    }));

    log_capture log;
    std::string out;
    EXPECT_LT(c.client.receive_bytes(out), 0);
    EXPECT_EQ(ks::get_last_socket_error(), ks::error::would_block);
    EXPECT_EQ(out, reply);

    // An orderly close gives 0, with no message and the handle kept.
    const auto handle = c.client.get_handle();
    c.peer.reset();
    ASSERT_TRUE(net::eventually([&] {
        std::string more;
        return c.client.receive_bytes(more) == 0;
    }));
    EXPECT_EQ(c.client.get_handle(), handle);
    EXPECT_FALSE(c.client.is_connection_lost());
    EXPECT_TRUE(log.records().empty());
}

TEST(socket_client, reset_connection_is_logged_and_marked_lost)
{
    connected_pair c;
    net::close_with_reset(c.peer);
    ASSERT_TRUE(net::wait_readable(static_cast<int>(c.client.get_handle()), 2000));

    log_capture log;
    const std::string data = "payload";
    EXPECT_LT(c.client.send_bytes(data.data(), data.size()), 0);
    EXPECT_TRUE(c.client.is_connection_lost());
    const auto r = log.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message,
              "SOCKET::send_bytes() - send() Failed.\nIP : 127.0.0.1\nError : KESA_SOCKET_ERROR_CONNRESET");
    EXPECT_EQ(r[0].level, kesa::log_level_warning);
    EXPECT_EQ(r[0].module, "global.network.socket.client");
    // Failed sends never reset the handle.
    EXPECT_NE(c.client.get_handle(), ks::invalid_socket_handle);
    EXPECT_TRUE(c.client.is_connected());
}

TEST(socket_client, probe_of_a_dead_connection_logs_and_resets)
{
    connected_pair c;
    EXPECT_TRUE(c.client.is_valid());
    EXPECT_EQ(net::read_bytes(c.peer.get(), 42), "?UUID_3989D57F_17A4_46CD_9851_5E8E0DFF87BF");

    net::close_with_reset(c.peer);
    ASSERT_TRUE(net::wait_readable(static_cast<int>(c.client.get_handle()), 2000));
    log_capture log;
    EXPECT_FALSE(c.client.is_valid());
    EXPECT_FALSE(c.client.is_connected());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message,
              "SOCKET::is_valid() - send_bytes() Failed.\nIP : 127.0.0.1\nError : KESA_SOCKET_ERROR_CONNRESET");

    // The fresh handle is unconnected: the next probe says so, as a warning.
    log.clear();
    EXPECT_FALSE(c.client.is_valid());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "SOCKET::is_valid() : no connection to : \nError : KESA_SOCKET_ERROR_NOTCONN");
    EXPECT_EQ(log.records()[0].level, kesa::log_level_warning);
}

TEST(socket_client, unconnected_sends_are_quiet_but_mark_the_socket_lost)
{
    ks::socket_client client;
    log_capture log;
    EXPECT_LT(client.send_bytes("abc", 3), 0);
    EXPECT_EQ(ks::get_last_socket_error(), ks::error::not_conn);
    EXPECT_LT(client.send_line("abc"), 0);
    EXPECT_TRUE(client.is_connection_lost());
    EXPECT_TRUE(log.records().empty());
}

TEST(socket_client, refusal_is_logged_once_until_a_connect_succeeds)
{
    // A bound port that does not listen refuses connections.
    net::fd_guard closed_port = net::bound_socket(SOCK_STREAM);
    const std::uint16_t refused = net::local_port(closed_port.get());
    net::fd_guard listener = net::tcp_listener();
    const std::uint16_t open = net::local_port(listener.get());

    ks::socket_client client;
    log_capture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(client.connect("127.0.0.1", refused, false));
    auto lines = log.containing("connecting to ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              "connecting to 127.0.0.1:[" + std::to_string(refused) + "] KESA_SOCKET_ERROR_CONNREFUSED");
    EXPECT_EQ(lines[0].level, kesa::log_level_error);
    EXPECT_FALSE(client.is_valid()); // quiet: the refusal was reported
    EXPECT_EQ(log.records().size(), 1u);

    EXPECT_TRUE(client.connect("localhost", open, false));
    EXPECT_EQ(client.get_peer_address(), "127.0.0.1");
    EXPECT_FALSE(client.connect("127.0.0.1", refused, false));
    EXPECT_EQ(log.containing("connecting to ").size(), 2u);
}

TEST(socket_client, dotted_text_that_is_no_address_is_refused_without_connecting)
{
    ks::socket_client client;
    log_capture log;
    EXPECT_FALSE(client.connect("127.0.0.x", 9, false));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "Socket_Client_V3::connect() - invalid address : 127.0.0.x");
    EXPECT_FALSE(client.is_connected());
}

TEST(socket_client, stalled_peer_ends_a_non_blocking_send_with_a_time_out)
{
    connected_pair c;
    c.client.set_socket_mode(1);
    c.client.set_send_stall_timeout_ms(100);
    c.client.set_send_buffer_size(4096);
    const std::string data = pattern(8 << 20); // far more than both buffers hold
    log_capture log;
    EXPECT_LT(c.client.send_bytes(data.data(), data.size()), 0);
    EXPECT_EQ(ks::get_last_socket_error(), ks::error::timed_out);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message,
              "SOCKET::send_bytes() - send() Failed.\nIP : 127.0.0.1\nError : KESA_SOCKET_ERROR_TIMEDOUT");
    // A probe that would block says the connection is still there.
    EXPECT_TRUE(c.client.is_valid());
    EXPECT_EQ(log.records().size(), 1u);
}

TEST(socket_server, listens_and_accepts)
{
    ks::socket_server server(0, 8, 1);
    ASSERT_NE(server.get_handle(), ks::invalid_socket_handle);
    const int fd = static_cast<int>(server.get_handle());
    const std::uint16_t port = net::local_port(fd);

    // Non-blocking: nothing waiting returns at once.
    EXPECT_LT(::accept(fd, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);

    net::fd_guard peer = net::tcp_connect(port);
    ASSERT_GE(peer.get(), 0);
    ASSERT_TRUE(net::wait_readable(fd, 2000));
    const int accepted = ::accept(fd, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ks::socket connection(ks::accepted_handle {accepted});
    EXPECT_TRUE(connection.is_connected());
    EXPECT_EQ(connection.get_peer_address(), "127.0.0.1");
    ASSERT_EQ(::send(peer.get(), "ping", 4, 0), 4);
    std::string out;
    ASSERT_TRUE(net::eventually([&] {
        connection.receive_bytes(out);
        return out.size() == 4;
    }));
    EXPECT_EQ(out, "ping");
}

TEST(socket_server, port_in_use_is_logged_each_time_and_leaves_no_handle)
{
    net::fd_guard holder = net::tcp_listener();
    const std::uint16_t port = net::local_port(holder.get());
    log_capture log;
    for (int i = 0; i < 2; ++i) {
        ks::socket_server server(port, 8, 1);
        EXPECT_EQ(server.get_handle(), ks::invalid_socket_handle);
    }
    const auto failed = log.containing("failed to bind to port : ");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].message,
              "failed to bind to port : " + std::to_string(port) + " with error : KESA_SOCKET_ERROR_ADDRINUSE");
    EXPECT_EQ(failed[0].level, kesa::log_level_warning);
    EXPECT_EQ(failed[0].module, "global");
    EXPECT_EQ(log.containing("Creating server socket on port : " + std::to_string(port)).size(), 2u);
}
