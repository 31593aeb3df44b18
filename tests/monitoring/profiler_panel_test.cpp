// The profiler view's toolkit panel, built headless and driven by its
// events: the start state, series and top value, enabling with the panel's
// visibility, plotting from the list, search, recording and playing back
// frame by frame, and the network settings' refusals.
#include <memory>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/menu_entries.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/view/plot_set.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "kesa/socket/mesh_network.h"
#include "kesa/system/directory_manager.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace kesa::test {

namespace {

constexpr int f = 130003506;

std::shared_ptr<mon::profiler> record(std::uint32_t id, std::int32_t calls)
{
    auto r = std::make_shared<mon::profiler>();
    r->set_id(id);
    r->set_statistics({calls, 1.0, 0.5, 2.0, 1.0 * calls, 0.1 * calls}, {});
    return r;
}

class profiler_panel : public kglui_fixture {
protected:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        folder_ = make_temp_subdir("profiler_panel") + "/";
        directory_manager::instance().set_directory(dir_monitoring, folder_);
        host_ = add_panel(f, 0, 0, 1500, 900, true);
        store_.show_view(*host_);
        enable_at_start_ = find<toggle>(29, 3)->get_value();
        // The refresh would switch profiling on, and the store's own (empty)
        // hierarchy would replace the test's.
        find<toggle>(29, 3)->set_state(false);
        deliver_thread_7(store_, {"render", "decode"});
    }
    void TearDown() override
    {
        store_.enable_quietly(false);
        kglui_fixture::TearDown();
    }

    mv::profiler_view& view() { return store_.get_view(); }
    mv::plot_set& plots() { return view().get_plot_set(); }
    static std::uint32_t id(const std::string& name) { return mon::section_id("host-a\\7\\" + name); }
    template <class T = item>
    static T* find(int offset, int type)
    {
        return static_cast<T*>(ui().get_item(f + offset, type));
    }
    bool send(int offset, bool value = true, const std::string& text = "", bool network = false)
    {
        event e(12, f + offset, value);
        e.s_value = text;
        e.network_event = network;
        return view().handle_event(e);
    }
    std::vector<std::string> scale()
    {
        std::vector<std::string> out;
        for (item* label : find<container>(39, 9)->get_children())
            out.push_back(label->get_text());
        return out;
    }
    std::string series_title()
    {
        auto* bar = find<menu>(44, 24);
        return bar && bar->drop_down(0) ? bar->drop_down(0)->get_text() : "";
    }
    list* rows() { return find<list>(20, 13); }
    /// Selects the list row of a section.
    void select(const std::string& name)
    {
        rows()->select_row_by_id(static_cast<int>(id(name)));
    }
    void frame(std::vector<std::shared_ptr<mon::profiler>> records) { deliver_frame(store_, std::move(records)); }

    std::string folder_;
    bool enable_at_start_ = false;
    quiet_store store_{"host-a"};
    widget* host_ = nullptr;
};

} // namespace

TEST_F(profiler_panel, starts_live_with_series_4_and_a_scale_of_100)
{
    ASSERT_NE(find(1, 9), nullptr);
    EXPECT_EQ(find(1, 9)->get_text(), "Profiling");
    EXPECT_TRUE(enable_at_start_);
    EXPECT_FALSE(find(32, 9)->is_enabled());
    EXPECT_EQ(series_title(), "%");
    EXPECT_EQ(scale(), (std::vector<std::string>{"0", "50", "100"})); // added bottom first
    EXPECT_EQ(find(38, 21)->get_text(), "100");
    EXPECT_EQ(find(38, 21)->get_position().y, 0);

    struct choice {
        int entry;
        double top;
        const char* title;
    };
    for (const choice& c : {choice{0, 1000, "Calls/Sec"}, choice{2, 50, "Avg"}, choice{7, 100, "Max"}}) {
        EXPECT_TRUE(send(44 + c.entry));
        EXPECT_EQ(plots().get_value_max(), c.top);
        EXPECT_EQ(plots().series_index_.load(), c.entry);
        EXPECT_EQ(series_title(), c.title);
    }

    // Typed top values: within 0.001 nothing changes; one at the bottom
    // (text that is not a number reads as 0) is refused; the scale shows
    // the value in force either way.
    find(38, 21)->set_text("100.0005");
    EXPECT_TRUE(send(38));
    EXPECT_EQ(plots().get_value_max(), 100);
    find(38, 21)->set_text("abc");
    send(38);
    EXPECT_EQ(plots().get_value_max(), 100);
    EXPECT_EQ(find(38, 21)->get_text(), "100");
    find(38, 21)->set_text("250");
    send(38);
    EXPECT_EQ(plots().get_value_max(), 250);
    EXPECT_EQ(scale(), (std::vector<std::string>{"0", "125", "250"}));

    EXPECT_FALSE(view().handle_event(event(12, f + 120, true)));
    EXPECT_FALSE(view().handle_event(event(12, f - 1, true)));
}

