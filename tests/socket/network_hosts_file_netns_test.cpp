// The cluster's hosts file in the test's working folder (a fresh temporary
// project folder): created when missing, read back, written beside a
// project, and bad contents. In a private network namespace because each
// link opens the fixed cluster ports.
#include <gtest/gtest.h>

#include "kesa/socket/network_communication.h"
#include "kesa/system/path.h"
#include "tests/socket/cluster_fixture.h"
#include "tests/support/test_support.h"

namespace ks = kesa::socket;
namespace cl = kesa::test::cluster;
using kesa::test::log_capture;
using names = std::vector<std::string>;

namespace {

const char* const default_file = "<hosts_list>\nnode-a\n</hosts_list>\n\n<udp_port>\n55502\n</udp_port>\n\n"
                                 "<tcp_port>\n55501\n</tcp_port>\n\n"
                                 "<udp_show_control_port>\n55503\n</udp_show_control_port>\n\n";

std::unique_ptr<ks::network_communication> node_a()
{
    return std::make_unique<ks::network_communication>(cl::cluster_udp_port,
                                                       ks::network_identity{"Node-A", "127.0.0.1"});
}

} // namespace

TEST(hosts_file, created_when_missing_with_the_own_host_and_default_ports)
{
    std::filesystem::create_directories("config");
    ASSERT_FALSE(std::filesystem::exists(ks::network_communication::hosts_file_path));
    testing::internal::CaptureStderr();
    auto a = node_a();
    a->set_enabled(true); // the thread reads the file again, and finds it
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "error: \nunable to find file : config/network_config.dat\n");
    EXPECT_EQ(cl::read_file(ks::network_communication::hosts_file_path), default_file);
    EXPECT_EQ(a->get_host_list(), names{"node-a"});
    EXPECT_EQ(a->get_tcp_port(), 55501);
    EXPECT_EQ(a->get_udp_port(), 55502);
    EXPECT_EQ(a->get_udp_show_control_port(), 55503);
}

TEST(hosts_file, without_a_config_folder_nothing_is_written)
{
    testing::internal::CaptureStderr();
    auto a = node_a();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists("config"));
    EXPECT_EQ(a->get_host_list(), names{"node-a"});
}

TEST(hosts_file, written_beside_a_project_and_read_back)
{
    cl::write_hosts_file(cl::hosts_file({"NODE-B", "node-b", "node-a", "Node-C"}) +
                         "<udp_port>\n7000\n</udp_port>\n<tcp_port>\n6000\n</tcp_port>\n");
    auto a = node_a();
    EXPECT_EQ(a->get_host_list(), (names{"node-b", "node-a", "node-c"})) << "lower case, no duplicates";
    EXPECT_EQ(a->get_udp_port(), 7000) << "the last section wins";
    EXPECT_EQ(a->get_tcp_port(), 6000);

    const std::string project = kesa::test::make_temp_subdir("show");
    const std::string copy = kesa::system::join_path(project, "network_config", ".dat");
    a->write_hosts(copy);
    a->clear_hosts();
    a->write_hosts(kesa::system::join_path(project, "empty", ".dat"));
    EXPECT_EQ(cl::read_file(kesa::system::join_path(project, "empty", ".dat")).rfind("<hosts_list>\n</hosts_list>\n", 0),
              0u);
    a.reset();

    std::filesystem::copy_file(copy, ks::network_communication::hosts_file_path,
                               std::filesystem::copy_options::overwrite_existing);
    auto again = node_a();
    EXPECT_EQ(again->get_host_list(), (names{"node-b", "node-a", "node-c"}));
    EXPECT_EQ(again->get_udp_port(), 7000);
    EXPECT_EQ(again->get_tcp_port(), 6000);
    EXPECT_EQ(again->get_udp_show_control_port(), 55503);
}

TEST(hosts_file, bad_contents_are_reported_and_the_rest_is_read)
{
    // A file that is there but names no host leaves the list empty.
    struct row {
        const char* what;
        std::string text;
        names hosts;
        std::int32_t tcp_port;
        std::int32_t udp_port;
        const char* logged;
    };
    const row rows[] = {
        {"only a tcp port", "<tcp_port> 6000 </tcp_port>", {}, 6000, 55502, nullptr},
        {"a port that is no number", "<tcp_port> many </tcp_port> <udp_port> 7000 </udp_port>", {}, 55501, 7000,
         "invalid port 'many' in <tcp_port>"},
        {"a port out of range", "<tcp_port> 0 </tcp_port> <udp_port> 70000 </udp_port>", {}, 55501, 55502,
         "invalid port '70000' in <udp_port>"},
        {"a port section without a value", "<tcp_port> </tcp_port> <udp_port> 7000 </udp_port>", {}, 55501,
         7000, "<tcp_port> holds no port"},
        {"a host list without its end tag", "<hosts_list> x1 x2 <tcp_port> 6000 </tcp_port>", {"x1", "x2"}, 6000, 55502,
         "Assertion: token == \"</hosts_list>\""},
        {"a port without its end tag", "<udp_port> 7000 <tcp_port> 6000 </tcp_port>", {}, 6000, 7000,
         "Assertion: token == \"</udp_port>\""},
        {"stray tokens", "hello <other> 1 </other> <udp_port> 7000 </udp_port>", {}, 55501, 7000, nullptr},
    };
    for (const row& r : rows) {
        cl::write_hosts_file(r.text);
        log_capture log;
        auto a = node_a();
        EXPECT_EQ(a->get_host_list(), r.hosts) << r.what;
        EXPECT_EQ(a->get_tcp_port(), r.tcp_port) << r.what;
        EXPECT_EQ(a->get_udp_port(), r.udp_port) << r.what;
        if (r.logged)
            EXPECT_EQ(log.containing(r.logged).size(), 1u) << r.what;
        else
            EXPECT_TRUE(log.containing("Assertion").empty() && log.containing("read_hosts").empty()) << r.what;
    }
}
