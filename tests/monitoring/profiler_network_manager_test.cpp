// The profiler network manager without a network: received datagrams and
// what reaches the subscribers, and the profiler's settings in the project
// file and in the network settings file.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_repository_v2.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace mon = kesa::monitoring;
using kesa::test::log_capture;
using kesa::test::quiet_store;

namespace {

/// The hosts and kinds of the messages a manager handed to its subscribers.
class subscriber {
public:
    explicit subscriber(mon::profiler_network_manager& manager)
        : hierarchy_(manager.hierarchy_signal_.connect(
              [this](const mon::profiler_network_manager::message_ptr& m) { got.push_back("1 " + m->host); })),
          frame_(manager.frame_signal_.connect(
              [this](const mon::profiler_network_manager::message_ptr& m) { got.push_back("2 " + m->host); }))
    {
    }
    std::vector<std::string> got;

private:
    kesa::signal_token_ptr hierarchy_;
    kesa::signal_token_ptr frame_;
};

void deliver(mon::profiler_network_manager& manager, const std::string& text)
{
    manager.on_datagram(text.data(), text.size());
}

TEST(profiler_network_manager, received_datagrams_reach_the_subscribers)
{
    quiet_store store("host-a");
    mon::profiler_network_manager& manager = *store.get_network_manager();
    subscriber local(manager);
    log_capture log;
    deliver(manager, "{\"frame_profilers\":null,\"host\":\"host-b\",\"msg_type\":2,\"timestamp\":7}");
    deliver(manager, "{\"host\":\"host-b\",\"msg_type\":1,\"root\":{\"c\":null},\"timestamp\":7}");
    deliver(manager, "{\"host\":\"host-b\",\"msg_type\":3,\"timestamp\":7}");
    deliver(manager, "not JSON at all");
    // A message under this host's own name: a looped-back or forged
    // datagram must not mix with the local data.
    deliver(manager, "{\"frame_profilers\":null,\"host\":\"host-a\",\"msg_type\":2,\"timestamp\":7}");
    EXPECT_EQ(local.got, (std::vector<std::string>{"2 host-b", "1 host-b"}));
    EXPECT_EQ(log.containing("names this host").size(), 1u);
}

TEST(profiler_network_manager, project_element_keeps_thresholds_and_mesh_settings)
{
    mon::profiler_manager::destroy_instance();
    auto& manager = mon::profiler_manager::instance();
    auto& mesh = manager.get_repository_v2()->get_network_manager()->get_mesh();
    EXPECT_EQ(mesh.get_port(), 47624);
    EXPECT_EQ(mesh.get_multicast_ip(), "236.10.10.19");

    std::ostringstream written;
    manager.write_xml(written);
    const std::string text = written.str();
    const std::string settings = "<profiler_settings>\n<red_threshold>\n1\n</red_threshold>\n<yellow_threshold>\n"
                                 "0.1\n</yellow_threshold>\n</profiler_settings>\n";
    ASSERT_GE(text.size(), settings.size());
    EXPECT_EQ(text.rfind("<mesh_network>", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - settings.size()), settings);

    mesh.set_port(50000);
    manager.set_red_threshold(7.0);
    std::istringstream project(text + "<next_element>\n");
    manager.read_xml(project);
    EXPECT_EQ(mesh.get_port(), 47624);
    EXPECT_EQ(manager.get_red_threshold(), 1.0);
    std::string rest;
    project >> rest;
    EXPECT_EQ(rest, "<next_element>") << "the reader stops after its elements";

    std::istringstream red("<profiler_settings>\n<red_threshold>\n2.5\n</red_threshold>\n</profiler_settings>\n");
    manager.read_xml(red);
    EXPECT_EQ(manager.get_red_threshold(), 2.5);
    EXPECT_EQ(manager.get_yellow_threshold(), 0.1);

    std::istringstream other("<something_else>\n1\n</something_else>\n");
    manager.read_xml(other);
    EXPECT_EQ(manager.get_red_threshold(), 2.5);
    mon::profiler_manager::destroy_instance();
}

TEST(profiler_network_manager, network_settings_file_round_trip)
{
    quiet_store saved("host-a");
    auto& mesh = saved.get_network_manager()->get_mesh();
    mesh.set_servers("host-a", {{"host-a", "127.0.0.1", false}, {"host-b", "127.0.0.2", false}});
    mesh.set_subscription("host-b", "host-a", true);
    mesh.set_port(51000);
    mesh.set_multicast_ip("239.1.2.3");
    const std::string path = kesa::test::make_temp_subdir("pm") + "/default_project.pm";
    ASSERT_TRUE(mon::view::save_network_settings(saved.get_view(), path));
    std::ifstream file(path);
    std::string first_line;
    std::getline(file, first_line);
    EXPECT_EQ(first_line, "<profiler_network_manager>");

    quiet_store loaded("host-a");
    auto& other = loaded.get_network_manager()->get_mesh();
    other.set_servers("host-a", {{"host-a", "127.0.0.1", false}, {"host-b", "127.0.0.2", false}});
    ASSERT_TRUE(mon::view::load_network_settings(loaded.get_view(), path));
    EXPECT_EQ(other.get_port(), 51000);
    EXPECT_EQ(other.get_multicast_ip(), "239.1.2.3");
    EXPECT_TRUE(other.is_subscribed("host-b", "host-a"));
    EXPECT_FALSE(other.is_subscribed("host-a", "host-b"));

    const std::string wrong = kesa::test::make_temp_subdir("pm_wrong") + "/other.pm";
    std::ofstream(wrong) << "<network>\n<mesh_network>\n<port>\n6000\n</port>\n</mesh_network>\n</network>\n";
    EXPECT_FALSE(mon::view::load_network_settings(loaded.get_view(), wrong));
    EXPECT_EQ(other.get_port(), 51000);
    EXPECT_FALSE(mon::view::load_network_settings(loaded.get_view(), wrong + ".missing"));
}

} // namespace
