// The profiler view's hierarchy: merging the hierarchy messages of several
// hosts into one tree, the life of its items and rows, search, the
// statistic cells and their colours, and hosts that fall silent.
#include <cmath>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace mon = kesa::monitoring;
namespace mv = kesa::monitoring::view;
using kesa::test::fake_list;
using kesa::test::quiet_store;

namespace {

using header_ptr = std::shared_ptr<mon::profiler_data_header>;

header_ptr node(const std::string& name, std::vector<header_ptr> children = {}, bool active = true)
{
    auto header = std::make_shared<mon::profiler_data_header>();
    header->name_ = name;
    header->active_ = active;
    header->children_ = std::move(children);
    return header;
}

/// A hierarchy message of `host` with the given thread trees.
mon::profiler_network_manager::message_ptr tree(const std::string& host, std::int64_t stamp,
                                                std::vector<header_ptr> threads)
{
    auto message = std::make_shared<mon::server_message>();
    message->msg_type = mon::smt_hierarchy;
    message->host = host;
    message->timestamp = stamp;
    message->root.children_ = std::move(threads);
    return message;
}

std::shared_ptr<mon::profiler> record(std::uint32_t id, std::int32_t calls, double cpu_total,
                                      double gpu_total = -1.0)
{
    auto r = std::make_shared<mon::profiler>();
    r->set_id(id);
    mon::side_values cpu{calls, cpu_total / calls, cpu_total / calls, cpu_total / calls, cpu_total, cpu_total * 0.1};
    mon::side_values gpu;
    if (gpu_total >= 0.0)
        gpu = {calls, gpu_total / calls, gpu_total / calls, gpu_total / calls, gpu_total, 10.0};
    if (calls == 0)
        cpu = mon::side_values{};
    r->set_statistics(cpu, gpu);
    return r;
}

mon::profiler_network_manager::message_ptr frame(const std::string& host,
                                                 std::vector<std::shared_ptr<mon::profiler>> records)
{
    auto message = std::make_shared<mon::server_message>();
    message->msg_type = mon::smt_frame_data;
    message->host = host;
    message->frame_profilers = std::move(records);
    return message;
}

std::uint32_t id_of(const std::string& path)
{
    return mon::section_id(path);
}

/// The view of a store named host-a, with a list, fed through the network
/// manager's signals as the mesh and the timers feed it.
class hierarchy : public ::testing::Test {
protected:
    void SetUp() override { view().set_hierarchy_list(list_); }
    mv::profiler_view& view() { return store_.get_view(); }
    mv::hierarchy_data& data() { return view().get_data(); }
    void deliver(const mon::profiler_network_manager::message_ptr& message)
    {
        auto& manager = *store_.get_network_manager();
        if (message->msg_type == mon::smt_hierarchy)
            manager.hierarchy_signal_.emit(message);
        else
            manager.frame_signal_.emit(message);
    }
    std::string outline()
    {
        view().refresh();
        return list_->outline();
    }
    mv::item_ptr item(const std::string& host, const std::string& path)
    {
        std::lock_guard<std::recursive_mutex> lock(data().data_mutex_);
        return data().find_item(host, id_of(path));
    }

