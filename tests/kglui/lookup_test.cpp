// The registry of top-level widgets and the lookups by id: their order, the
// id index, duplicate ids, the type check and its throttled warning, the
// container's own index and the wildcard match.
#include "kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

using lookup = kglui_fixture;

TEST_F(lookup, get_item_follows_the_order_and_fills_the_index)
{
    config_singleton::set_toggle(44, true);
    widget* a = add_panel(100, 0, 0, 200, 200);
    widget* b = add_panel(200, 300, 0, 200, 200);
    probe* in_a = add_probe(a, "in a", 5, 10, 10);
    probe* in_b = add_probe(b, "in b", 5, 10, 10); // a duplicate id, in the front-most panel
    auto* bar = new status_bar("bar", 300);
    add_probe(bar, "in bar", 5, 0, 0);
    ui().set_status_bar(bar);

    EXPECT_EQ(ui().get_item(invalid_id, 0), nullptr);
    EXPECT_EQ(ui().get_widget(invalid_id, 0), nullptr);
    EXPECT_EQ(ui().get_widget_id_of_item(invalid_id), -1);
    EXPECT_TRUE(ui().collect_items(invalid_id, 0).empty());

    // The status bar is asked before the widgets.
    EXPECT_EQ(ui().get_item(5, 0)->get_text(), "in bar");
    ui().set_status_bar(nullptr);

    log_capture log;
    EXPECT_EQ(ui().get_item(5, 0), in_b); // the scan runs from the front-most widget
    EXPECT_EQ(log.containing("KGLUI - looking for an item the long way, ID : 5 | type : 0 | name : in b").size(), 1u);
    EXPECT_NE(log.containing("(Note: This issue may have been triggered several times.)").size(), 0u);
    EXPECT_EQ(ui().id_index().at(5), 200);
    log.clear();
    EXPECT_EQ(ui().get_item(5, 0), in_b);
    EXPECT_TRUE(log.containing("long way").empty());

    // A widget found by its own id, from the back of the list.
    EXPECT_EQ(ui().get_item(100, 0), a);
    EXPECT_EQ(ui().get_widget_id_of_item(5), 100); // front of the list first
    EXPECT_EQ(ui().find_item(100, 5, 0), in_a);
    EXPECT_EQ(ui().collect_items(5, 0), (std::vector<item*>{in_a, in_b}));
    EXPECT_EQ(ui().collect_items(5, 3).size(), 0u);
}

TEST_F(lookup, duplicate_widget_ids_and_the_registry)
{
    widget* first = add_panel(7, 0, 0, 50, 50);
    widget* second = add_panel(7, 60, 0, 50, 50);
    EXPECT_EQ(ui().get_widget(7, 0), second);
    add_probe(first, "x", 70, 0, 0);
    add_probe(second, "y", 70, 0, 0);
    EXPECT_EQ(ui().find_item(7, 70, 0)->get_text(), "x");

    ui().add_widget(first); // already there: stays where it is
    EXPECT_EQ(ui().last_widget(), second);
    ui().set_foreground_container(first);
    EXPECT_EQ(ui().last_widget(), first);
    EXPECT_EQ(ui().focused_item(), first);
    ui().set_foreground_container(first);
    EXPECT_EQ(ui().widgets().size(), 2u);

    ui().remove_widget(second, true);
    EXPECT_EQ(ui().widgets(), (std::vector<container*>{first}));
}

