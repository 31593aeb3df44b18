// Tab widgets without a window: pages and the current page, the tab list
// and chooser, renaming, floating pages and docking them back, clearing and
// destruction with a floating page, replayed events, scrolling and XML.
#include <cmath>
#include <limits>
#include <sstream>

#include "kesa/gl/ui/kglui/widgets.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

class tab_widget_test : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        panel = add_panel(1, 0, 0, 600, 400);
        tabs = new tab_widget("tabs", 80);
        panel->add_item(tabs);
        for (int i = 0; i < 3; ++i)
            tabs->add_tab(make_page(i));
    }
    static widget* make_page(int i)
    {
        auto* page = new widget("page " + std::to_string(i), 500 + i, true, true, false, {0, 0});
        page->set_size(200, 100);
        return page;
    }
    std::vector<event> run()
    {
        for (int i = 0; i < 3; ++i)
            ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }
    bool in_interface(const container* c) const
    {
        const auto& all = ui().widgets();
        return std::find(all.begin(), all.end(), c) != all.end();
    }

    widget* panel = nullptr;
    tab_widget* tabs = nullptr;
};

} // namespace

TEST_F(tab_widget_test, the_first_page_is_current_and_pages_switch)
{
    ASSERT_EQ(tabs->tab_count(), 3);
    EXPECT_EQ(tabs->current_index(), 0);
    EXPECT_TRUE(tabs->get_tab(0)->is_visible());
    EXPECT_FALSE(tabs->get_tab(1)->is_visible());
    EXPECT_FALSE(tabs->get_tab(0)->is_title_bar_visible());
    EXPECT_EQ(tabs->get_tab(1)->tab_owner(), tabs);
    tabs->add_item(new label("not a page", 9)); // not kept, and freed (the leak checker sees it)
    EXPECT_EQ(tabs->tab_count(), 3);

    ASSERT_NE(tabs->tab_list(), nullptr);
    EXPECT_EQ(tabs->tab_list()->row_count(), 3);
    EXPECT_EQ(tabs->tab_list()->item_at(2)->get_text(), "page 2");
    EXPECT_EQ(tabs->tab_chooser()->count(), 3);

    tabs->set_current_tab(2);
    EXPECT_TRUE(tabs->get_tab(2)->is_visible());
    EXPECT_FALSE(tabs->get_tab(0)->is_visible());
    EXPECT_EQ(tabs->tab_list()->get_selected_index(), 2);
    EXPECT_EQ(tabs->tab_chooser()->current_value(), 2);
    EXPECT_GT(tabs->get_tab(2)->get_position().y, tabs->header()->get_position().y);

    tabs->select_next_tab(false);
    EXPECT_EQ(tabs->current_index(), 2);
    tabs->select_next_tab(true);
    EXPECT_EQ(tabs->current_index(), 0);
    tabs->set_current_tab(3);
    tabs->set_current_tab(-1);
    EXPECT_EQ(tabs->current_index(), 0);

    // A tab chosen in the list: the page and event 13 with the tab's index.
    tabs->tab_list()->set_selected_index(1);
    tabs->tab_list()->raise_selection_event(13);
    auto events = run();
    EXPECT_EQ(tabs->current_index(), 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 10);
    EXPECT_EQ(events[0].id, 80);
    EXPECT_EQ(events[0].event_type, 13);
    EXPECT_EQ(events[0].i_value, 1);
    EXPECT_EQ(events[0].caller_id, 501);
    EXPECT_EQ(events[0].caller_string_id, "1");
}

