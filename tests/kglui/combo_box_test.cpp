// Combo boxes without a window: entries and the current index, choices by
// pointer, keys and wheel, the search field's filtering and free text, the
// confirmation box, replayed choices, XML, and the drop-down's teardown.
#include <cmath>
#include <limits>
#include <sstream>

#include "kesa/gl/ui/kglui/combo_drop_down.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

mouse_event pointer(int state, point local = {}, int button = 0)
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.local = local;
    return e;
}

class combo_test : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        panel = add_panel(1, 0, 0, 400, 400);
        box = new combo("Pick", 70);
        box->set_size(100, 16);
        panel->add_item(box);
        box->set_position(10, 10);
        for (const char* text : {"Alpha", "Beta", "Gamma", "alpine"})
            box->add_entry({text, 10 * (int(box->count()) + 1)});
    }
    std::vector<event> run()
    {
        for (int i = 0; i < 3; ++i)
            ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }
    /// The local point of row `i` of the open list.
    point row_point(int i) const
    {
        const item* holder = box->get_drop_down()->item_at(i)->get_parent();
        return {10, holder->get_position().y + holder->get_offset().y + holder->get_height() / 2};
    }
    /// The toolkit holds nothing of a closed drop-down.
    void expect_closed()
    {
        EXPECT_FALSE(box->is_open());
        EXPECT_EQ(box->get_drop_down(), nullptr);
        EXPECT_EQ(ui().pop_up(), nullptr);
        EXPECT_TRUE(ui().focused_item() == nullptr || panel->contains(ui().focused_item()) ||
                    ui().focused_item() == panel);
    }

    widget* panel = nullptr;
    combo* box = nullptr;
};

} // namespace

TEST_F(combo_test, entries_and_the_current_index)
{
    EXPECT_EQ(box->get_selected_index(), 0); // the first entry became current
    EXPECT_EQ(box->get_text(), "Alpha");
    EXPECT_EQ(box->get_tooltip(), "Pick");

    box->set_current_index(2);
    box->remove_entry(0); // before the current one: the same entry stays current
    EXPECT_EQ(box->get_current_text(), "Gamma");
    EXPECT_EQ(box->get_selected_index(), 1);
    box->remove_entry(7); // out of range
    EXPECT_EQ(box->count(), 3);
    box->remove_entry(1); // the current one
    EXPECT_EQ(box->get_selected_index(), -1);
    EXPECT_EQ(box->get_text(), "");
    EXPECT_EQ(box->current_value(), -1);

    struct pick {
        const char* what;
        std::function<bool(combo&)> select;
        bool found;
        int index;
    };
    const pick picks[] = {
        {"value 40", [](combo& c) { return c.select_value(40); }, true, 1},
        {"value 99", [](combo& c) { return c.select_value(99); }, false, -1},
        {"text Beta", [](combo& c) { return c.select_text("Beta"); }, true, 0},
        {"text beta (case)", [](combo& c) { return c.select_text("beta"); }, false, -1},
        {"value and text", [](combo& c) { return c.select_value_and_text(20, "Beta"); }, true, 0},
        {"value and other text", [](combo& c) { return c.select_value_and_text(20, "alpine"); }, false, -1},
    };
    for (const pick& p : picks) {
        box->set_current_index(0);
        EXPECT_EQ(p.select(*box), p.found) << p.what;
        EXPECT_EQ(box->get_selected_index(), p.index) << p.what;
    }
    ASSERT_TRUE(box->find_entry_by_value(40));
    EXPECT_EQ(box->find_entry_by_value(40)->text, "alpine");
    EXPECT_FALSE(box->entry_at(2));

    box->set_current_index(1);
    box->step(true); // clamped at the last entry
    EXPECT_EQ(box->get_selected_index(), 1);
    box->step(false);
    box->step(false);
    EXPECT_EQ(box->get_selected_index(), 0);

    box->clear(); // the shown text stays
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->get_text(), "Beta");
    box->step(true);
    EXPECT_EQ(box->get_selected_index(), -1);
}

