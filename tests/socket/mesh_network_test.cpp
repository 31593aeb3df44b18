// The mesh's server table, subscriptions, XML form and send queue, without
// starting any socket.
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/socket/mesh_network.h"
#include "tests/support/test_support.h"

namespace ks = kesa::socket;

namespace {

std::vector<ks::mesh_server_entry> servers(std::initializer_list<const char*> names)
{
    std::vector<ks::mesh_server_entry> list;
    int n = 1;
    for (const char* name : names)
        list.push_back({name, "127.0.0." + std::to_string(n++), false});
    return list;
}

} // namespace

TEST(mesh_network_table, set_servers_keeps_subscriptions_of_names_that_stay)
{
    ks::mesh_network mesh(47000);
    int changes = 0;
    auto token = mesh.changed.connect([&] { ++changes; });
    mesh.set_servers("a", servers({"a", "b", "c"}));
    EXPECT_EQ(changes, 1);
    mesh.set_subscription("a", "b", true);
    mesh.set_subscription("a", "c", true);
    mesh.set_subscription("c", "a", true);
    mesh.set_subscription("zz", "a", true); // not in the table: nothing
    EXPECT_EQ(mesh.get_server_names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(mesh.is_subscribed("a", "c"));
    EXPECT_FALSE(mesh.is_subscribed("zz", "a"));

    // c leaves; a later duplicate of b overwrites the first one's flag.
    auto next = servers({"a", "b"});
    next.push_back({"b", "127.0.0.9", true});
    mesh.set_servers("a", next);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(mesh.is_subscribed("a", "b"));
    EXPECT_FALSE(mesh.is_subscribed("a", "c")) << "a name that left the table leaves every destination set";
    EXPECT_TRUE(mesh.is_inactive("b"));
    EXPECT_TRUE(mesh.is_inactive("c")) << "unknown names count as inactive";
    EXPECT_FALSE(mesh.is_inactive("a"));
    EXPECT_EQ(mesh.get_own_name(), "a");

    mesh.set_subscription("a", "b", false);
    EXPECT_FALSE(mesh.is_subscribed("a", "b"));
    EXPECT_FALSE(mesh.has_destinations()) << "a stopped mesh has no sender to send for it";
}

TEST(mesh_network_xml, writes_and_reads_subscriptions_port_and_group)
{
    ks::mesh_network mesh(55507);
    mesh.set_servers("a", servers({"a", "b&<c"}));
    mesh.set_subscription("a", "b&<c", true);
    std::ostringstream out;
    mesh.write_xml(out);
    EXPECT_EQ(out.str(), "<mesh_network>\n<server>\n<name>\na\n</name>\n<destinations>\nb&amp;&lt;c\n</destinations>\n"
                         "</server>\n<server>\n<name>\nb&amp;&lt;c\n</name>\n</server>\n<port>\n55507\n</port>\n"
                         "<multicast_ip>\n\n</multicast_ip>\n</mesh_network>\n");

    ks::mesh_network other(1);
    other.set_multicast_ip("236.10.10.19");
    int changes = 0;
    auto token = other.changed.connect([&] { ++changes; });
    std::istringstream in(out.str() + "<after>\n");
    other.read_xml(in);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(other.get_port(), 55507);
    EXPECT_EQ(other.get_multicast_ip(), "");
    EXPECT_EQ(other.get_server_names(), (std::vector<std::string>{"a", "b&<c"}));
    EXPECT_TRUE(other.is_subscribed("a", "b&<c"));
    EXPECT_FALSE(other.is_inactive("a")) << "entries made by the form are active";
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "<after>") << "the element's end tag is consumed, nothing more";
}

TEST(mesh_network_xml, form_without_port_and_other_elements)
{
    ks::mesh_network mesh(47000);
    mesh.set_servers("a", servers({"a", "b"}));
    mesh.set_subscription("b", "a", true);

    std::istringstream no_port("<mesh_network>\n<server>\n<name>\na\n</name>\n<destinations>\nb\n</destinations>\n"
                               "</server>\n<multicast_ip>\n236.1.2.3\n</multicast_ip>\n</mesh_network>\n");
    mesh.read_xml(no_port);
    EXPECT_EQ(mesh.get_port(), 0) << "a form without port sets the port to 0";
    EXPECT_EQ(mesh.get_multicast_ip(), "236.1.2.3");
    EXPECT_TRUE(mesh.is_subscribed("a", "b"));
    EXPECT_TRUE(mesh.is_subscribed("b", "a")) << "entries the form does not mention keep their subscriptions";

    std::istringstream other("<network>\n<mesh_network>\n");
    mesh.read_xml(other);
    EXPECT_TRUE(other.good());
    EXPECT_EQ(other.tellg(), 0) << "another element is left where it was";
}

TEST(message_queue, pops_every_message_of_a_burst_in_order)
{
    // A burst larger than any fixed count: nothing may stay behind waiting
    // for later messages to push it out.
    ks::message_queue queue;
    for (int i = 0; i < 1500; ++i)
        queue.push(std::to_string(i));
    std::string message;
    for (int i = 0; i < 1500; ++i) {
        ASSERT_TRUE(queue.pop(message, 0)) << i;
        ASSERT_EQ(message, std::to_string(i));
    }
    EXPECT_FALSE(queue.pop(message, 10));
    EXPECT_EQ(message, "");

    std::thread producer([&] { queue.push("late"); });
    EXPECT_TRUE(queue.pop(message, 2000));
    EXPECT_EQ(message, "late");
    producer.join();
}