    quiet_store store_{"host-a"};
    std::shared_ptr<fake_list> list_ = std::make_shared<fake_list>();
};

TEST_F(hierarchy, hosts_threads_and_sections_form_one_tree)
{
    deliver(tree("host-a", 10, {node("7", {node("render", {node("tex")})})}));
    deliver(tree("host-b", 99, {node("7", {node("render")}), node("8")}));
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    render\n      tex\nhost-b\n  7\n    render\n  8\n");

    // Ids hash the plain host name; equal names on two hosts differ.
    ASSERT_NE(list_->find(id_of("host-a")), nullptr);
    EXPECT_EQ(list_->find(id_of("host-a"))->desc.text, "(LOCAL) host-a");
    EXPECT_NE(id_of("host-a\\7\\render"), id_of("host-b\\7\\render"));
    const auto* section = list_->find(id_of("host-b\\7\\render"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->desc.cell_count, 10);
    EXPECT_EQ(section->desc.width, 380 - 10 * 3);
    EXPECT_EQ(section->desc.text_colour, (mv::rgba{1, 1, 1, 1}));
    EXPECT_EQ(list_->find(id_of("host-b\\7"))->desc.cell_count, 0) << "thread rows have no cells";
    EXPECT_EQ(item("host-b", "host-b\\8")->kind_, mv::ik_thread);
}

TEST_F(hierarchy, sections_that_disappear_lose_their_rows_and_items)
{
    deliver(tree("host-a", 1, {node("7", {node("A"), node("B", {node("B1")})})}));
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\n    B\n      B1\n");

    deliver(tree("host-a", 2, {node("7", {node("A")})}));
    EXPECT_EQ(item("host-a", "host-a\\7\\B")->state_, mv::is_stale);
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\n");
    EXPECT_NE(item("host-a", "host-a\\7\\B"), nullptr) << "the store drops it at the next message";
    deliver(tree("host-a", 3, {node("7", {node("A")})}));
    EXPECT_EQ(item("host-a", "host-a\\7\\B"), nullptr);

    // Without an update between two messages the stale row still goes at
    // the next update; a section that keeps coming and going leaves its
    // parent with one child item, not one per return.
    for (std::int64_t stamp = 4; stamp < 12; stamp += 2) {
        deliver(tree("host-a", stamp, {node("7", {node("A"), node("B")})}));
        view().refresh();
        deliver(tree("host-a", stamp + 1, {node("7", {node("A")})}));
        deliver(tree("host-a", stamp + 1, {node("7", {node("A")})}));
    }
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\n");
    EXPECT_EQ(item("host-a", "host-a\\7")->children_.size(), 1u);
    EXPECT_EQ(list_->size(), 3u);
}

TEST_F(hierarchy, items_carried_twice_before_an_update_still_get_rows)
{
    deliver(tree("host-a", 1, {}));
    deliver(tree("host-a", 2, {node("7", {node("A")})}));
    deliver(tree("host-a", 3, {node("7", {node("A")})}));
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\n");
}

TEST_F(hierarchy, a_changed_enabled_state_rebuilds_the_subtree)
{
    deliver(tree("host-a", 10, {node("7", {node("A", {node("A1")})})}));
    outline();
    deliver(tree("host-a", 20, {node("7", {node("A", {node("A1")}, false)})}));
    EXPECT_EQ(item("host-a", "host-a\\7\\A")->state_, mv::is_changed);
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\n      A1\n");
    const auto* a = list_->find(id_of("host-a\\7\\A"));
    EXPECT_EQ(a->desc.text_colour, (mv::rgba{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(a->desc.row_style, 57);

    // An older message cannot switch it back.
    deliver(tree("host-a", 15, {node("7", {node("A", {node("A1")}, true)})}));
    EXPECT_FALSE(item("host-a", "host-a\\7\\A")->active_);
}

TEST_F(hierarchy, search_reaches_every_host)
{
    deliver(tree("host-a", 1, {node("7", {node("Render", {node("upload")}), node("mix")})}));
    deliver(tree("host-b", 1, {node("9", {node("decode", {node("TEXTURE copy")}), node("audio")})}));
    outline();
    view().apply_search("   ");
    EXPECT_EQ(list_->outline(), "") << "only spaces: no words, nothing matches";
    view().apply_search("ren tex");
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    Render\nhost-b\n  9\n    decode\n      TEXTURE copy\n");
    EXPECT_TRUE(list_->find(id_of("host-b\\9\\decode"))->collapsed) << "rows made by a search start collapsed";
    view().apply_search("");
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    Render\n      upload\n    mix\nhost-b\n  9\n    audio\n"
                         "    decode\n      TEXTURE copy\n");
}

TEST_F(hierarchy, remote_frames_show_at_the_next_local_refresh)
{
    deliver(tree("host-a", 1, {node("7", {node("A")})}));
    deliver(tree("host-b", 1, {node("7", {node("A")})}));
    outline();
    const std::uint32_t local = id_of("host-a\\7\\A");
    const std::uint32_t remote = id_of("host-b\\7\\A");

    deliver(frame("host-b", {record(remote, 5, 1.0)}));
    EXPECT_EQ(view().get_hierarchy_panel().get_flags() & mv::hierarchy_panel::live_values, 0u);
    deliver(frame("host-b", {record(remote, 8, 1.0)}));
    deliver(frame("host-a", {record(local, 2, 1.0)}));
    outline();
    EXPECT_EQ(list_->find(remote)->cells[1], "    8") << "only the later of two remote messages";
    EXPECT_EQ(list_->find(local)->cells[1], "    2");
    EXPECT_EQ(list_->find(local)->cells[3], "0.5000");
}

TEST_F(hierarchy, silent_hosts_expire)
{
    auto& panel = view().get_hierarchy_panel();
    mv::on_hierarchy_message(panel, data(), *tree("host-b", 1, {node("7", {node("A")})}), false, 1000);
    mv::on_hierarchy_message(panel, data(), *tree("host-a", 1, {node("7", {node("A")})}), true, 1000);
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\nhost-b\n  7\n    A\n");
    ASSERT_NE(list_->find(id_of("host-b")), nullptr);
    // Three hierarchy periods later host-b has not spoken again.
    mv::on_hierarchy_message(panel, data(), *tree("host-a", 2, {node("7", {node("A")})}), true,
                             1000 + mv::hierarchy_data::default_host_expiry_ms + 1);
    EXPECT_EQ(item("host-b", "host-b\\7\\A"), nullptr);
    EXPECT_EQ(outline(), "(LOCAL) host-a\n  7\n    A\n");
    // It comes back with its next message.
    mv::on_hierarchy_message(panel, data(), *tree("host-b", 3, {node("7", {node("A")})}), false, 20000);
    EXPECT_NE(outline().find("host-b\n  7\n    A\n"), std::string::npos);
}

TEST_F(hierarchy, plots_and_filters_follow_the_items)
{
    auto plots = std::make_shared<kesa::test::fake_plots>();
    view().set_plot_feed(plots);
    deliver(tree("host-a", 1, {node("7", {node("A", {node("A1", {}, false)}), node("B", {}, false)})}));
    outline();
    const std::uint32_t a = id_of("host-a\\7\\A");
    deliver(tree("host-a", 2, {node("7", {node("A", {node("A1", {}, false)}), node("B", {}, false), node("C")})}));

    // Only sections that have their rows feed their plots.
    deliver(frame("host-a", {record(a, 3, 1.0), record(id_of("host-a\\7\\C"), 4, 1.0), record(77, 5, 1.0)}));
    EXPECT_EQ(plots->updates, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{a, 3}}));
    EXPECT_EQ(plots->flags & 0x4, 0x4u);

    // The colour swatch of a plotted section.
    {
        std::lock_guard<std::recursive_mutex> lock(data().data_mutex_);
        auto item_a = data().find_item("host-a", a);
        item_a->plotted_ = true;
        item_a->plot_colour_ = {0, 1, 0, 1};
    }
    view().get_hierarchy_panel().set_flags(mv::hierarchy_panel::swatches);
    outline();
    EXPECT_EQ(list_->find(a)->colours.at(10), (mv::rgba{0, 1, 0, 1}));

    // Filters keep the items that qualify and their ancestors.
    const auto root = data().hierarchy_root_;
    EXPECT_TRUE(root->filter_plotted());
    EXPECT_TRUE(item("host-a", "host-a\\7\\A")->visible_);
    EXPECT_FALSE(item("host-a", "host-a\\7\\A\\A1")->visible_);
    EXPECT_FALSE(item("host-a", "host-a\\7\\B")->visible_);
    root->filter_active();
    EXPECT_FALSE(item("host-a", "host-a\\7\\B")->visible_);
    EXPECT_TRUE(item("host-a", "host-a\\7\\C")->visible_);
    root->set_visible(true);
    EXPECT_TRUE(item("host-a", "host-a\\7\\A\\A1")->visible_);
}

TEST(statistic_cells, texts_values_and_colours)
{
    auto& manager = mon::profiler_manager::instance();
    manager.set_red_threshold(1.0);
    manager.set_yellow_threshold(0.1);
    const mv::rgba black{0, 0, 0, 1};
    const mv::rgba red{1, 0, 0, 1};
    const mv::rgba yellow{0.9, 0.9, 0, 1};
    const mv::rgba dark_red{0.8, 0, 0, 1};

    EXPECT_EQ(mv::statistic_colour(0, *record(1, 63, 1.0)), red);
    EXPECT_EQ(mv::statistic_colour(0, *record(1, 62, 1.0)), black);
    EXPECT_EQ(mv::statistic_text(0, *record(1, 62, 1.0)), "   62");

    struct average_case {
        double average;
        mv::rgba colour;
    };
    const average_case averages[] = {
        {0.05, {0.45, 0.6, 0.0, 1}}, // half way from dark green to yellow
        {0.1, yellow},
        {0.55, {0.85, 0.45, 0.0, 1}},
        {1.0, dark_red},
        {3.0, dark_red},
    };
    for (const average_case& c : averages) {
        const mv::rgba got = mv::statistic_colour(2, *record(1, 4, c.average * 4));
        EXPECT_NEAR(got.red, c.colour.red, 1e-9) << c.average;
        EXPECT_NEAR(got.green, c.colour.green, 1e-9) << c.average;
        EXPECT_NEAR(got.blue, c.colour.blue, 1e-9) << c.average;
    }
    // Usage: 15 % is yellow, 50 % and more red.
    EXPECT_EQ(mv::statistic_colour(4, *record(1, 1, 150.0)), yellow);
    EXPECT_EQ(mv::statistic_colour(4, *record(1, 1, 500.0)), dark_red);
    EXPECT_EQ(mv::statistic_text(4, *record(1, 1, 150.0)), "15.0");

    // A record with GPU data only: "-" in black for the CPU columns.
    const auto gpu_only = record(1, 0, 0.0, 2.0);
    for (std::int32_t column = 0; column <= 4; ++column) {
        EXPECT_EQ(mv::statistic_text(column, *gpu_only), "-") << column;
        EXPECT_EQ(mv::statistic_colour(column, *gpu_only), black) << column;
        EXPECT_EQ(mv::statistic_value(column, *gpu_only), 0.0) << column;
    }
    EXPECT_EQ(mv::statistic_text(6, *record(1, 2, 1.0, 3.0)), "1.5000");
    EXPECT_EQ(mv::statistic_text(5, *record(1, 2, 1.0)), "-");

    // A threshold at or past 1 and a scale that is not above 0 stay finite.
    manager.set_red_threshold(0.0);
    manager.set_yellow_threshold(5.0);
    const mv::rgba odd = mv::statistic_colour(1, *record(1, 1, 9.0));
    EXPECT_TRUE(std::isfinite(odd.red) && std::isfinite(odd.green));
    manager.set_red_threshold(1.0);
    manager.set_yellow_threshold(0.1);
}

} // namespace
