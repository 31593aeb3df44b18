// The process's network log on its mesh, with a plain UDP socket standing
// in for the other server ("b" at 127.0.0.2), inside the test's private
// network namespace.
#include <gtest/gtest.h>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/network_log_manager.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

using kesa::log_record;
using kesa::network_log_manager;
using kesa::test::log_capture;
namespace net = kesa::test::net;

namespace {

constexpr std::uint16_t port = network_log_manager::default_port;

class network_log : public testing::Test {
protected:
    void SetUp() override
    {
        peer_ = net::bound_socket(SOCK_DGRAM, "127.0.0.2", port);
        ASSERT_GE(peer_.get(), 0);
        log_.get_network().set_servers("a", {{"a", "127.0.0.1", false}, {"b", "127.0.0.2", false}});
        log_.get_network().set_subscription("a", "b", true);
        log_.start();
        ASSERT_TRUE(net::eventually([&] { return log_.has_receivers(); }));
    }
    void TearDown() override { log_.stop(); }

    /// The next datagram that b receives holding `needle`; empty when none
    /// comes within the time-out.
    std::string sent_to_b(const std::string& needle, int timeout_ms = 2000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string d = net::read_datagram(peer_.get(), 50);
            if (d.find(needle) != std::string::npos)
                return d;
        }
        return {};
    }

    network_log_manager& log_ = kesa::log_manager::instance().get_network_log();
    net::fd_guard peer_;
};

} // namespace

TEST_F(network_log, local_records_go_out_under_the_own_name)
{
    kesa::log_warning("io.artnet") << "level < 3 & rising";
    const std::string text = sent_to_b("rising");
    ASSERT_FALSE(text.empty());
    log_record sent;
    ASSERT_TRUE(network_log_manager::parse(text, sent));
    EXPECT_NE(text.find("\n<module>\nglobal.io.artnet\n</module>\n<level>\n1\n</level>\n"
                        "<message>\nlevel &lt; 3 &amp; rising\n</message>\n<server_name>\na\n</server_name>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("<id>\n", 0), 0u);
    EXPECT_EQ(sent.message, "level < 3 & rising");

    kesa::log_info("show") << "two\nlines";
    log_record two;
    ASSERT_TRUE(network_log_manager::parse(sent_to_b("two&#xA;lines"), two));
    EXPECT_EQ(two.message, "two\nlines");
}

TEST_F(network_log, received_records_are_logged_under_their_sender_and_never_sent_on)
{
    log_record r;
    r.id = 77;
    r.time.year = 1999;
    r.module = "global.media";
    r.level = kesa::log_level_error;
    r.message = "disk full\nfor b";
    r.server_name = "b";
    log_capture log;
    net::send_datagram(peer_.get(), network_log_manager::to_text(r), "127.0.0.1", port);
    r.server_name.clear();
    r.message = "no name";
    net::send_datagram(peer_.get(), network_log_manager::to_text(r), "127.0.0.1", port);

    ASSERT_TRUE(net::eventually([&] { return log.containing("no name").size() == 1; }));
    const auto got = log.containing("disk full");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "disk full\nfor b");
    EXPECT_EQ(got[0].server_name, "b");
    EXPECT_EQ(got[0].module, "global.media");
    EXPECT_EQ(got[0].level, kesa::log_level_error);
    EXPECT_NE(got[0].id, 77);
    EXPECT_NE(got[0].time.year, 1999) << "the receive time";
    EXPECT_EQ(log.containing("no name")[0].server_name, network_log_manager::unnamed_sender);

    // A local record still goes out; the received ones did not.
    kesa::log_info("probe") << "local after";
    ASSERT_FALSE(sent_to_b("local after").empty());
    EXPECT_TRUE(sent_to_b("disk full", 100).empty());
    EXPECT_TRUE(sent_to_b("no name", 100).empty());
}

TEST_F(network_log, datagrams_that_are_not_records_are_dropped_with_one_line)
{
    log_capture log;
    net::send_datagram(peer_.get(), "garbage one", "127.0.0.1", port);
    net::send_datagram(peer_.get(), "<message>\ngarbage two\n</message>\n", "127.0.0.1", port);
    ASSERT_TRUE(net::eventually([&] { return !log.containing("that is not a log record was dropped").empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto dropped = log.containing("that is not a log record was dropped");
    ASSERT_EQ(dropped.size(), 1u) << "throttled";
    EXPECT_EQ(dropped[0].level, kesa::log_level_warning);
    EXPECT_TRUE(log.containing("garbage").empty());
}

TEST_F(network_log, nothing_is_sent_without_another_server)
{
    log_.get_network().set_servers("a", {{"a", "127.0.0.1", false}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(log_.has_receivers());
    kesa::log_info("probe") << "alone";
    EXPECT_TRUE(sent_to_b("alone", 200).empty());
}
