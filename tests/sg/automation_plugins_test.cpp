// The automation protocol plug-ins: every ".vap" library below the folder
// that exports both entry points and names a protocol is loaded, the rest is
// skipped, and unloading empties the table.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/sg/automation.h"
#include "tests/sg/vap_plugin.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::automation;

TEST(automation_plugins, loads_the_libraries_that_are_plug_ins_and_skips_the_rest)
{
    const std::string dir = kesa::test::make_temp_subdir("plugins");
    std::filesystem::create_directories(dir + "/vendor/deep");
    if (!kesa::test::build_vap_plugin(dir + "/tracker.vap", "tracker"))
        GTEST_SKIP() << "no C compiler to build a plug-in with";
    // Any depth, any letter case of the extension.
    ASSERT_TRUE(kesa::test::build_vap_plugin(dir + "/vendor/deep/Crane.VAP", "crane"));
    // Not plug-ins: a wrong extension, a missing entry point, an empty
    // name, a file that is no library.
    ASSERT_TRUE(kesa::test::build_vap_plugin(dir + "/other.so", "other"));
    ASSERT_TRUE(kesa::test::build_vap_plugin(dir + "/half.vap", "half", false));
    ASSERT_TRUE(kesa::test::build_vap_plugin(dir + "/nameless.vap", ""));
    std::ofstream(dir + "/broken.vap") << "not a library";
    // A second library of the same protocol name replaces the first.
    ASSERT_TRUE(kesa::test::build_vap_plugin(dir + "/vendor/tracker.vap", "tracker"));

    kesa::test::log_capture log;
    automation::load_plugins(dir);
    EXPECT_EQ(automation::plugin_names(), (std::vector<std::string>{"crane", "tracker"}));
    EXPECT_EQ(log.containing("Automation plugin loaded: tracker").size(), 2u);
    EXPECT_EQ(log.containing("broken.vap could not be loaded").size(), 1u);

    // Loading again starts from an empty table; a missing folder leaves it empty.
    automation::load_plugins(dir + "/vendor");
    EXPECT_EQ(automation::plugin_names(), (std::vector<std::string>{"crane", "tracker"}));
    automation::load_plugins(dir + "/missing");
    EXPECT_TRUE(automation::plugin_names().empty());

    automation::load_plugins(dir);
    automation::unload_plugins();
    EXPECT_TRUE(automation::plugin_names().empty());
    automation::unload_plugins();
}

TEST(automation_plugins, unloading_waits_for_a_packet_in_progress)
{
    const std::string dir = kesa::test::make_temp_subdir("plugins_live");
    if (!kesa::test::build_vap_plugin(dir + "/tracker.vap", "tracker"))
        GTEST_SKIP() << "no C compiler to build a plug-in with";
    automation::load_plugins(dir);
    ASSERT_EQ(automation::plugin_names(), std::vector<std::string>{"tracker"});

    // A receiver hands packets in while the table is unloaded and loaded
    // again: no call may land in a closed library (ASan would see it).
    std::atomic<bool> stop{false};
    std::atomic<int> handled{0};
    std::thread receiver([&] {
        const unsigned char packet[4] = {1, 2, 3, 4};
        unsigned char out[16];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            std::uint64_t out_length = sizeof out;
            if (automation::process_packet("tracker", packet, sizeof packet, out, &out_length))
                ++handled;
        }
    });
    for (int i = 0; i < 20; ++i) {
        automation::unload_plugins();
        automation::load_plugins(dir);
    }
    automation::unload_plugins();
    stop = true;
    receiver.join();
    unsigned char out[4];
    std::uint64_t out_length = sizeof out;
    EXPECT_FALSE(automation::process_packet("tracker", nullptr, 0, out, &out_length));
    EXPECT_FALSE(automation::process_packet("missing", nullptr, 0, out, &out_length));
}

} // namespace