TEST_F(profiler_panel, profiling_follows_the_panel_and_the_enable_toggle)
{
    find<toggle>(29, 3)->set_state(true);
    view().refresh();
    EXPECT_TRUE(store_.is_enabled());
    send(30, true);
    ASSERT_TRUE(view().get_recorder()->is_recording());
    find(1, 9)->set_visible(false);
    view().refresh();
    EXPECT_FALSE(store_.is_enabled());
    EXPECT_FALSE(view().get_recorder()->is_recording());

    find(1, 9)->set_visible(true);
    view().refresh();
    EXPECT_TRUE(store_.is_enabled());
    send(30, true);
    ASSERT_TRUE(view().get_recorder()->is_recording());
    find<toggle>(29, 3)->set_state(false);
    send(29, false);
    EXPECT_FALSE(store_.is_enabled());
    EXPECT_FALSE(view().get_recorder()->is_recording());
    view().refresh();
    EXPECT_FALSE(store_.is_enabled());

    EXPECT_FALSE(find(30, 3)->is_enabled());
    send(29, true);
    EXPECT_TRUE(find(30, 3)->is_enabled());

    // The record toggle from the network changes nothing.
    store_.enable_quietly(true);
    const int style = find(30, 3)->get_style();
    send(30, true, "", true);
    EXPECT_FALSE(view().get_recorder()->is_recording());
    EXPECT_EQ(find(30, 3)->get_style(), style);
}

TEST_F(profiler_panel, plot_unplot_and_search_through_the_list)
{
    view().refresh();
    ASSERT_NE(rows(), nullptr);
    ASSERT_NE(rows()->find_row_by_id(static_cast<int>(id("render"))), nullptr);
    select("render");
    EXPECT_TRUE(send(22));
    ASSERT_EQ(plots().sources_.count(id("render")), 1u);
    frame({record(id("render"), 10)});
    EXPECT_EQ(plots().sources_.at(id("render"))->series_[0].samples_[1], 10.0);
    select("render");
    send(22);
    EXPECT_EQ(plots().sources_.count(id("render")), 0u);

    find(16, 21)->set_text("deco");
    send(16);
    view().refresh();
    EXPECT_NE(rows()->find_row_by_id(static_cast<int>(id("decode"))), nullptr);
    EXPECT_EQ(rows()->find_row_by_id(static_cast<int>(id("render"))), nullptr);
    send(15);
    view().refresh();
    rows()->expand_row(0, true);
    EXPECT_NE(rows()->find_row_by_id(static_cast<int>(id("render"))), nullptr);
}

TEST_F(profiler_panel, records_then_plays_back_frame_by_frame)
{
    view().refresh();
    store_.enable_quietly(true);
    send(30, true);
    ASSERT_TRUE(view().get_recorder()->is_recording());
    EXPECT_EQ(find(30, 3)->get_style(), 87);
    for (int calls : {3, 4, 5})
        frame({record(id("render"), calls)});
    send(30, false);
    ASSERT_FALSE(view().get_recorder()->is_recording());
    EXPECT_EQ(find(30, 3)->get_style(), 86);
    const std::string header = view().get_recorder()->get_header_path();

    EXPECT_TRUE(send(9, true, header));
    ASSERT_TRUE(view().is_playing_back());
    view().refresh();
    EXPECT_TRUE(find(32, 9)->is_enabled());
    EXPECT_FALSE(find(28, 9)->is_enabled());
    auto* canvas = static_cast<custom_item*>(find<container>(37, 9)->get_children().at(0));
    EXPECT_EQ(canvas->get_width(), 300);

    select("render");
    ASSERT_NE(rows()->get_selected_item(), nullptr) << rows()->row_count();
    send(22);
    ASSERT_EQ(plots().sources_.count(id("render")), 1u);
    EXPECT_EQ(plots().sources_.at(id("render"))->series_[0].samples_.size(), 3u);

    send(34);
    send(34, true, "", true); // from the network: ignored
    EXPECT_EQ(*view().playback_frame_, 1);
    send(34);
    send(34);
    EXPECT_EQ(*view().playback_frame_, 2);
    view().refresh();
    EXPECT_EQ(find<slider>(35, 4)->get_value(), 2);
    find<slider>(35, 4)->set_value_silent(0.6);
    send(35);
    EXPECT_EQ(*view().playback_frame_, 1);
    send(33);
    send(33);
    EXPECT_EQ(*view().playback_frame_, 0);

    send(7);
    EXPECT_FALSE(view().is_playing_back());
    view().refresh();
    EXPECT_FALSE(find(32, 9)->is_enabled());
    EXPECT_TRUE(plots().sources_.empty());
}

