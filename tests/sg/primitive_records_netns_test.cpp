// A primitive record crossing the cluster link from a second process: this
// process is node-a with a scene, node-b (tests/helpers/cluster_node.cpp)
// sends the editor's record event; node-a applies it because it came from
// another server, re-creating a deleted subtree with its preset entry.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/sg/primitive_records.h"
#include "kesa/sg/scene_graph.h"
#include "tests/socket/cluster_process.h"

namespace cl = kesa::test::cluster;
using namespace kesa::sg;

TEST(primitive_record_cluster, a_peer_record_recreates_a_deleted_subtree_with_its_preset_entry)
{
    const std::vector<cl::node_info> nodes{{"node-a", "127.0.0.1"}, {"node-b", "127.0.0.2"}};
    const std::string cwd = kesa::test::make_temp_subdir("record_node_a");
    std::filesystem::current_path(cwd);
    cl::write_hosts_file(cl::hosts_file({"node-a", "node-b"}));

    scene_graph sg;
    const int base = 3000;
    primitive* top = sg.add_primitive("Null", nullptr);
    top->set_label("top");
    primitive* child = sg.add_primitive("Null", top);
    const std::int32_t top_id = top->get_id();
    const std::int32_t child_id = child->get_id();
    sg.animation_keys().get_current_preset()->find_entry(top_id)->bpd.contrast = 0.125;
    const kesa::kglui::event e = make_primitive_record_event(sg, base, {top});
    sg.delete_primitive(top_id);
    ASSERT_EQ(sg.get_primitive(top_id), nullptr);

    // Received texts wait for the main thread: the link's handlers may run
    // on its own thread.
    std::mutex mutex;
    std::deque<std::string> received;
    auto link = cl::make_node(nodes[0], nodes);
    link->add_message_handler(9, [&](const std::string& payload, const std::string&, const std::string&) {
        std::lock_guard lock(mutex);
        received.push_back(payload);
    });
    link->set_enabled(true);

    cl::node_process peer(nodes[1], nodes);
    ASSERT_TRUE(peer.started());
    const std::string event_file = peer.folder() + "/record_event.xml";
    std::ofstream(event_file) << e.to_xml();

    bool applied = false;
    auto next_send = std::chrono::steady_clock::now();
    const auto deadline = next_send + std::chrono::seconds(40);
    while (!applied && std::chrono::steady_clock::now() < deadline) {
        link->get_tcp_messages();
        // Sent again until it arrives: the peer sends only on connections
        // it has already accepted.
        if (!link->get_hosts().empty() && std::chrono::steady_clock::now() >= next_send) {
            peer.command("typed_file " + event_file);
            next_send = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        }
        std::deque<std::string> texts;
        {
            std::lock_guard lock(mutex);
            texts.swap(received);
        }
        for (const std::string& text : texts) {
            std::istringstream is(text);
            kesa::kglui::event got;
            ASSERT_TRUE(kesa::kglui::event::read_xml(is, got));
            // The event arrived from another server.
            got.network_event = true;
            applied = handle_primitive_record_event(sg, base, got) || applied;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(applied);
    primitive* back = sg.get_primitive(top_id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_label(), "top");
    ASSERT_EQ(back->get_children().size(), 1u);
    EXPECT_EQ(back->get_children()[0]->get_id(), child_id);
    const scene_animation_key_data* entry = sg.animation_keys().get_current_preset()->find_entry(top_id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bpd.contrast, 0.125);
    EXPECT_GT(sg.next_primitive_id, std::max(top_id, child_id));

    EXPECT_EQ(peer.quit(), 0);
    link.reset();
}
