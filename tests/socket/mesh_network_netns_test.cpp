// Several meshes in one process, each a server bound to its own loopback
// address (127.0.0.1, .2, .3), exchanging datagrams by unicast and by
// multicast inside the test's private network namespace.
#include <mutex>

#include <gtest/gtest.h>

#include "kesa/socket/mesh_network.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

namespace ks = kesa::socket;
namespace net = kesa::test::net;
using kesa::test::log_capture;

namespace {

constexpr std::uint16_t mesh_port = 47100;

/// What one mesh accepted.
class inbox {
public:
    explicit inbox(ks::mesh_network& mesh)
        : token_(mesh.data_received.connect([this](const char* data, std::uint64_t size) {
              std::lock_guard<std::mutex> lock(mutex_);
              got_.emplace_back(data, size);
          }))
    {
    }
    std::vector<std::string> got() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    bool wait_for(std::size_t count, int timeout_ms = 2000) const
    {
        return net::eventually([&] { return got().size() >= count; }, timeout_ms);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> got_;
    kesa::signal_token_ptr token_;
};

/// The same table on every server: a sends to b and c, c is inactive, and
/// b sends to a.
void configure(ks::mesh_network& mesh, const std::string& own)
{
    mesh.set_servers(own, {{"a", "127.0.0.1", false}, {"b", "127.0.0.2", false}, {"c", "127.0.0.3", true}});
    mesh.set_subscription("a", "b", true);
    mesh.set_subscription("a", "c", true);
    mesh.set_subscription("b", "a", true);
}

} // namespace

TEST(mesh_network_unicast, sends_to_active_destinations_only)
{
    ks::mesh_network a(mesh_port), b(mesh_port), c(mesh_port);
    inbox at_a(a), at_b(b), at_c(c);

    a.send("before any server", 17);
    a.start();
    a.send("no table yet", 12);
    configure(a, "a");
    configure(b, "b");
    configure(c, "c");
    b.start();
    c.start();
    ASSERT_TRUE(net::eventually([&] { return a.has_destinations() && b.has_destinations(); }));
    EXPECT_FALSE(c.has_destinations());

    a.send("from a", 6);
    b.send("from b", 6);
    ASSERT_TRUE(at_b.wait_for(1));
    ASSERT_TRUE(at_a.wait_for(1));
    EXPECT_EQ(at_b.got(), std::vector<std::string>{"from a"});
    EXPECT_EQ(at_a.got(), std::vector<std::string>{"from b"});

    // c becomes active: the running sender recomputes its list.
    a.set_servers("a", {{"a", "127.0.0.1", false}, {"b", "127.0.0.2", false}, {"c", "127.0.0.3", false}});
    ASSERT_TRUE(net::eventually([&] { return a.has_destinations(); }));
    a.send("to both", 7);
    ASSERT_TRUE(at_c.wait_for(1));
    EXPECT_EQ(at_c.got(), std::vector<std::string>{"to both"}) << "nothing reached c while it was inactive";
    ASSERT_TRUE(at_b.wait_for(2));

    EXPECT_TRUE(a.stop());
    EXPECT_FALSE(a.stop());
    a.send("stopped", 7);
    EXPECT_FALSE(a.has_destinations());
}

TEST(mesh_network_multicast, receivers_accept_what_their_table_says)
{
    const std::string group = "236.10.10.19";
    ks::mesh_network a(mesh_port), b(mesh_port), c(mesh_port);
    inbox at_b(b), at_c(c);
    for (auto* mesh : {&a, &b, &c})
        mesh->set_multicast_ip(group);
    // In every table a sends to b only, and b to a.
    for (auto [mesh, own] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}}) {
        mesh->set_servers(own, {{"a", "127.0.0.1", false}, {"b", "127.0.0.2", false}, {"c", "127.0.0.3", false}});
        mesh->set_subscription("a", "b", true);
        mesh->set_subscription("b", "a", true);
        mesh->start();
    }
    ASSERT_TRUE(net::eventually([&] { return a.has_destinations(); }));

    // A datagram from an address that is in no table is dropped.
    net::fd_guard stranger = net::bound_socket(SOCK_DGRAM, "127.0.0.9");
    net::send_datagram(stranger.get(), "stranger", group.c_str(), mesh_port);
    a.send("to the group", 12);
    ASSERT_TRUE(at_b.wait_for(1));
    // c joined nothing (nobody sends to it); give a stray copy time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(at_b.got(), std::vector<std::string>{"to the group"});
    EXPECT_TRUE(at_c.got().empty());

    // c is subscribed to now: it joins and accepts a's datagrams too.
    for (auto* mesh : {&a, &b, &c})
        mesh->set_subscription("a", "c", true);
    a.send("second", 6);
    ASSERT_TRUE(at_c.wait_for(1));
    EXPECT_EQ(at_c.got(), std::vector<std::string>{"second"});
}

TEST(mesh_network_receiver, survives_empty_and_oversized_datagrams)
{
    ks::mesh_network mesh(mesh_port);
    mesh.set_buffer_size(1000);
    mesh.set_servers("b", {{"b", "127.0.0.2", false}});
    inbox at_b(mesh);
    log_capture log;
    mesh.start();

    // The socket buffer is as small as the datagram limit, so the datagrams
    // go one at a time.
    net::fd_guard peer = net::bound_socket(SOCK_DGRAM, "127.0.0.1");
    for (const std::string& datagram :
         {std::string(), std::string(1001, 'x'), std::string(1001, 'y'), std::string(1000, 'z'), std::string("after")}) {
        net::send_datagram(peer.get(), datagram, "127.0.0.2", mesh_port);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(at_b.wait_for(2));
    EXPECT_EQ(at_b.got(), (std::vector<std::string>{std::string(1000, 'z'), "after"}));
    const auto too_big = log.containing("mesh_network::receiver_thread() - :47100 - Packet is too big (>1000) - Dropped.");
    ASSERT_EQ(too_big.size(), 1u) << "the second oversized datagram falls within the 5 s throttle";
    EXPECT_EQ(too_big[0].level, kesa::log_level_error);
    EXPECT_TRUE(log.containing("Network reception error").empty());
    EXPECT_TRUE(mesh.stop());
    // A stop right after the start may close the socket before the
    // receiver first waits on it.
    for (int i = 0; i < 20; ++i) {
        mesh.start();
        mesh.stop();
    }
    EXPECT_TRUE(log.containing("Network reception error").empty()) << "a stop ends the receiver silently";
}
