// The Logs panel driven headless through its events: filters, Show Errors,
// Clear Logs, auto-show, the line cap and the servers' Visibility toggles.
#include <algorithm>
#include <string>
#include <vector>

#include "kesa/log_manager.h"
#include "kesa/network_log_manager.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

constexpr int base = 4000;

class log_panel_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        previous_ = log_manager::get_log_folder();
        log_manager::set_log_folder(make_temp_subdir("panel_logs"));
    }
    void TearDown() override
    {
        log_manager::set_log_folder(previous_);
        kglui_fixture::TearDown();
    }

    widget* build(log_manager& m)
    {
        auto* panel = new widget("Logs", base, true, true, false, {0, 0});
        panel->set_size(768, 300);
        ui().add_widget(panel);
        m.build_panel(panel);
        return panel;
    }

    static void add(log_manager& m, const std::string& text, int level, const std::string& module = "io",
                    const std::string& server = "")
    {
        m.add_message(text, level, module, timing::date_time(), server);
    }

    /// The texts of the message lines, each reduced to what follows " : ",
    /// without the log file's header lines.
    static std::vector<std::string> lines(widget* panel)
    {
        std::vector<std::string> out;
        auto* messages = dynamic_cast<container*>(panel->find_by_id(base + 9, 0));
        EXPECT_NE(messages, nullptr);
        if (!messages)
            return out;
        for (item* line : messages->get_children()) {
            const std::string& text = line->get_text();
            if (text.find("[global] -") != std::string::npos)
                continue;
            const auto at = text.find(" : ");
            out.push_back(at == std::string::npos ? text : text.substr(at + 3));
        }
        return out;
    }

    static event toggled(int offset, bool on, const std::string& name = "")
    {
        event e(3, base + offset, on);
        e.event_type = 12;
        e.string_id = name;
        return e;
    }

private:
    std::string previous_;
};

using strings = std::vector<std::string>;

} // namespace

TEST_F(log_panel_test, nothing_happens_before_the_panel_is_built)
{
    log_manager m("none.txt", 500, 60000);
    add(m, "an error", log_level_error);
    m.update_kglui();
    m.on_kglui_event(toggled(3, false));
    m.fit_lines();
    EXPECT_EQ(m.get_panel_base_id(), -999999999);
    EXPECT_EQ(m.get_level_filter(), 31u);
}

TEST_F(log_panel_test, filters_show_errors_and_auto_show)
{
    log_manager m("filters.txt", 500, 60000);
    widget* panel = build(m);
    add(m, "info io", log_level_info, "io");
    add(m, "warning iox", log_level_warning, "iox");
    add(m, "info net", log_level_info, "net");
    add(m, "two\nlines", log_level_info, "io");
    m.update_kglui();
    EXPECT_EQ(lines(panel), (strings{"info io", "warning iox", "info net", "two\nlines"}));
    auto* messages = dynamic_cast<container*>(panel->find_by_id(base + 9, 0));
    ASSERT_NE(messages, nullptr);
    EXPECT_NE(messages->get_children().back()->get_tooltip().find('\n'), std::string::npos);

    // A module prefix is a plain comparison of the first characters.
    combo* modules = dynamic_cast<combo*>(panel->find_by_id(base + 2, 0));
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(modules->get_current_text(), "global");
    event chosen(12, base + 2, 0);
    chosen.s_value = "global.io";
    m.on_kglui_event(chosen);
    EXPECT_EQ(lines(panel), (strings{"info io", "warning iox", "two\nlines"}));
    EXPECT_EQ(modules->get_current_text(), "global.io");

    // Level toggles, each a full rebuild.
    m.on_kglui_event(toggled(5, false));
    EXPECT_EQ(lines(panel), (strings{"warning iox"}));
    m.on_kglui_event(toggled(5, true));
    m.on_kglui_event(toggled(4, false));
    EXPECT_EQ(lines(panel), (strings{"info io", "two\nlines"}));

    // A new error with Errors off: Recent Errors shows, Errors turns back on
    // and the hidden panel is shown.
    m.on_kglui_event(toggled(3, false));
    panel->hide();
    add(m, "broken", log_level_error, "net");
    m.update_kglui();
    EXPECT_TRUE(panel->is_visible());
    EXPECT_TRUE(panel->find_by_id(base + 7, 0)->is_visible());
    EXPECT_TRUE(panel->get_toggle_state(base + 3));
    EXPECT_EQ(lines(panel), (strings{"info io", "two\nlines"})) << "the module filter still holds";

    // Show Errors: only errors, of every module; Recent Errors hides again.
    m.on_kglui_event(event(2, base + 8));
    EXPECT_EQ(lines(panel), (strings{"broken"}));
    EXPECT_FALSE(panel->find_by_id(base + 7, 0)->is_visible());
    EXPECT_EQ(m.get_level_filter(), 20u);

    // The filter controls follow a filter set from elsewhere.
    m.set_filter("global.media", 4u);
    EXPECT_TRUE(panel->get_toggle_state(base + 3));
    EXPECT_FALSE(panel->get_toggle_state(base + 4));
    EXPECT_FALSE(panel->get_toggle_state(base + 5));
    EXPECT_TRUE(lines(panel).empty());
    m.on_kglui_event(event(2, base + 8));

    // With auto-show on warning off, a warning leaves the filter alone.
    m.on_kglui_event(toggled(16, false));
    add(m, "careful", log_level_warning);
    m.update_kglui();
    EXPECT_EQ(m.get_level_filter(), 4u);
}