TEST_F(combo_test, a_pointer_choice_closes_the_drop_down_and_reports_the_entry)
{
    box->on_mouse_event(pointer(0));
    ASSERT_TRUE(box->is_open());
    EXPECT_EQ(ui().pop_up(), box->get_pop_up());
    auto* l = box->get_drop_down();
    ASSERT_EQ(l->row_count(), 4);
    EXPECT_EQ(l->get_selected_index(), 0);
    EXPECT_EQ(ui().focused_item(), l);
    EXPECT_EQ(box->search_label()->placeholder(), "Alpha");
    // Rows are at least 120 wide even for a narrower combo.
    EXPECT_GE(l->item_at(0)->get_min_size().x, 120);

    ui().set_focus(l);
    l->on_mouse_event(pointer(0, row_point(2)));
    l->on_mouse_event(pointer(1, row_point(2)));
    const auto events = run();
    expect_closed();
    EXPECT_EQ(box->get_text(), "Gamma");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 12);
    EXPECT_EQ(events[0].id, 70);
    EXPECT_EQ(events[0].event_type, 13);
    EXPECT_EQ(events[0].i_value, 30);
    EXPECT_EQ(events[0].s_value, "Gamma");
    EXPECT_EQ(events[0].a_data, 2);
    EXPECT_FALSE(events[0].undo_event);

    // Choosing the entry that is already current sends nothing.
    box->on_mouse_event(pointer(0));
    l = box->get_drop_down();
    ui().set_focus(l);
    l->on_mouse_event(pointer(0, row_point(2)));
    l->on_mouse_event(pointer(1, row_point(2)));
    EXPECT_TRUE(run().empty());
    expect_closed();

    // Pressed in the list, dragged off the rows and released: nothing chosen.
    box->on_mouse_event(pointer(0));
    l = box->get_drop_down();
    ui().set_focus(l);
    l->on_mouse_event(pointer(0, row_point(1)));
    l->on_mouse_event(pointer(3, {10, 5000}));
    EXPECT_EQ(l->get_selected_index(), -1);
    l->on_mouse_event(pointer(1, {10, 5000}));
    EXPECT_TRUE(run().empty());
    expect_closed();
    EXPECT_EQ(box->get_text(), "Gamma");

    // A second press on the combo closes an open drop-down.
    box->on_mouse_event(pointer(0));
    ASSERT_TRUE(box->is_open());
    box->on_mouse_event(pointer(0));
    expect_closed();
}

TEST_F(combo_test, arrows_wheel_and_drop_down_keys)
{
    box->on_key(40, 1);
    box->on_key(40, 2); // auto-repeat is not a step
    EXPECT_EQ(box->get_selected_index(), 1);
    box->on_key(38, 1);
    auto events = run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].s_value, "Beta");
    EXPECT_EQ(events[1].s_value, "Alpha");

    box->on_mouse_event(pointer(6)); // no wheel flag: not handled
    EXPECT_EQ(box->get_selected_index(), 0);
    box->set_wheel_enabled(true);
    box->on_mouse_event(pointer(6));
    box->on_mouse_event(pointer(6));
    box->on_mouse_event(pointer(5));
    EXPECT_EQ(box->get_selected_index(), 1);
    EXPECT_EQ(run().size(), 3u);

    // In the open list: Up from the first row leaves none, Escape restores.
    box->on_mouse_event(pointer(0));
    auto* l = box->get_drop_down();
    ui().set_focus(l);
    l->on_key(38, 1);
    l->on_key(38, 1);
    EXPECT_EQ(l->get_selected_index(), -1);
    l->on_key(40, 1);
    l->on_key(40, 1);
    EXPECT_EQ(l->get_selected_index(), 1);
    l->on_key(40, 3); // the release reports the row (41)
    run();
    EXPECT_EQ(box->get_selected_index(), 1);
    l->on_key(27, 1);
    events = run();
    expect_closed();
    EXPECT_EQ(box->get_selected_index(), 1);
}

TEST_F(combo_test, search_mode_filters_the_entries_by_their_texts_in_any_case)
{
    box->search_flags_ = 1;
    box->set_current_index(-1);
    box->on_mouse_event(pointer(0));
    auto* l = box->get_drop_down();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->row_count(), 0); // opens empty
    EXPECT_EQ(box->search_label()->placeholder(), "Search item");
    EXPECT_TRUE(box->search_label()->is_editing());

    struct step {
        const char* text;
        std::vector<std::string> rows;
    };
    const step steps[] = {{"AL", {"Alpha", "alpine"}}, {"a", {"Alpha", "Beta", "Gamma", "alpine"}}, {"mm", {"Gamma"}},
                          {"zz", {}}};
    for (const step& s : steps) {
        event typed(21, invalid_id);
        typed.event_type = 7;
        typed.s_value = s.text;
        box->on_search_event(typed);
        std::vector<std::string> rows;
        for (const list_item* r : l->rows())
            rows.push_back(r->get_text());
        EXPECT_EQ(rows, s.rows) << s.text;
    }
    event typed(21, invalid_id);
    typed.event_type = 7;
    typed.s_value = "et";
    box->on_search_event(typed);
    ASSERT_EQ(box->filtered_entries_.size(), 1u);
    EXPECT_EQ(box->to_entry_index(0), 1); // the filtered row maps back to "Beta"
    EXPECT_EQ(box->to_entry_index(3), 3);

    // Clearing the text in the focused field empties the list and ends the search.
    typed.s_value = "";
    box->on_search_event(typed);
    expect_closed();
    EXPECT_EQ(box->get_text(), "");
    EXPECT_TRUE(box->filtered_entries_.empty());
}

