// The automation input's socket on loopback: a datagram from another process
// reaches the bound port and the timer thread hands it to the parser.
#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "tests/sg/automation_receiver.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::test::automation_net;

TEST(automation_socket, a_sender_reaches_the_bound_port_and_a_port_change_rebinds)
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

} // namespace
