// The TCP server thread and its framed connections on loopback, against an
// independent peer written on Python's socket module: byte-exact framing,
// keep-alives, split and coalesced frames, peers that stall, vanish
// mid-frame or flood without a delimiter, and the bounds of every queue.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/socket/peer_socket.h"
#include "kesa/socket/tcp_server.h"
#include "tests/socket/loopback_peer.h"
#include "tests/socket/python_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

const std::string D(ks::message_delimiter);

/// Takes gathered messages until `count` arrived or `timeout_ms` passed.
std::vector<std::string> take_messages(ks::tcp_server& server, std::size_t count, int timeout_ms = 15000)
{
    std::vector<std::string> all;
    net::eventually(
        [&] {
            std::list<std::string> got;
            server.take_received(got);
            all.insert(all.end(), got.begin(), got.end());
            return all.size() >= count;
        },
        timeout_ms);
    return all;
}

// The largest buffer the kernel grows a TCP socket's side to.
std::uint64_t kernel_buffer_max(const std::string& name)
{
    std::ifstream in("/proc/sys/net/ipv4/" + name);
    std::uint64_t low = 0, initial = 0, high = 6u << 20;
    in >> low >> initial >> high;
    return high;
}

std::string pattern(std::size_t n, char seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + i % 23);
    return s;
}

} // namespace

TEST(tcp_server, frames_are_byte_exact_both_ways)
{
    ks::tcp_server server(0);
    // A keep-alive may land in the same read as the last frame on a slow run.
    server.set_probe_period_ms(0);
    const int port = server.get_listening_port();
    ASSERT_GT(port, 0);

    const std::string typed = std::string("\x2a\x00\x00\x80", 4) + "<cmd>\x00\xff</cmd>";
    const std::string stream = "abc" + D + "?" + D + D + "??" + D + typed + D + "a" + D + "b" + D + "c" + D;
    // Split inside a payload, inside a delimiter and right after a "?".
    net::python_peer peer(net::peer_steps()
                              .connect(port)
                              .pieces({stream.substr(0, 2), stream.substr(2, 20), stream.substr(22, 43),
                                       stream.substr(65)},
                                      30)
                              .recv_frames(D, 2, 3000));
    EXPECT_EQ(take_messages(server, 7),
              (std::vector<std::string>{"abc", "", "??", typed, "a", "b", "c"}));

    ASSERT_TRUE(net::eventually([&] { return server.get_client_count() == 1; }));
    EXPECT_EQ(server.get_clients(), std::vector<std::string>{"127.0.0.1"});
    server.send_to_all("hello");
    server.send_to_client(typed, "127.0.0.1");
    EXPECT_EQ(peer.received(), "hello" + D + typed + D);
    EXPECT_EQ(peer.finish(), 0);

    std::list<std::string> none;
    server.take_received(none);
    EXPECT_TRUE(none.empty());
}

TEST(tcp_server, probes_with_keep_alives_unless_turned_off)
{
    for (const int period : {40, 0}) {
        ks::tcp_server server(0);
        server.set_probe_period_ms(period);
        net::python_peer peer(
            net::peer_steps().connect(server.get_listening_port()).send("?" + D).recv(84, 600));
        const std::string got = peer.received();
        if (period > 0)
            EXPECT_EQ(got, "?" + D + "?" + D);
        else
            EXPECT_EQ(got, "");
        // A keep-alive sent back never reaches the owner.
        EXPECT_TRUE(take_messages(server, 1, 100).empty());
    }
}

TEST(tcp_server, custom_delimiter_applies_to_live_and_new_connections)
{
    ks::tcp_server server(0);
    server.set_probe_period_ms(0);
    const int port = server.get_listening_port();
    net::fd_guard first = net::tcp_connect(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(net::eventually([&] { return server.get_client_count() == 1; }));
    server.set_delimiter("\n");
    EXPECT_EQ(server.get_delimiter(), "\n");
    net::python_peer second(net::peer_steps().connect(port).send("line two\n").recv(9, 2000));
    ::send(first.get(), "line one\n", 9, 0);
    std::vector<std::string> got = take_messages(server, 2);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"line one", "line two"}));
    ASSERT_TRUE(net::eventually([&] { return server.get_client_count() == 2; }));
    server.send_to_all("reply");
    EXPECT_EQ(second.received(), "reply\n");
    EXPECT_EQ(net::read_bytes(first.get(), 6), "reply\n");
}

