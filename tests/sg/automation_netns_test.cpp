// The automation input's socket inside a private network namespace (the
// input binds every interface, so these tests keep away from the machine's
// own): a Python sender on loopback reaches the bound port; the settings
// element with its defaults binds port 55510 without multicast; changes of
// port, group and interface leave, bind and join again.
#include <gtest/gtest.h>

#include <net/if.h>

#include <sstream>

#include "kesa/log_record.h"
#include "tests/sg/automation_receiver.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::test::automation_net;
using kesa::test::log_capture;

TEST(automation_socket_netns, a_sender_on_loopback_reaches_the_bound_port_and_a_port_change_rebinds)
{
    receiver r;
    const std::uint16_t first = free_udp_port();
    r.input.set_port(first);
    ASSERT_TRUE(python_send("127.0.0.1", first, "first"));
    EXPECT_TRUE(r.arrives("first"));

    const std::uint16_t second = free_udp_port();
    r.input.set_port(second);
    EXPECT_EQ(r.input.port_, second);
    ASSERT_TRUE(python_send("127.0.0.1", first, "old"));
    ASSERT_TRUE(python_send("127.0.0.1", second, "second"));
    EXPECT_TRUE(r.arrives("second"));
    EXPECT_FALSE(r.got("old")) << "the first port is no longer bound";

    // In the tracking mode the port is only stored.
    r.input.mode_ = kesa::sg::automation::tln_mode;
    const std::uint16_t third = free_udp_port();
    r.input.set_port(third);
    EXPECT_EQ(r.input.port_, third);
    r.input.mode_ = 0;
    ASSERT_TRUE(python_send("127.0.0.1", third, "third"));
    ASSERT_TRUE(python_send("127.0.0.1", second, "still"));
    EXPECT_TRUE(r.arrives("still"));
    EXPECT_FALSE(r.got("third"));

    // A port beyond 16 bits is stored but never wraps to another port.
    kesa::test::log_capture log;
    r.input.set_port(second + 65536);
    EXPECT_EQ(log.containing("is outside 0..65535").size(), 1u);
    ASSERT_TRUE(python_send("127.0.0.1", second, "unchanged"));
    EXPECT_TRUE(r.arrives("unchanged"));
}

TEST(automation_socket_netns, the_default_settings_bind_port_55510_without_a_group)
{
    receiver r;
    std::ostringstream os;
    kesa::sg::automation defaults;
    defaults.save(os);
    std::istringstream is(os.str());
    log_capture log;
    r.input.load(is);
    ASSERT_TRUE(python_send("127.0.0.1", 55510, "unicast"));
    ASSERT_TRUE(python_send("239.195.0.1", 55510, "group"));
    ASSERT_TRUE(python_send("127.0.0.1", 55510, "marker"));
    EXPECT_TRUE(r.arrives("unicast"));
    EXPECT_TRUE(r.arrives("marker"));
    EXPECT_FALSE(r.got("group")) << "multicast is off";
    const auto lines = log.containing("Selected Automation IP : ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.substr(lines[0].message.find(" : ") + 3).find_first_not_of(" \n"), std::string::npos)
        << "no interface is selected";
}

TEST(automation_socket_netns, group_port_and_interface_changes_join_again)
{
    receiver r;
    const std::uint16_t port = free_udp_port();
    r.input.set_port(port);
    // Disabled: the address is only stored; enabling joins it.
    r.input.set_multicast_address("239.195.0.9");
    ASSERT_TRUE(python_send("239.195.0.9", port, "early"));
    r.input.set_multicast_enabled(true);
    ASSERT_TRUE(python_send("239.195.0.9", port, "joined"));
    EXPECT_TRUE(r.arrives("joined"));
    EXPECT_FALSE(r.got("early"));

    // A new group: the old one is left.
    r.input.set_multicast_address("239.195.0.10");
    ASSERT_TRUE(python_send("239.195.0.9", port, "left"));
    ASSERT_TRUE(python_send("239.195.0.10", port, "new_group"));
    EXPECT_TRUE(r.arrives("new_group"));
    EXPECT_FALSE(r.got("left"));

    // A new port keeps the group.
    const std::uint16_t moved = free_udp_port();
    r.input.set_port(moved);
    ASSERT_TRUE(python_send("239.195.0.10", moved, "moved"));
    EXPECT_TRUE(r.arrives("moved"));

    // The loopback adapter's index selects its address for the group.
    log_capture log;
    const unsigned lo = if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    r.input.set_network_id(lo);
    EXPECT_EQ(r.input.get_selected_interface_address(), "127.0.0.1");
    EXPECT_EQ(log.containing("Selected Automation IP : 127.0.0.1").size(), 1u);
    ASSERT_TRUE(python_send("239.195.0.10", moved, "on_lo"));
    EXPECT_TRUE(r.arrives("on_lo"));

    // Disabling leaves the group; unicast still arrives.
    r.input.set_multicast_enabled(false);
    ASSERT_TRUE(python_send("239.195.0.10", moved, "after_leave"));
    ASSERT_TRUE(python_send("127.0.0.1", moved, "unicast"));
    EXPECT_TRUE(r.arrives("unicast"));
    EXPECT_FALSE(r.got("after_leave"));

    // In the tracking mode nothing touches the socket.
    r.input.mode_ = kesa::sg::automation::tln_mode;
    r.input.set_multicast_enabled(true);
    r.input.mode_ = 0;
    ASSERT_TRUE(python_send("239.195.0.10", moved, "tracking"));
    ASSERT_TRUE(python_send("127.0.0.1", moved, "marker"));
    EXPECT_TRUE(r.arrives("marker"));
    EXPECT_FALSE(r.got("tracking"));
}

} // namespace