TEST_F(profiler_panel, network_settings_refuse_bad_groups_and_ports)
{
    EXPECT_TRUE(send(55, true, "", true));
    EXPECT_EQ(find(56, 9), nullptr) << "not opened from the network";
    send(55);
    ASSERT_NE(find(56, 9), nullptr);
    auto& mesh = store_.get_network_manager()->get_mesh();
    const auto servers = find<container>(57, 9)->get_children();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0]->get_text(), "(local) host-a");
    EXPECT_EQ(servers[0]->get_string_id(), "host-a host-a");
    EXPECT_TRUE(static_cast<toggle*>(servers[0])->get_value());

    const std::string group = mesh.get_multicast_ip();
    for (const char* bad : {"240.0.0.1", "224.0.0", "224.0.0.256", "0.0.0.0", "192.168.1.10"}) {
        send(61, true, bad);
        EXPECT_EQ(mesh.get_multicast_ip(), group) << bad;
        EXPECT_EQ(find(61, 21)->get_text(), group) << bad;
    }
    send(61, true, "239.255.255.255");
    EXPECT_EQ(mesh.get_multicast_ip(), "239.255.255.255");

    for (const char* bad : {"4999", "65535", "-1", ""}) {
        send(62, true, bad);
        EXPECT_EQ(mesh.get_port(), 47624) << bad;
        EXPECT_EQ(find(62, 21)->get_text(), "47624") << bad;
    }
    send(62, true, "6000x");
    EXPECT_EQ(mesh.get_port(), 6000);
}

} // namespace kesa::test

namespace kesa::test {

TEST_F(profiler_panel, activation_commands_walk_the_tree)
{
    view().refresh();
    auto item = [&](const std::string& path) {
        std::lock_guard<std::recursive_mutex> lock(view().get_data().data_mutex_);
        return view().get_data().find_item("host-a", mon::section_id(path));
    };
    select("render");
    EXPECT_TRUE(send(23));
    EXPECT_FALSE(item("host-a\\7\\render")->active_);
    EXPECT_TRUE(item("host-a\\7")->active_);
    send(11); // deactivate all: every thread root and its subtree, not the host
    EXPECT_FALSE(item("host-a\\7")->active_);
    EXPECT_FALSE(item("host-a\\7\\decode")->active_);
    EXPECT_TRUE(item("host-a")->active_);
    select("render");
    send(23); // activates the section and its ancestors, not its siblings
    EXPECT_TRUE(item("host-a\\7\\render")->active_);
    EXPECT_TRUE(item("host-a\\7")->active_);
    EXPECT_FALSE(item("host-a\\7\\decode")->active_);
    send(12);
    EXPECT_TRUE(item("host-a\\7\\decode")->active_);
    EXPECT_EQ(mv::thread_id_of_path("host-a\\7\\render"), 7u);
    EXPECT_EQ(mv::thread_id_of_path("host-a"), 0u);
}

TEST_F(profiler_panel, server_names_with_spaces_reach_the_right_subscription)
{
    store_.set_mesh_servers("host-a", {{"host-a", "127.0.0.1", false}, {"b c", "127.0.0.2", false}});
    send(55);
    const auto servers = find<container>(57, 9)->get_children();
    ASSERT_EQ(servers.size(), 2u); // in name order
    EXPECT_EQ(servers[0]->get_text(), "b c");
    EXPECT_EQ(servers[0]->get_string_id(), "b c host-a");
    EXPECT_EQ(servers[1]->get_text(), "(local) host-a");
    auto& mesh = store_.get_network_manager()->get_mesh();
    auto toggle_server = [&](bool on) {
        event e(12, f + 58, on);
        e.string_id = servers[0]->get_string_id();
        view().handle_event(e);
    };
    toggle_server(true);
    EXPECT_TRUE(mesh.is_subscribed("b c", "host-a"));
    toggle_server(false);
    EXPECT_FALSE(mesh.is_subscribed("b c", "host-a"));
}

} // namespace kesa::test

namespace kesa::test {

TEST_F(profiler_panel, recording_dialog_and_settings_file)
{
    send(8, true, "", true);
    EXPECT_TRUE(ui().message_boxes().empty()) << "no dialog for an event from the network";
    send(8);
    ASSERT_EQ(ui().message_boxes().size(), 1u);
    EXPECT_EQ(ui().message_boxes()[0]->get_text(), "Open profiler recording session");

    send(6);
    const std::string saved = mon::profiler_recorder::get_recording_folder() + "/default_project.pm";
    EXPECT_NE(read_file(saved).find("<profiler_network_manager>"), std::string::npos) << saved;
}

} // namespace kesa::test