TEST(tcp_server, lost_clients_are_removed_and_partial_frames_never_delivered)
{
    // A peer that goes away in the middle of a frame, by an orderly close or
    // by a reset: the half frame is discarded and the connection removed.
    for (const bool reset : {false, true}) {
        ks::tcp_server server(0);
        server.set_probe_period_ms(20);
        log_capture log;
        net::peer_steps steps;
        steps.connect(server.get_listening_port()).send("whole" + D + "half of a fr").sleep(100);
        if (reset)
            steps.reset();
        else
            steps.close();
        net::python_peer peer(steps);
        EXPECT_EQ(take_messages(server, 1), std::vector<std::string>{"whole"});
        EXPECT_EQ(peer.finish(), 0);
        ASSERT_TRUE(net::eventually([&] { return !log.containing("is shutting down").empty(); }, 5000)) << reset;
        EXPECT_TRUE(net::eventually([&] { return server.get_client_count() == 0; }));
        EXPECT_FALSE(log.containing("done\n").empty());
        EXPECT_TRUE(take_messages(server, 1, 100).empty()) << reset;
    }
}

TEST(tcp_server, a_stalled_peer_is_dropped_without_holding_anyone_back)
{
    ks::tcp_server server(0);
    server.set_probe_period_ms(0);
    const int port = server.get_listening_port();
    log_capture log;
    // One peer never reads; the other reads everything.
    net::python_peer stalled(net::peer_steps().connect(port).sleep(20000));
    // More than the system's buffers of both sides take, however far they grow.
    const std::string frame = pattern(256 * 1024, 'a');
    const int frames = 80;
    net::python_peer reader(
        net::peer_steps().connect(port).recv(frames * (frame.size() + D.size()), 20000).sleep(15000));
    ASSERT_TRUE(net::eventually([&] { return server.get_client_count() == 2; }));
    for (int i = 0; i < frames; ++i)
        server.send_to_all(frame);

    std::string expected;
    for (int i = 0; i < frames; ++i)
        expected += frame + D;
    EXPECT_EQ(reader.received(25000) == expected, true);
    // The stalled connection cannot take a whole frame in time: the frame is
    // logged as lost and, half written, ends the connection.
    EXPECT_TRUE(net::eventually([&] { return server.get_client_count() == 1; }, 8000));
    EXPECT_FALSE(log.containing("Failed, packet will be lost.").empty());
}

TEST(tcp_server, a_flood_without_delimiter_is_cut_off_at_the_bound)
{
    ks::tcp_server server(0);
    server.set_probe_period_ms(0);
    server.set_max_message_bytes(1 << 20);
    log_capture log;
    const std::uint64_t total = 256ull << 20;
    net::python_peer flood(net::peer_steps().connect(server.get_listening_port()).flood(total, 15000));
    const std::string result = flood.wait_line("flood ", 25000);
    // The connection was dropped long before the flood was through: what got
    // out is the bound plus what both kernels buffer, which autotuning can
    // grow to their maxima (the receiving side's counted twice for overhead).
    EXPECT_NE(result.find("closed"), std::string::npos) << result;
    const std::uint64_t buffered = 2 * kernel_buffer_max("tcp_rmem") + kernel_buffer_max("tcp_wmem");
    EXPECT_LT(std::stoull(result), std::min<std::uint64_t>(total, buffered + (4u << 20))) << result;
    EXPECT_FALSE(log.containing("bytes without a delimiter. The connection is dropped.").empty());
    EXPECT_TRUE(net::eventually([&] { return server.get_client_count() == 0; }));

    // The server goes on serving others.
    net::python_peer next(net::peer_steps().connect(server.get_listening_port()).send("fine" + D));
    EXPECT_EQ(take_messages(server, 1), std::vector<std::string>{"fine"});
}

