// The cluster link's TCP side: three servers in one process, each on its
// own loopback address, and single links against plain sockets standing in
// for other servers. Inside the test's private network namespace, so the
// fixed cluster ports belong to this test alone.
#include <mutex>

#include <gtest/gtest.h>

#include "kesa/log_manager.h"
#include "kesa/network_log_manager.h"
#include "kesa/socket/network_communication.h"
#include "kesa/socket/socket.h"
#include "tests/socket/cluster_fixture.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

namespace ks = kesa::socket;
namespace net = kesa::test::net;
namespace cl = kesa::test::cluster;
using kesa::test::log_capture;
using names = std::vector<std::string>;

namespace {

const std::string delimiter(ks::message_delimiter);

std::string typed(std::uint32_t type, const std::string& payload)
{
    std::string m(4, '\0');
    for (int i = 0; i < 4; ++i)
        m[static_cast<std::size_t>(i)] = static_cast<char>((type >> (8 * i)) & 0xFF);
    return m + payload;
}

/// What a typed-message handler was given.
struct typed_inbox {
    std::mutex mutex;
    std::vector<names> got;
    ks::network_communication::message_handler handler()
    {
        return [this](const std::string& payload, const std::string& host, const std::string& address) {
            std::lock_guard<std::mutex> lock(mutex);
            got.push_back({payload, host, address});
        };
    }
    std::vector<names> items()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }
};

/// Collects the untyped messages a link returns over several calls.
bool collect_until(ks::network_communication& link, names& out, std::size_t count, int timeout_ms = 3000)
{
    return net::eventually(
        [&] {
            for (std::string& m : link.get_tcp_messages())
                out.push_back(std::move(m));
            return out.size() >= count;
        },
        timeout_ms);
}

bool sees_both_ways(ks::network_communication& link, const names& others)
{
    return link.get_hosts() == others && link.get_incoming_hosts().size() == others.size();
}

kesa::socket::mesh_network& log_mesh()
{
    return kesa::log_manager::instance().get_network_log().get_network();
}

} // namespace

TEST(cluster_link, three_servers_exchange_messages_and_follow_a_lost_peer)
{
    const auto& nodes = cl::three_nodes();
    cl::write_hosts_file(cl::hosts_file({"node-a", "node-b", "node-c"}));
    auto a = cl::make_node(nodes[0], nodes);
    auto b = cl::make_node(nodes[1], nodes);
    auto c = cl::make_node(nodes[2], nodes);
    EXPECT_EQ(a->get_local_host_name(), "node-a");
    EXPECT_EQ(b->get_local_address(), "127.0.0.2");
    for (auto* link : {a.get(), b.get(), c.get()})
        link->set_enabled(true);

    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*a, {"node-b", "node-c"}); }, 5000));
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*b, {"node-a", "node-c"}); }, 5000));
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*c, {"node-a", "node-b"}); }, 5000));

    // b sends to everyone connected to it: a's handler takes the type, c
    // has no handler and gets the whole message.
    typed_inbox at_a;
    a->add_message_handler(7, at_a.handler());
    b->send_typed_message(7, "cue 12 go");
    b->send_tcp_message("abcd");
    ASSERT_TRUE(net::eventually([&] { return at_a.items().size() == 1; }));
    EXPECT_EQ(at_a.items()[0], (names{"cue 12 go", "node-b", "127.0.0.2"}));
    names at_c;
    ASSERT_TRUE(collect_until(*c, at_c, 2));
    EXPECT_EQ(at_c, (names{typed(7, "cue 12 go"), "abcd"}));
    names rest_a;
    ASSERT_TRUE(collect_until(*a, rest_a, 1));
    EXPECT_EQ(rest_a, names{"abcd"}) << "a message under 5 bytes is never typed";

    // c goes away: a and b see it lost in both directions ...
    int changes = 0;
    auto token = a->hosts_changed.connect([&] { ++changes; });
    c.reset();
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*a, {"node-b"}); }, 5000));
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*b, {"node-a"}); }, 5000));
    EXPECT_GE(changes, 1);

    // ... and back when it returns on the same address.
    c = cl::make_node(nodes[2], nodes);
    c->set_enabled(true);
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*a, {"node-b", "node-c"}); }, 6000));
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*c, {"node-a", "node-b"}); }, 6000));
    a->send_tcp_message("welcome back");
    names back;
    ASSERT_TRUE(collect_until(*c, back, 1));
    EXPECT_EQ(back, names{"welcome back"});
}