TEST_F(lookup, type_check_warns_at_most_every_five_seconds)
{
    config_singleton::set_toggle(44, true);
    widget* a = add_panel(1, 0, 0, 100, 100);
    add_probe(a, "p", 11, 0, 0, 2);
    log_capture log;
    EXPECT_EQ(ui().get_widget(1, 4), nullptr);
    EXPECT_EQ(ui().get_widget(1, 4), nullptr);
    EXPECT_EQ(ui().get_item(11, 4), nullptr); // the containers' search filters by type itself
    EXPECT_EQ(log.containing("Unexpected UI item type for item '1'. Expected type '4'. Actual type '9'").size(), 1u);
    EXPECT_EQ(ui().get_widget(1, 9), a);
    config_singleton::set_toggle(44, false);
    log.clear();
    EXPECT_EQ(ui().get_widget(1, 4), nullptr);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(lookup, container_index_follows_adds_and_removes)
{
    widget* top = add_panel(1, 0, 0, 300, 300);
    auto* mid = new widget("mid", 2, true, false, false, {0, 0});
    auto* deep = new widget("deep", 3, true, false, false, {0, 0});
    top->add_item(mid);
    mid->add_item(deep);
    probe* leaf = add_probe(deep, "leaf", 4, 0, 0);
    EXPECT_EQ(top->find_by_id(4, 0), leaf);
    EXPECT_EQ(top->find_by_id(1, 4), top); // own id, type not compared

    auto* named = new probe("named", invalid_id);
    named->set_string_id_direct("only-name");
    deep->add_item(named);
    EXPECT_EQ(top->find_by_id_and_name(invalid_id, "only-name", 0), named);
    EXPECT_EQ(top->find_by_id(invalid_id, 0), nullptr);

    deep->remove_child(leaf, false);
    EXPECT_EQ(top->find_by_id(4, 0), nullptr);
    EXPECT_EQ(mid->find_by_id(4, 0), nullptr);
    delete leaf;

    // Removing a grandchild by the parent does nothing.
    top->remove_child(named, true);
    EXPECT_EQ(top->find_by_id_and_name(invalid_id, "only-name", 0), named);

    auto* row = new widget("row", 9, true, false, false, {0, 0});
    for (int i = 0; i < 3; ++i)
        add_probe(row, "c" + std::to_string(i), 20 + i, 0, 0);
    top->add_item(row);
    row->remove_children_at({0, 5}, true);
    EXPECT_EQ(row->child_count(), 2u);
    row->remove_children_range(1, 100);
    EXPECT_EQ(row->child_count(), 1u);
    EXPECT_EQ(top->find_by_id(20, 0), nullptr);
    EXPECT_EQ(top->find_by_id(21, 0), row->child_at(0));
    EXPECT_EQ(top->find_by_id(22, 0), nullptr);
}

TEST_F(lookup, values_by_id)
{
    widget* w = add_panel(1, 0, 0, 300, 300);
    auto* s = new slider("s", 30, 0.25, 0, 1);
    auto* c = new combo("c", 31);
    c->add_entry("one", 1);
    c->add_entry("two", 2);
    w->add_item(s);
    w->add_item(c);
    EXPECT_TRUE(w->set_slider_value(999, 1.0, false)); // true even when nothing carries the id
    EXPECT_FALSE(w->set_slider_value(999, 1.0, true));
    EXPECT_TRUE(w->set_slider_value(30, 0.75, false));
    EXPECT_EQ(w->get_slider_value(30), 0.75);
    EXPECT_TRUE(w->set_combo_value(31, 2, false));
    EXPECT_EQ(w->get_combo_index(31), 1);
    c->current_index_ = 7;
    EXPECT_EQ(w->get_combo_index(31), -1);
    double v = 0;
    EXPECT_TRUE(ui().get_slider_value(30, "", v));
    EXPECT_EQ(v, 0.75);
    ui().value_provider = [](event& e) {
        e.d_value = 9.0;
        return e.id == 55;
    };
    EXPECT_TRUE(ui().get_slider_value(55, "", v));
    EXPECT_EQ(v, 9.0);
}

TEST(kglui_wildcard, cases)
{
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"a*c", "ABBC", true}, {"a?c", "ac", false}, {"abc?", "abc", true},  {"*", "", true},
        {"*.png", "Shot.PNG", true}, {"a*b*c", "axxbyyc", true}, {"a*b", "aXbXc", false}, {"", "", true},
        {"", "x", false},      {"ab*ab", "ababab", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

} // namespace kesa::test
