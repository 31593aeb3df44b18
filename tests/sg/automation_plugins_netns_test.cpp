// A protocol plug-in built by the project, loaded from its folder and called
// by the automation input's receiver thread for every datagram that reaches
// the bound port, while the plug-ins are unloaded and loaded again: no call
// lands in a closed library (ASan and the loader would see it), none runs
// after the last unloading, and the decoded axis reaches the channel map.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "tests/sg/automation_receiver.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::automation;
namespace net = kesa::test::net;

// The receiver's parser: the plug-in decodes, the filter takes the axis.
struct plugin_parser {
    std::atomic<int> decoded{0};
    std::atomic<int> refused{0};

    void install(automation& input)
    {
        input.set_packet_parser([this](automation& a, const std::string& datagram) {
            unsigned char out[16];
            std::uint64_t out_length = sizeof out;
            if (!automation::process_packet("axis_text", reinterpret_cast<const unsigned char*>(datagram.data()),
                                            datagram.size(), out, &out_length) ||
                out_length != 12) {
                ++refused;
                return;
            }
            std::int32_t axis = 0;
            double position = 0.0;
            std::memcpy(&axis, out, 4);
            std::memcpy(&position, out + 4, 8);
            a.filter_value(axis, position);
            ++decoded;
        });
    }
};

TEST(automation_plugins_netns, the_receiver_calls_a_plugin_that_is_unloaded_while_packets_arrive)
{
    automation::load_plugins(KESA_TEST_VAP_DIR);
    ASSERT_EQ(automation::plugin_names(), std::vector<std::string>{"axis_text"});

    automation input;
    plugin_parser parser;
    parser.install(input);
    const std::uint16_t port = kesa::test::automation_net::free_udp_port();
    input.set_port(port);
    input.start(1);

    // The plug-in refuses what is not its protocol.
    {
        const std::string bad = "not an axis";
        unsigned char out[16];
        std::uint64_t out_length = sizeof out;
        EXPECT_FALSE(automation::process_packet("axis_text", reinterpret_cast<const unsigned char*>(bad.data()),
                                                bad.size(), out, &out_length));
    }

    // A sender of its own (plain POSIX sockets) floods the port with axis 7;
    // while the table is empty every datagram is refused.
    std::atomic<bool> stop{false};
    std::thread sender;
    // An assertion that ends the test early still stops and joins the sender.
    const std::unique_ptr<void, std::function<void(void*)>> join_sender(&stop, [&](void*) {
        stop = true;
        if (sender.joinable())
            sender.join();
    });
    sender = std::thread([&] {
        net::fd_guard fd = net::bound_socket(SOCK_DGRAM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; !stop && std::chrono::steady_clock::now() < deadline; ++i) {
            net::send_datagram(fd.get(), "7 " + std::to_string(i % 100) + ".25", "127.0.0.1", port);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    ASSERT_TRUE(net::eventually([&] { return parser.decoded > 0; }, 5000)) << "no datagram reached the plug-in";
    // Each cycle closes the library under the receiver (which is nearly
    // always inside it), lets packets meet the empty table and opens the
    // library again; the receiver keeps decoding after every reload.
    for (int cycle = 0; cycle < 20; ++cycle) {
        automation::unload_plugins();
        const int refused = parser.refused;
        EXPECT_TRUE(net::eventually([&] { return parser.refused > refused + 1; }, 5000)) << "cycle " << cycle;
        // The receiver runs one datagram at a time: once it has met the
        // empty table, the last decoded one is counted.
        const int before = parser.decoded;
        automation::load_plugins(KESA_TEST_VAP_DIR);
        EXPECT_TRUE(net::eventually([&] { return parser.decoded > before; }, 5000)) << "cycle " << cycle;
    }

    automation::unload_plugins();
    const int refused_at_unload = parser.refused;
    ASSERT_TRUE(net::eventually([&] { return parser.refused > refused_at_unload; }, 5000));
    const int decoded_at_unload = parser.decoded;
    // Packets keep arriving and are refused: no entry point runs any more.
    EXPECT_TRUE(net::eventually([&] { return parser.refused > refused_at_unload + 50; }, 5000));
    EXPECT_EQ(parser.decoded, decoded_at_unload);
    stop = true;
    sender.join();
    input.stop();

    const kesa::sg::automation_axis_values axes = input.copy_axis_values();
    ASSERT_EQ(axes.size(), 1u);
    EXPECT_EQ(axes.begin()->first, 7);
    EXPECT_FALSE(axes.begin()->second.recent_values_.empty());
    automation::unload_plugins(); // twice: nothing left to free
}

} // namespace
