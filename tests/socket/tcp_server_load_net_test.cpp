// The TCP server the way a show loads it, against peers written on Python's
// socket module: a healthy client's burst arrives whole and in order while
// the owner takes messages once per frame; many clients that never finish a
// message, or that half close, are dropped and their memory returned.
#include <chrono>
#include <cstdio>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/socket/message_framing.h"
#include "kesa/socket/tcp_server.h"
#include "tests/socket/loopback_peer.h"
#include "tests/socket/python_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

const std::string D(ks::message_delimiter);

} // namespace

TEST(tcp_server_load, a_burst_of_one_client_arrives_whole_and_in_order)
{
    constexpr int count = 100000;
    constexpr std::size_t gathered_bound = 2000;
    ks::tcp_server server(0);
    // No keep-alives: a client that exits with unread bytes would reset the
    // connection instead of closing it.
    server.set_probe_period_ms(0);
    server.set_max_gathered(gathered_bound, 64u << 20);
    log_capture log;
    net::python_peer peer(
        net::peer_steps().connect(server.get_listening_port()).burst(count, 100, D).sleep(120000));

    // The owner takes messages once per frame.
    std::vector<std::string> got;
    got.reserve(count);
    std::size_t largest_take = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        std::list<std::string> taken;
        server.take_received(taken);
        largest_take = std::max(largest_take, taken.size());
        for (std::string& m : taken)
            got.push_back(std::move(m));
    }
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%08d", i);
        if (got[i].size() != 100 || got[i].compare(0, 8, number) != 0) {
            ADD_FAILURE() << "message " << i << " is " << got[i].substr(0, 8);
            break;
        }
    }
    EXPECT_TRUE(log.containing("Data will be lost").empty());
    // Memory stays bounded: the gathered list at its bound, and what the
    // connection held beyond whole messages at one read (1 MiB) and a message.
    EXPECT_LE(largest_take, gathered_bound);
    EXPECT_LE(server.get_peak_unfinished_bytes(), ks::max_read_bytes + 4096);
    EXPECT_EQ(server.get_unfinished_bytes(), 0u);
}

TEST(tcp_server_load, a_half_closed_client_is_dropped_with_its_bytes)
{
    ks::tcp_server server(0);
    log_capture log;
    net::python_peer peer(net::peer_steps()
                              .connect(server.get_listening_port())
                              .send("whole" + D + "half of a fr")
                              .half_close()
                              .wait_closed(15000));
    EXPECT_EQ(peer.wait_line("closed", 20000), "");
    std::vector<std::string> all;
    ASSERT_TRUE(net::eventually(
        [&] {
            std::list<std::string> got;
            server.take_received(got);
            all.insert(all.end(), got.begin(), got.end());
            return server.get_client_count() == 0;
        },
        5000));
    EXPECT_EQ(all, std::vector<std::string>{"whole"});
    EXPECT_FALSE(log.containing("is shutting down").empty());
    EXPECT_EQ(server.get_unfinished_bytes(), 0u);
}

TEST(tcp_server_load, sixteen_clients_that_never_finish_a_message_are_dropped)
{
    constexpr std::uint64_t budget = 16u << 20;
    ks::tcp_server server(0);
    server.set_max_unfinished_bytes(budget);
    server.set_unfinished_timeout_ms(5000);
    log_capture log;
    // Each of 16 clients sends 4 MiB without a delimiter: four times what
    // all may hold together.
    net::python_peer peer(
        net::peer_steps().connect(server.get_listening_port()).multi_flood(16, 4u << 20, 30000).sleep(20000));
    const std::string flooded = peer.wait_line("multi ", 60000);
    ASSERT_NE(flooded, "<timeout>");
    EXPECT_EQ(peer.wait_line("all_closed ", 60000), "16") << flooded;

    // Past the budget the connection that passed it went; the others when
    // their message had waited too long.
    EXPECT_FALSE(log.containing("bytes without a delimiter on all connections together. The connection is dropped.")
                     .empty());
    EXPECT_FALSE(log.containing("unfinished for more than 5000 ms. The connection is dropped.").empty());
    EXPECT_LE(server.get_peak_unfinished_bytes(), budget);
    EXPECT_TRUE(net::eventually([&] { return server.get_unfinished_bytes() == 0; }, 5000));
    EXPECT_TRUE(net::eventually([&] { return server.get_client_count() == 1; }, 5000));
}