TEST(cluster_link, host_states_against_plain_peers)
{
    // b (127.0.0.2) is a plain listener that also connects back; c
    // (127.0.0.3) is registered but nobody is there.
    cl::write_hosts_file(cl::hosts_file({"Node-A", "node-b", "node-c"}));
    net::fd_guard b_listener = net::bound_socket(SOCK_STREAM, "127.0.0.2", 55501);
    ASSERT_EQ(::listen(b_listener.get(), 4), 0);
    auto a = cl::make_node({"node-a", "127.0.0.1"}, {{"node-b", "127.0.0.2"}, {"node-c", "127.0.0.3"}});
    EXPECT_EQ(a->get_host_list(), (names{"node-a", "node-b", "node-c"}));
    a->set_enabled(true);

    net::fd_guard from_a = net::accept_within(b_listener.get(), 3000);
    ASSERT_GE(from_a.get(), 0) << "a connects to b's cluster port from its own address";
    net::fd_guard to_a = net::bound_socket(SOCK_STREAM, "127.0.0.2");
    const sockaddr_in server = net::make_address("127.0.0.1", 55501);
    ASSERT_EQ(::connect(to_a.get(), reinterpret_cast<const sockaddr*>(&server), sizeof(server)), 0);
    ASSERT_TRUE(net::eventually([&] { return sees_both_ways(*a, {"node-b"}); }, 3000));

    EXPECT_FALSE(log_mesh().is_inactive("node-a")) << "the own host is never inactive";
    EXPECT_FALSE(log_mesh().is_inactive("node-b"));
    EXPECT_TRUE(log_mesh().is_inactive("node-c"));
    EXPECT_EQ(log_mesh().get_own_name(), "node-a");

    // Typed messages from b reach a's handlers through a's client.
    typed_inbox inbox;
    a->add_message_handler(0x01020304u, inbox.handler());
    const std::string frames = typed(0x01020304u, "x") + delimiter + "four" + delimiter + typed(9, "no handler") +
                               delimiter + "?" + delimiter;
    ASSERT_EQ(::send(from_a.get(), frames.data(), frames.size(), 0), static_cast<ssize_t>(frames.size()));
    names untyped;
    ASSERT_TRUE(collect_until(*a, untyped, 2));
    EXPECT_EQ(untyped, (names{"four", typed(9, "no handler")})) << "keep-alives never arrive";
    EXPECT_EQ(inbox.items(), (std::vector<names>{{"x", "node-b", "127.0.0.2"}}));

    // What a sends goes to every incoming connection, framed.
    a->send_typed_message(-1, "all bits");
    const std::string expected = typed(0xFFFFFFFFu, "all bits") + delimiter;
    std::string got;
    ASSERT_TRUE(net::eventually([&] {
        got += net::read_bytes(to_a.get(), 1, 50);
        return got.find(expected) != std::string::npos;
    }));

    // b goes away: inactive again.
    b_listener.reset();
    from_a.reset();
    to_a.reset();
    ASSERT_TRUE(net::eventually([&] { return a->get_hosts().empty() && a->get_incoming_hosts().empty(); }, 3000));
    EXPECT_TRUE(log_mesh().is_inactive("node-b"));

    // While suspended the link shows no hosts and sends nothing.
    a->set_suspended(true);
    EXPECT_TRUE(a->get_hosts().empty());
    EXPECT_TRUE(a->get_incoming_hosts().empty());
}

TEST(cluster_link, hosts_names_labels_and_ports)
{
    cl::write_hosts_file(cl::hosts_file({"node-a"}));
    auto a = cl::make_node({"node-a", "127.0.0.1"}, {});
    int changes = 0;
    auto token = a->hosts_changed.connect([&] { ++changes; });
    a->add_host("Stage-Left");
    a->add_host("stage-left");
    EXPECT_EQ(a->get_host_list(), (names{"node-a", "stage-left"}));
    EXPECT_EQ(changes, 1) << "one publication for one new host";
    a->remove_host("STAGE-LEFT");
    EXPECT_EQ(a->get_host_list(), names{"node-a"});
    EXPECT_EQ(changes, 2);

    a->register_host("Stage-Left", "127.0.0.4", "Stage left projector");
    EXPECT_EQ(a->get_host_address("STAGE-LEFT"), "127.0.0.4");
    EXPECT_EQ(a->get_host_label("stage-left"), "Stage left projector");
    EXPECT_EQ(a->get_host_label("Stage-Left"), "Stage-Left") << "labels are looked up without a case change";
    EXPECT_EQ(a->get_host_address("nobody"), "");

    // Registered hosts are listed until a working pass finds them 2 s old.
    a->set_enabled(true);
    EXPECT_EQ(a->get_discovered_hosts(), (names{"node-a", "stage-left"}));
    ASSERT_TRUE(net::eventually([&] { return a->get_discovered_hosts().empty(); }, 4000));

    // A new cluster port without keeping the clients: b's listener on the
    // new port is connected to.
    net::fd_guard b_listener = net::bound_socket(SOCK_STREAM, "127.0.0.2", 56001);
    ASSERT_EQ(::listen(b_listener.get(), 4), 0);
    a->register_host("node-b", "127.0.0.2", "node-b");
    a->add_host("node-b");
    a->set_tcp_port(56001, false);
    EXPECT_EQ(a->get_tcp_port(), 56001);
    EXPECT_GE(net::accept_within(b_listener.get(), 3000).get(), 0);

    a->set_udp_show_control_port(56003);
    net::fd_guard show = net::tcp_connect(56003);
    EXPECT_GE(show.get(), 0) << "the show-control server moved";
}

TEST(cluster_link, a_link_whose_thread_never_started_is_destroyed_without_waiting_for_it)
{
    cl::write_hosts_file(cl::hosts_file({"node-a"}));
    auto a = cl::make_node({"node-a", "127.0.0.1"}, {});
    EXPECT_FALSE(a->is_started());
    a.reset(); // would wait forever for a thread that never ran
}