TEST_F(combo_test, free_text_is_kept_on_cancel)
{
    box->search_flags_ = 1 | 2;
    box->on_mouse_event(pointer(0));
    box->search_label()->set_editing(false);
    event typed(21, invalid_id);
    typed.event_type = 7;
    typed.s_value = "my own text";
    box->on_search_event(typed);
    event cancel;
    cancel.event_type = 23;
    box->on_drop_down_event(cancel);
    expect_closed();
    EXPECT_EQ(box->get_text(), "my own text");
    EXPECT_TRUE(box->search_text_.empty()); // not kept without bit 4
    box->set_current_index(-1); // free text: no entry does not empty the text
    EXPECT_EQ(box->get_text(), "my own text");
}

TEST_F(combo_test, the_confirmation_box_sends_the_choice_and_cancel_restores)
{
    box->set_ask_confirmation(true);
    box->set_confirmation_message("Really?");
    box->on_key(40, 1);
    EXPECT_EQ(box->get_text(), "Beta"); // shown at once
    EXPECT_TRUE(run().empty());
    ASSERT_FALSE(ui().message_boxes().empty());
    message_box* asked = ui().message_boxes().back();
    EXPECT_EQ(asked->get_text(), "Confirmation Box");
    EXPECT_EQ(asked->message(), "Really?");
    asked->on_button_1(event()); // "Cancel"
    auto events = run();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].id, 70);
    EXPECT_EQ(events[0].s_value, "Alpha");
    ui().deliver_event(events[0]);
    EXPECT_EQ(box->get_text(), "Alpha");
}

TEST_F(combo_test, undoable_changes_carry_both_entries)
{
    box->undoable_ = true;
    box->set_current_index(3);
    box->raise_change_event();
    const auto events = run();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].undo_event && events[0].redo_event);
    EXPECT_EQ(events[0].undo_event->s_value, "Alpha");
    EXPECT_EQ(events[0].undo_event->a_data, 0);
    EXPECT_EQ(events[0].redo_event->s_value, "alpine");
}

TEST_F(combo_test, replayed_choices_take_only_whole_finite_indices)
{
    event e(12, 70);
    e.event_type = 13;
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        e.a_data = bad;
        box->apply_event(e);
        EXPECT_EQ(box->get_selected_index(), 0) << bad;
    }
    e.a_data = 2;
    box->apply_event(e);
    EXPECT_EQ(box->get_text(), "Gamma");
    EXPECT_TRUE(run().empty()); // no new event
}

TEST_F(combo_test, xml_round_trip_and_foreign_elements)
{
    box->add_entry({"", 77}); // an empty text survives
    box->set_current_index(2);
    std::stringstream ss;
    box->write_xml(ss);
    combo back("", 1);
    back.read_xml(ss);
    ASSERT_EQ(back.count(), 5);
    EXPECT_EQ(back.entry_at(3)->text, "alpine");
    EXPECT_EQ(back.entry_at(4)->text, "");
    EXPECT_EQ(back.entry_at(4)->value, 77);
    EXPECT_EQ(back.current_index_, 2);
    EXPECT_EQ(back.get_id(), 70);
    std::stringstream again;
    back.write_xml(again);
    EXPECT_EQ(again.str(), ss.str());

    std::istringstream other("<label> x </label>");
    back.read_xml(other);
    EXPECT_EQ(other.tellg(), 0);
    EXPECT_EQ(back.count(), 5);
}

TEST_F(combo_test, opening_near_the_window_bottom_opens_upward)
{
    box->set_position(10, 590);
    box->on_mouse_event(pointer(0));
    ASSERT_TRUE(box->is_open());
    EXPECT_TRUE(box->opens_upward_);
    EXPECT_EQ(box->get_drop_down()->get_position().y, 0);
    EXPECT_EQ(box->search_label()->get_position().y, box->get_drop_down()->get_size().y);
    EXPECT_EQ(box->get_pop_up()->get_position().y, 590 - box->get_drop_down()->get_size().y);
}

TEST_F(combo_test, destroying_an_open_combo_leaves_nothing_behind)
{
    box->on_mouse_event(pointer(0));
    ASSERT_TRUE(box->is_open());
    panel->remove_child(box, true);
    EXPECT_EQ(ui().pop_up(), nullptr);
    EXPECT_EQ(ui().focused_item(), nullptr);
    run();

    // A copy starts closed.
    combo source("s", 3);
    source.add_entry({"one", 1});
    source.open_drop_down();
    auto* copy = panel->add_combo_copy(source);
    EXPECT_FALSE(copy->is_open());
    EXPECT_EQ(copy->get_text(), "one");
}

} // namespace kesa::test
