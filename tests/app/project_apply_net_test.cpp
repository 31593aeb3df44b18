// Every project load ends by handing the project's settings to the running
// services: the network interface (the command line's subnet wins), the
// project's servers joining the cluster link's hosts, an empty undo history,
// the Full canvas view, the media folders and the computer's role.
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/project_file.h"
#include "app/sivrel_model.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/network_communication.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/system/directory_manager.h"
#include "kesa/undo_manager.h"

namespace {

using kesa::data;

/// A project naming three servers and the network `network_id`.
std::string project_text(std::int32_t network_id)
{
    data d;
    d.set_local_sivrel_id("host-a");
    d.get_or_create_sivrel_data("Host-B");
    d.get_or_create_sivrel_data("host-c");
    d.local_network_id = static_cast<std::uint32_t>(network_id);
    std::ostringstream os;
    kesa::Sivrel::save(d, os);
    return os.str();
}

bool find_loopback(kesa::socket::network_adapter& out)
{
    for (const auto& adapter : kesa::socket::network_adapter_manager::instance().get_adapters())
        if (adapter.ip == "127.0.0.1" && adapter.network_id != 0) {
            out = adapter;
            return true;
        }
    return false;
}

TEST(project_apply, a_load_selects_the_network_joins_the_servers_and_empties_the_undo_history)
{
    kesa::socket::network_adapter loopback;
    if (!find_loopback(loopback))
        GTEST_SKIP() << "no loopback adapter with a network id here";
    const std::string text = project_text(loopback.network_id);
    {
        kesa::sivrel_model m;
        m.start_network(false);
        kesa::undo_manager::instance().push_action(std::make_unique<kesa::undo_action>(nullptr, "before the load"));
        ASSERT_NE(kesa::undo_manager::instance().last_undo_action(), nullptr);
        std::istringstream in(text);
        EXPECT_TRUE(m.load("project.svd", in, 0));

        EXPECT_EQ(m.get_data().local_network_id, static_cast<std::uint32_t>(loopback.network_id));
        EXPECT_EQ(m.get_network()->get_network_id(), loopback.network_id);
        // The project's servers in lower case, beside this server itself.
        auto hosts = m.get_network()->get_host_list();
        std::vector<std::string> expected = {"host-a", "host-b", "host-c", m.get_server_name()};
        std::sort(hosts.begin(), hosts.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hosts, expected);
        EXPECT_EQ(kesa::undo_manager::instance().last_undo_action(), nullptr);
    }
    {
        // The command line's subnet wins over the project's network.
        kesa::sivrel_model m;
        m.set_network_id(static_cast<std::uint32_t>(loopback.network_id));
        m.start_network(false);
        std::istringstream in(project_text(loopback.network_id + 1));
        EXPECT_TRUE(m.load("project.svd", in, 0));
        EXPECT_EQ(m.get_data().local_network_id, static_cast<std::uint32_t>(loopback.network_id));
        EXPECT_EQ(m.get_network()->get_network_id(), loopback.network_id);
    }
}

TEST(project_apply, a_load_applies_the_full_canvas_view_the_media_folders_and_the_role)
{
    kesa::sivrel_model m;
    m.start_network(false); // names the local server
    EXPECT_EQ(m.get_canvas_view_mode(), 1);
    m.set_canvas_view_mode(3);
    EXPECT_EQ(m.get_canvas_view_mode(), 3);
    EXPECT_TRUE(m.load_project("/nonexistent/project.svd", 0));
    EXPECT_EQ(m.get_canvas_view_mode(), 1);

    m.set_canvas_view_mode(5);
    m.get_data().get_media_module().set_preferences({});
    m.set_sivrel_type(0);
    std::istringstream in(project_text(0));
    m.load("project.svd", in, 0);
    EXPECT_EQ(m.get_canvas_view_mode(), 1);
    const auto& dirs = kesa::directory_manager::instance();
    const auto preferences = m.get_data().get_media_module().get_preferences();
    EXPECT_EQ(preferences.import_base_directory, dirs.get_directory(kesa::dir_project));
    EXPECT_EQ(preferences.tmp_directory, dirs.get_directory(kesa::dir_tmp));
    const std::map<std::int32_t, std::string> folders = {
        {1, dirs.get_directory(kesa::dir_content)}, {2, dirs.get_directory(kesa::dir_content)},
        {3, dirs.get_directory(kesa::dir_content)}, {4, dirs.get_directory(kesa::dir_content)},
        {5, dirs.get_directory(kesa::dir_models)},  {7, dirs.get_directory(kesa::dir_plugins)},
        {9, dirs.get_directory(kesa::dir_data)}};
    EXPECT_EQ(preferences.prefered_import_directory, folders);
    // The loaded record's role is applied again (the project's local server is a Display).
    EXPECT_EQ(m.get_data().local_sivrel_data()->sivrel_type, 2);
    EXPECT_FALSE(m.get_data().get_show().get_controller_flag());

    // Type, show controller flag, media role.
    const std::tuple<std::int32_t, bool, std::int32_t> roles[] = {{0, true, 1}, {1, true, 0}, {2, false, 0}, {3, true, 2}};
    for (const auto& [type, controller, media_role] : roles) {
        SCOPED_TRACE(type);
        m.set_sivrel_type(type);
        EXPECT_EQ(m.get_data().local_sivrel_data()->sivrel_type, type);
        EXPECT_EQ(m.get_data().get_show().get_controller_flag(), controller);
        EXPECT_EQ(m.get_data().get_media_module().get_configuration().role, media_role);
    }
}

TEST(project_apply, the_port_labels_the_editor_selection_and_the_first_controller_flag)
{
    // A fresh model: a Display until a load or a mode change says otherwise.
    kesa::sivrel_model m;
    EXPECT_FALSE(m.get_data().get_show().get_controller_flag());
    m.start_network(false);

    auto& ui = kesa::kglui::kglui_interface::instance();
    auto* panel = new kesa::kglui::widget("Network", 990001, true, true, false, {0, 0});
    for (const int id : {319, 320, 321, 361})
        panel->add_item(new kesa::kglui::label("-", id));
    ui.add_widget(panel);
    auto& engine = kesa::structured_light_auto_calibration::instance();
    EXPECT_EQ(engine.get_port(), 55508);
    engine.set_port(55608);

    // The editor's selection of a primitive the loaded project no longer has is dropped.
    kesa::sg::scene_graph& scene = m.get_data().get_scene();
    auto kept = kesa::sg::scene_graph::create_primitive(kesa::sg::object_type, "Plane");
    ASSERT_TRUE(kept && scene.assign_primitive_id(*kept));
    scene.root().add_child(kept);
    scene.editor().current_primitive_id_ = kept->get_id();
    scene.editor().selected_calibration_display_id_ = 4242;

    EXPECT_TRUE(m.load_project("/nonexistent/project.svd", 0));
    auto text = [&](int id) { return ui.get_item(id, 21) ? ui.get_item(id, 21)->get_text() : std::string("none"); };
    EXPECT_EQ(text(319), std::to_string(m.get_network()->get_udp_port()));
    EXPECT_EQ(text(320), std::to_string(m.get_network()->get_cluster_udp_port()));
    EXPECT_EQ(text(321), std::to_string(m.get_network()->get_tcp_port()));
    EXPECT_EQ(text(361), "55608");
    EXPECT_EQ(scene.editor().current_primitive_id_, kept->get_id());
    EXPECT_EQ(scene.editor().selected_calibration_display_id_, -1);

    engine.set_port(55508);
    kesa::kglui::kglui_interface::destroy_instance();
}

} // namespace