TEST_F(tab_widget_test, renaming_a_tab_renames_its_page)
{
    tabs->set_tabs_editable(true);
    event renamed(13, invalid_id);
    renamed.event_type = 7;
    renamed.value_type = 2;
    renamed.i_value = 1;
    renamed.s_value = "Renamed";
    tabs->tab_list()->fill_event(renamed);
    const auto events = run();
    EXPECT_EQ(tabs->get_tab(1)->get_text(), "Renamed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, 7);
    EXPECT_EQ(events[0].i_value, 1);
    EXPECT_EQ(events[0].caller_id, 501);
    EXPECT_EQ(events[0].s_value, "Renamed");
    tabs->rename_tab(2);
    EXPECT_TRUE(tabs->tab_list()->item_at(2)->is_renaming());
}

TEST_F(tab_widget_test, a_page_floats_with_its_pin_and_docks_back_when_closed)
{
    tabs->set_current_tab(1);
    tabs->toggle_detached(1, true);
    widget* page = tabs->get_tab(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(tabs->is_page_floating(1));
    EXPECT_FALSE(tabs->is_page_floating(0));
    EXPECT_FALSE(tabs->is_page_floating(7));
    EXPECT_EQ(page->get_parent(), nullptr);
    EXPECT_TRUE(in_interface(page));
    EXPECT_TRUE(page->is_title_bar_visible());
    EXPECT_TRUE(page->is_closable());
    EXPECT_TRUE(page->is_minimizable());
    EXPECT_EQ(page->get_string_id(), "1");
    EXPECT_EQ(page->tab_owner(), tabs); // the key chain still reaches the tab widget
    EXPECT_EQ(tabs->tab_list()->item_at(1)->side_icon_style_, 102);
    EXPECT_EQ(tabs->tab_count(), 3); // the tab stays

    // Its other events pass through the tab widget unchanged.
    page->emit_event(event_types::minimized);
    auto events = run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 501);

    // Its pin, where the close button would be, docks it back as the current page.
    page->emit_event(event_types::closed);
    events = run();
    EXPECT_FALSE(tabs->is_page_floating(1));
    EXPECT_EQ(page->get_parent(), tabs);
    EXPECT_FALSE(in_interface(page));
    EXPECT_FALSE(page->is_title_bar_visible());
    EXPECT_EQ(tabs->current_index(), 1);
    EXPECT_TRUE(page->is_visible());
    EXPECT_EQ(tabs->tab_list()->item_at(1)->side_icon_style_, 101);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 10);
    EXPECT_EQ(events[0].event_type, 18);
    EXPECT_EQ(events[0].i_value, 1);
    EXPECT_EQ(events[0].caller_id, 501);
    EXPECT_EQ(events[0].caller_string_id, "1");

    // The pin of the tab row (a side-icon event re-sent by the list) floats it again.
    event pin(13, invalid_id);
    pin.event_type = 0;
    pin.value_type = 2;
    pin.i_value = 2;
    tabs->tab_list()->fill_event(pin);
    events = run();
    EXPECT_TRUE(tabs->is_page_floating(2));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, 0);
    EXPECT_EQ(events[0].caller_id, 502);
    EXPECT_TRUE(tabs->toggle_page_docking(502));
    EXPECT_FALSE(tabs->is_page_floating(2));
    EXPECT_FALSE(tabs->toggle_page_docking(999));
}

TEST_F(tab_widget_test, clear_deletes_floating_pages_through_the_interface)
{
    tabs->toggle_detached(2, true);
    widget* floating = tabs->get_tab(2);
    ASSERT_TRUE(in_interface(floating));
    tabs->clear_children(true);
    EXPECT_EQ(tabs->tab_count(), 0);
    EXPECT_EQ(tabs->current_index(), -1);
    EXPECT_FALSE(in_interface(floating)); // deleted once, under the leak checker
    EXPECT_EQ(tabs->tab_list()->row_count(), 0);
}

TEST_F(tab_widget_test, a_floating_page_destroyed_by_the_interface_leaves_the_page_list)
{
    tabs->toggle_detached(1, true);
    widget* floating = tabs->get_tab(1);
    ui().remove_widget(floating, true);
    ASSERT_EQ(tabs->tab_count(), 2);
    EXPECT_EQ(tabs->get_tab(1)->get_id(), 502);
    tabs->clear_children(true); // must not delete the page a second time
    EXPECT_EQ(tabs->tab_count(), 0);
}

TEST_F(tab_widget_test, destroying_the_tab_widget_releases_its_floating_pages)
{
    tabs->toggle_detached(0, true);
    widget* floating = tabs->get_tab(0);
    panel->remove_child(tabs, true);
    ASSERT_TRUE(in_interface(floating));
    EXPECT_EQ(floating->tab_owner(), nullptr);
    floating->emit_event(event_types::closed); // no callback into the freed tab widget
    floating->emit_event(event_types::minimized);
    run();
    ui().remove_widget(floating, true);
}