TEST(tcp_server, gathering_stops_at_its_bound_and_goes_on_without_losses)
{
    ks::tcp_server server(0);
    server.set_max_gathered(5, 1 << 20);
    log_capture log;
    std::string stream;
    for (int i = 0; i < 12; ++i)
        stream += "m" + std::to_string(i) + D;
    net::python_peer peer(net::peer_steps().connect(server.get_listening_port()).send(stream).sleep(3000));
    // Nobody takes: the server holds its bound and no more.
    ASSERT_TRUE(net::eventually([&] { return server.get_client_count() == 1; }, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::list<std::string> got;
    server.take_received(got);
    EXPECT_EQ(got, (std::list<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    // The rest follows once there is room, in order.
    std::vector<std::string> rest = take_messages(server, 7);
    EXPECT_EQ(rest, (std::vector<std::string>{"m5", "m6", "m7", "m8", "m9", "m10", "m11"}));
    EXPECT_TRUE(log.containing("Data will be lost").empty());
}

TEST(tcp_server, addressing_ports_and_teardown)
{
    auto server = std::make_unique<ks::tcp_server>(0);
    server->set_probe_period_ms(0);
    const int port = server->get_listening_port();
    EXPECT_EQ(server->get_port(), port);
    // Two connections from one host: sending to the address reaches the
    // first of them only.
    net::fd_guard a = net::tcp_connect(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(net::eventually([&] { return server->get_client_count() == 1; }));
    net::fd_guard b = net::tcp_connect(static_cast<std::uint16_t>(port));
    ASSERT_TRUE(net::eventually([&] { return server->get_client_count() == 2; }));
    EXPECT_EQ(server->get_clients(), (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    server->send_to_client("first", "127.0.0.1");
    server->send_to_client("nobody", "127.0.0.2");
    EXPECT_EQ(net::read_bytes(a.get(), 5 + D.size()), "first" + D);
    EXPECT_EQ(net::read_bytes(b.get(), 1, 200), "");

    log_capture log;
    server->set_port(port);
    EXPECT_EQ(server->get_client_count(), 2);
    EXPECT_TRUE(log.containing("closing all connections").empty());

    // Another port closes every connection and listens there.
    net::fd_guard probe = net::bound_socket(SOCK_STREAM);
    const std::uint16_t other = net::local_port(probe.get());
    probe.reset();
    server->set_port(other);
    EXPECT_EQ(server->get_listening_port(), other);
    EXPECT_EQ(log.containing("closing all connections").size(), 1u);
    EXPECT_EQ(net::read_bytes(a.get(), 1, 2000), "");
    net::fd_guard c = net::tcp_connect(other);
    ASSERT_TRUE(net::eventually([&] { return server->get_client_count() == 1; }));

    // Reopening on the same port listens there again.
    server->reopen(other);
    EXPECT_EQ(server->get_listening_port(), other);
    EXPECT_EQ(net::read_bytes(c.get(), 1, 2000), "");
    c = net::tcp_connect(other);
    ASSERT_GE(c.get(), 0);
    ASSERT_TRUE(net::eventually([&] { return server->get_client_count() == 1; }));

    // A second start while running changes nothing.
    server->start_tcp_server();
    EXPECT_FALSE(log.containing("tcp_server::start_tcp_server() : thread already running.").empty());

    // Destroying a server with a live client deletes the connection.
    server.reset();
    EXPECT_EQ(net::read_bytes(c.get(), 1, 2000), "");
}

TEST(tcp_server, listens_on_the_one_address_it_is_given)
{
    ks::tcp_server server(0, "127.0.0.2");
    const auto port = static_cast<std::uint16_t>(server.get_listening_port());
    ASSERT_NE(port, 0);
    EXPECT_LT(net::tcp_connect(port).get(), 0) << "nothing listens on 127.0.0.1";
    net::fd_guard s(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in to = net::make_address("127.0.0.2", port);
    EXPECT_EQ(::connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(net::eventually([&] { return server.get_client_count() == 1; }));
}

TEST(tcp_server, a_port_that_cannot_be_bound_accepts_nothing)
{
    net::fd_guard taken = net::tcp_listener();
    const std::uint16_t port = net::local_port(taken.get());
    ks::tcp_server server(port);
    EXPECT_EQ(server.get_listening_port(), 0);
    EXPECT_TRUE(server.is_server_running());
    server.send_to_all("into the void");
    EXPECT_EQ(server.get_max_queue_size(), 0);
}

// The queue bounds of one connection, driven directly.
TEST(peer_socket, queues_drop_their_oldest_entries_past_the_bound)
{
    net::fd_guard listener = net::tcp_listener();
    net::fd_guard remote = net::tcp_connect(net::local_port(listener.get()));
    net::fd_guard accepted = net::accept_within(listener.get());
    ASSERT_GE(accepted.get(), 0);
    auto peer = std::make_unique<ks::peer_socket>(ks::accepted_handle{accepted.release()});
    peer->set_socket_mode(1);
    peer->set_max_messages(2);
    EXPECT_EQ(peer->get_peer_address(), "127.0.0.1");

    log_capture log;
    // Five messages while two may wait: the connection stops reading at
    // two and goes on as the owner takes them; nothing is lost.
    const std::string five = "1" + D + "2" + D + "3" + D + "4" + D + "5" + D;
    ::send(remote.get(), five.data(), five.size(), 0);
    std::list<std::string> got;
    ASSERT_TRUE(net::eventually([&] {
        EXPECT_LE(peer->received_count(), 2u);
        got.splice(got.end(), peer->take_received());
        return got.size() == 5;
    }));
    EXPECT_EQ(got, (std::list<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(log.containing("receive - internal buffer stack overflow").empty());

    // A frame far larger than the socket buffers keeps the writer waiting on
    // a peer that does not read; meanwhile the queue overflows, and the
    // process logs that at most once per 5 s.
    peer->send(std::make_shared<std::string>(std::string(8 << 20, 'z') + D));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 6; ++i)
        peer->send(std::make_shared<std::string>("q" + D));
    EXPECT_EQ(peer->get_send_queue_size(), 2u);
    const auto overflow = log.containing("send - internal buffer stack overflow. Data will be lost.");
    ASSERT_EQ(overflow.size(), 1u);
    EXPECT_EQ(overflow[0].level, kesa::log_level_warning);
    EXPECT_EQ(overflow[0].message.rfind("(127.0.0.1) : ", 0), 0u);
    peer.reset();
}
