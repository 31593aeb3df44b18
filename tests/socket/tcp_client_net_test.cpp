// The TCP client thread on loopback against a Python peer and against our own
// server: the frames it writes, how it cuts what arrives, reconnecting after
// the server restarts, giving up, flood and stall handling, and the
// collector that deletes clients once their queue is written.
#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/socket/tcp_client.h"
#include "kesa/socket/tcp_server.h"
#include "tests/socket/loopback_peer.h"
#include "tests/socket/python_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

const std::string D(ks::message_delimiter);

/// A Python peer that listens on a free port; `port` is known once it printed it.
struct listening_peer {
    explicit listening_peer(net::peer_steps after_listen)
        : peer(net::peer_steps().listen().accept().then(after_listen))
    {
        port = std::stoi(peer.wait_line("port "));
    }
    net::python_peer peer;
    int port = 0;
};

std::vector<std::string> received_within(ks::tcp_client& client, std::size_t count, int timeout_ms = 5000)
{
    std::vector<std::string> all;
    net::eventually(
        [&] {
            for (auto& m : client.get_received(true))
                all.push_back(std::move(m));
            return all.size() >= count;
        },
        timeout_ms);
    return all;
}

} // namespace

TEST(tcp_client, writes_frames_in_line_mode_and_without)
{
    listening_peer server(net::peer_steps().recv(4 * D.size() + 6, 3000));
    ks::tcp_client client("127.0.0.1", server.port, D, "writer");
    ASSERT_TRUE(net::eventually([&] { return client.is_connected(); }));
    EXPECT_EQ(client.get_address(), "127.0.0.1");
    EXPECT_TRUE(client.is_connected_and_valid());
    client.send("a");
    client.send("b");
    ASSERT_TRUE(net::eventually([&] { return client.outgoing_count() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.set_line_mode(false);
    client.send("c");
    // The probe above wrote a keep-alive first.
    EXPECT_EQ(server.peer.received(), "?" + D + "a" + D + "\n" + "b" + D + "\n" + "c" + D);
}

TEST(tcp_client, line_mode_frames_reach_a_server_with_the_newline_in_front)
{
    ks::tcp_server server(0);
    ks::tcp_client client("127.0.0.1", server.get_listening_port(), D, "lines");
    client.send("a");
    ASSERT_TRUE(net::eventually([&] { return client.is_connected(); }));
    // Texts queued before the connection was up are dropped, so send again.
    std::list<std::string> got;
    net::eventually([&] {
        client.send("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server.take_received(got);
        return !got.empty();
    });
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "a");
    client.send("b");
    std::vector<std::string> rest;
    net::eventually([&] {
        server.take_received(got);
        rest.insert(rest.end(), got.begin(), got.end());
        return !rest.empty() && rest.back() == "\nb";
    });
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "\nb");
}

TEST(tcp_client, cuts_received_bytes_and_drops_empty_and_keep_alive_pieces)
{
    const std::string stream = "a" + D + D + "?" + D + "??" + D + "split" + D + "tail";
    listening_peer server(
        net::peer_steps().pieces({stream.substr(0, 3), stream.substr(3, 50), stream.substr(53)}, 30).sleep(500));
    ks::tcp_client client("127.0.0.1", server.port, D, "reader");
    EXPECT_EQ(received_within(client, 3), (std::vector<std::string>{"a", "??", "split"}));
    EXPECT_TRUE(client.get_received(false).empty());

    // Peek twice, then take.
    listening_peer again(net::peer_steps().send("x" + D).sleep(500));
    // The client is reconnecting to the peer that left, and a port change
    // made while a connection attempt runs is ignored: ask until it is taken.
    ASSERT_TRUE(net::eventually([&] {
        client.set_port(again.port);
        return !client.get_received(false).empty();
    }));
    EXPECT_EQ(client.get_received(false), std::vector<std::string>{"x"});
    EXPECT_EQ(client.get_received(false), std::vector<std::string>{"x"});
    std::vector<std::string> taken = {"old"};
    client.take_received(taken);
    EXPECT_EQ(taken, std::vector<std::string>{"x"});
    EXPECT_TRUE(client.get_received(true).empty());
}

TEST(tcp_client, empty_host_never_connects_and_drops_what_is_queued)
{
    ks::tcp_client client("", 1, D, "");
    client.send("lost");
    ASSERT_TRUE(net::eventually([&] { return client.outgoing_count() == 0; }));
    EXPECT_FALSE(client.is_connected());
    EXPECT_EQ(client.get_attempts(), 0);
    EXPECT_EQ(client.get_client_name(), "");
}

TEST(tcp_client, reconnects_after_the_server_restarts)
{
    auto server = std::make_unique<ks::tcp_server>(0);
    const int port = server->get_listening_port();
    ks::tcp_client client("127.0.0.1", port, D, "cluster");
    client.set_line_mode(false);
    auto exchange = [&](const std::string& text) {
        std::list<std::string> got;
        return net::eventually(
            [&] {
                client.send(text);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                server->take_received(got);
                return std::find(got.begin(), got.end(), text) != got.end();
            },
            8000);
    };
    ASSERT_TRUE(exchange("before"));
    server.reset();
    server = std::make_unique<ks::tcp_server>(port);
    ASSERT_EQ(server->get_listening_port(), port);
    EXPECT_TRUE(exchange("after"));
    EXPECT_TRUE(client.is_connected());
    // And the way back.
    server->send_to_all("welcome back");
    EXPECT_EQ(received_within(client, 1), std::vector<std::string>{"welcome back"});
}

TEST(tcp_client, gives_up_after_the_allowed_attempts)
{
    net::fd_guard probe = net::bound_socket(SOCK_STREAM);
    const std::uint16_t closed_port = net::local_port(probe.get());
    probe.reset();
    log_capture log;
    ks::tcp_client client("127.0.0.1", closed_port, D, "doomed");
    client.set_max_attempts(3);
    ASSERT_TRUE(net::eventually(
        [&] { return !log.containing("] has been failing for too long. Stopping client thread").empty(); }, 10000));
    EXPECT_EQ(client.get_attempts(), 4);
    // Only the first failure of the process is reported.
    EXPECT_EQ(log.containing("tcp_client : connection to [127.0.0.1:").size(), 1u);
    client.restart();
    EXPECT_EQ(client.get_attempts(), 0);
}

TEST(tcp_client, a_server_flooding_without_delimiter_is_disconnected)
{
    listening_peer server(net::peer_steps().flood(256u << 20, 15000));
    log_capture log;
    ks::tcp_client client("127.0.0.1", server.port, D, "flooded");
    client.set_max_message_bytes(1 << 20);
    const std::string result = server.peer.wait_line("flood ", 25000);
    EXPECT_NE(result.find("closed"), std::string::npos) << result;
    EXPECT_FALSE(log.containing("bytes without a delimiter. The connection is dropped.").empty());
    EXPECT_TRUE(client.get_received(true).empty());
}

TEST(tcp_client, a_stalled_server_costs_frames_not_the_thread)
{
    listening_peer server(net::peer_steps().sleep(5000));
    log_capture log;
    auto client = std::make_unique<ks::tcp_client>("127.0.0.1", server.port, D, "stalled");
    client->set_line_mode(false);
    ASSERT_TRUE(net::eventually([&] { return client->is_connected(); }));
    const std::string big(256 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
        client->send(big);
    ASSERT_TRUE(net::eventually([&] { return !log.containing("takes no data").empty(); }, 5000));
    // The thread is still responsive: it stops promptly.
    client.reset();
}

TEST(tcp_client_garbage_collector, deletes_clients_after_their_queue_is_written)
{
    listening_peer server(net::peer_steps().recv_frames(D, 3, 5000));
    auto* client = new ks::tcp_client("127.0.0.1", server.port, D, "one-shot");
    client->set_line_mode(false);
    ASSERT_TRUE(net::eventually([&] { return client->is_connected(); }));
    client->send("1");
    client->send("2");
    client->send("3");
    auto& collector = ks::tcp_client_garbage_collector::instance();
    collector.add(client);
    collector.add(nullptr);
    EXPECT_EQ(server.peer.received(), "1" + D + "2" + D + "3" + D);
    EXPECT_TRUE(net::eventually([&] { return collector.pending() == 0; }));
    ks::tcp_client_garbage_collector::destroy_instance();
}