TEST_F(tab_widget_test, replayed_events_take_only_pages_that_exist)
{
    struct replay {
        int event_type;
        int index;
        int current;
    };
    const replay replays[] = {{13, 2, 2}, {13, 3, 2}, {13, -1, 2}, {13, 0, 0}};
    for (const replay& r : replays) {
        event e(10, 12345);
        e.event_type = r.event_type;
        e.value_type = 2;
        e.i_value = r.index;
        tabs->apply_event(e);
        EXPECT_EQ(tabs->current_index(), r.current) << r.index;
    }
    event named(10, 12345);
    named.event_type = 7;
    named.i_value = 1;
    named.s_value = "Two";
    tabs->apply_event(named);
    EXPECT_EQ(tabs->get_tab(1)->get_text(), "Two");
    named.i_value = 9;
    tabs->apply_event(named);

    event size(10, 80);
    size.event_type = 9;
    const point before = tabs->get_size();
    size.a_data = std::nan("");
    size.b_data = 20;
    tabs->apply_event(size);
    EXPECT_EQ(tabs->get_size(), before);
    size.a_data = 700;
    tabs->apply_event(size);
    EXPECT_EQ(tabs->get_width(), 700);
}

TEST_F(tab_widget_test, narrow_tab_widgets_scroll_their_tabs_within_bounds)
{
    for (int i = 3; i < 8; ++i)
        tabs->add_tab(make_page(i));
    tabs->set_fit_strip_to_tabs(false);
    tabs->set_size(300, 200);
    tabs->compute_layout();
    ASSERT_TRUE(tabs->scroll_button(false)->is_visible());
    ASSERT_TRUE(tabs->scroll_button(true)->is_visible());
    const int limit = tabs->tab_list()->get_width() - tabs->tab_strip()->get_width();
    ASSERT_GT(limit, 0);
    for (int i = 0; i < 20; ++i)
        tabs->scroll_tabs(true);
    EXPECT_EQ(tabs->scroll_offset(), limit);
    EXPECT_EQ(tabs->tab_list()->get_position().x, -limit);
    for (int i = 0; i < 20; ++i)
        tabs->scroll_tabs(false);
    EXPECT_EQ(tabs->scroll_offset(), 0);
}

TEST_F(tab_widget_test, xml_round_trip_keeps_pages_and_the_current_one)
{
    tabs->set_current_tab(2);
    std::stringstream ss;
    tabs->write_xml(ss);
    auto* back = new tab_widget("", 1);
    panel->add_item(back);
    back->read_xml(ss);
    ASSERT_EQ(back->tab_count(), 3);
    EXPECT_EQ(back->get_tab(1)->get_text(), "page 1");
    EXPECT_EQ(back->current_index(), 2);
    EXPECT_EQ(back->get_tab(2)->tab_owner(), back);
    std::stringstream again;
    back->write_xml(again);
    // The pages and the current one read back as written (the two tab
    // widgets lie at different places in the panel).
    const auto pages = [](const std::string& text) { return text.substr(text.find("<ii>")); };
    EXPECT_EQ(pages(again.str()), pages(ss.str()));

    // A current page past the pages leaves the current one.
    std::string text = ss.str();
    text.replace(text.find("<current_tab_id> 2"), 18, "<current_tab_id> 9");
    std::istringstream beyond(text);
    back->read_xml(beyond);
    EXPECT_EQ(back->current_index(), 0);

    // An element that is not a page inside the tab widget's element is dropped.
    std::string with_label = ss.str();
    with_label.insert(with_label.find("<ii>"), "<ii> <label> </label> </ii> ");
    std::istringstream stray(with_label);
    back->read_xml(stray);
    EXPECT_EQ(back->tab_count(), 3);

    std::istringstream other("<combo> </combo>");
    back->read_xml(other);
    EXPECT_EQ(other.tellg(), 0);
    EXPECT_EQ(back->tab_count(), 3);
}

} // namespace kesa::test