TEST_F(log_panel_test, clear_logs_keeps_numbering_and_files)
{
    log_manager m("clear.txt", 500, 60000);
    widget* panel = build(m);
    add(m, "first", log_level_info);
    add(m, "second", log_level_info);
    m.update_kglui();
    ASSERT_EQ(lines(panel).size(), 2u);
    const std::int64_t next = m.next_id();
    m.on_kglui_event(event(2, base + 17));
    EXPECT_TRUE(lines(panel).empty());
    EXPECT_TRUE(m.get_messages("global", 31).empty());
    add(m, "third", log_level_info);
    m.update_kglui();
    EXPECT_EQ(lines(panel), (strings{"third"}));
    EXPECT_EQ(m.get_messages("global", 31).front().id, next);
    m.flush();
    const std::string file = read_file(m.current_file_name());
    for (const char* text : {"first", "second", "third"})
        EXPECT_NE(file.find(text), std::string::npos) << text;
}

TEST_F(log_panel_test, lines_are_capped_at_six_times_the_level_bound)
{
    log_manager m("cap.txt", 10, 60000);
    widget* panel = build(m);
    for (int i = 0; i < 8; ++i)
        add(m, "i" + std::to_string(i), log_level_info);
    m.update_kglui();
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 8; ++i)
            add(m, "w" + std::to_string(round * 8 + i), log_level_warning);
        m.update_kglui();
    }
    const strings shown = lines(panel);
    ASSERT_EQ(shown.size(), 60u);
    EXPECT_EQ(shown.back(), "w63");
    EXPECT_EQ(shown.front(), "w4");
}

TEST_F(log_panel_test, visibility_toggles_choose_other_servers_records)
{
    log_manager m("servers.txt", 500, 60000);
    auto& mesh = m.get_network_log().get_network();
    // A name with a space must not be split back into the wrong pair.
    mesh.set_servers("me", {{"me", "127.0.0.1", false}, {"stage left", "127.0.0.2", false}});
    widget* panel = build(m);
    m.update_kglui();
    auto* names = dynamic_cast<list*>(panel->find_by_id(base + 21, 0));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->row_count(), 2);
    EXPECT_EQ(names->item_at(0)->get_text(), "(local) me");
    EXPECT_EQ(names->item_at(1)->get_text(), "stage left");
    const auto toggles = panel->find_all_by_id(base + 25, 0);
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_FALSE(toggles[0]->is_enabled());
    EXPECT_TRUE(toggles[1]->is_enabled());

    add(m, "mine", log_level_info, "io", "me");
    add(m, "theirs", log_level_info, "io", "stage left");
    m.update_kglui();
    EXPECT_EQ(lines(panel), (strings{"mine"}));

    m.on_kglui_event(toggled(25, true, toggles[1]->get_string_id()));
    EXPECT_TRUE(mesh.is_subscribed("stage left", "me"));
    EXPECT_FALSE(mesh.is_subscribed("stage", "left"));
    EXPECT_EQ(lines(panel), (strings{"mine", "theirs"}));
    m.on_kglui_event(toggled(25, false, toggles[1]->get_string_id()));
    EXPECT_EQ(lines(panel), (strings{"mine"}));
}

} // namespace kesa::test

namespace kesa::test {

// The refresh and the Visibility toggles call the mesh, whose change signal
// may log: none of that may happen under the record lock, or the logging
// slot would wait for the panel's own thread.
TEST_F(log_panel_test, mesh_calls_happen_outside_the_record_lock)
{
    log_manager m("lock.txt", 500, 60000);
    auto& mesh = m.get_network_log().get_network();
    auto token = mesh.changed.connect([&m] { add(m, "mesh changed", log_level_info); });
    mesh.set_servers("me", {{"me", "127.0.0.1", false}, {"other", "127.0.0.2", false}});
    widget* panel = build(m);
    m.update_kglui();
    const auto toggles = panel->find_all_by_id(base + 25, 0);
    ASSERT_EQ(toggles.size(), 2u);
    m.on_kglui_event(toggled(25, true, toggles[1]->get_string_id()));
    m.update_kglui();
    const strings shown = lines(panel);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "mesh changed"), shown.end());
}

} // namespace kesa::test
