// Lists and trees without a window: rows, selection by pointer and keys,
// collapsing, row events, XML, and dragging rows within and out of a list.
#include <cmath>
#include <limits>
#include <sstream>

#include "kesa/gl/ui/kglui/widgets.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

mouse_event press(int state, bool ctrl = false, bool shift = false, int button = 0)
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.ctrl = ctrl;
    e.shift = shift;
    return e;
}

class list_test : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        panel = add_panel(1, 0, 0, 400, 400);
        rows = new list("rows", 40);
        rows->set_string_id_direct("rows_sid");
        panel->add_item(rows);
    }
    /// Flat rows "r0".."r(n-1)" with custom ids 100 + index.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            rows->append_list_item(new list_item("r" + std::to_string(i), 100 + i));
    }
    /// r0 > (c1 > g2), c3 ; r4 > c5 ; r6: levels 0 1 2 1 0 1 0, all expanded.
    void fill_tree()
    {
        auto* r0 = new list_item("r0", 100);
        rows->append_list_item(r0);
        auto* c1 = new list_item("c1", 101);
        rows->add_child_item(r0, c1);
        rows->add_child_item(c1, new list_item("g2", 102));
        rows->add_child_item(r0, new list_item("c3", 103));
        auto* r4 = new list_item("r4", 104);
        rows->append_list_item(r4);
        rows->add_child_item(r4, new list_item("c5", 105));
        rows->append_list_item(new list_item("r6", 106));
        for (list_item* r : rows->rows())
            r->collapsed_ = false;
        rows->update_size();
    }
    void click(int index, bool ctrl = false, bool shift = false, int button = 0)
    {
        ui().set_focus(rows->item_at(index));
        rows->on_mouse_event(press(0, ctrl, shift, button));
        rows->on_mouse_event(press(1, ctrl, shift, button));
    }
    void key(int code, bool ctrl = false, bool shift = false)
    {
        system::set_modifier_keys(ctrl, shift, false);
        rows->on_key(code, 1);
        system::set_modifier_keys(false, false, false);
    }
    std::vector<event> run()
    {
        ui().execute_queued_events();
        ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }
    std::vector<std::string> order() const
    {
        std::vector<std::string> out;
        for (const list_item* r : rows->rows())
            out.push_back(r->get_text() + ":" + std::to_string(r->level_));
        return out;
    }
    std::vector<int> selected_ids() const
    {
        std::vector<int> out;
        for (const list_item* r : rows->get_selected_items())
            out.push_back(r->custom_id_);
        return out;
    }
    /// The middle of row `index` in list coordinates.
    point middle(int index) const
    {
        const item* holder = rows->item_at(index)->get_parent();
        return {10, holder->get_position().y + holder->get_size().y / 2};
    }
    widget* panel = nullptr;
    list* rows = nullptr;
};

} // namespace

TEST_F(list_test, rows_are_numbered_and_selection_follows_insertions_and_removals)
{
    fill(4);
    EXPECT_EQ(rows->child_count(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows->item_at(i)->row_index_, i);
        EXPECT_EQ(rows->item_at(i)->get_id(), invalid_id);
    }
    rows->set_selection_mode(2);
    rows->set_selected_indices({1, 3}, 3);
    rows->insert_list_item(new list_item("new", 7), 2, 0);
    EXPECT_EQ(rows->get_selected_index(), 4);
    EXPECT_EQ(rows->get_selected_indices(), (std::vector<int>{1, 4}));
    EXPECT_EQ(selected_ids(), (std::vector<int>{101, 103}));
    EXPECT_TRUE(rows->item_at(4)->state_);
    EXPECT_FALSE(rows->item_at(2)->state_);
    rows->remove_row_at(1);
    EXPECT_EQ(rows->get_selected_indices(), (std::vector<int>{3}));
    EXPECT_EQ(rows->get_selected_index(), 3);
    EXPECT_EQ(rows->index_of_row_id(7), 1);
    EXPECT_EQ(rows->item_at(-1), nullptr);
    EXPECT_EQ(rows->item_at(4), nullptr);
    rows->clear();
    EXPECT_EQ(rows->row_count(), 0);
    EXPECT_EQ(rows->get_selected_index(), -1);
}

TEST_F(list_test, selection_by_pointer_and_keys)
{
    struct step {
        const char* what;
        std::function<void(list_test&)> act;
        std::vector<int> selection; // in selection order
        int current;
        int events; // selection events sent
    };
    const std::vector<step> steps = {
        {"click", [](list_test& t) { t.click(2); }, {2}, 2, 1},
        {"ctrl adds", [](list_test& t) { t.click(4, true); }, {2, 4}, 4, 1},
        {"ctrl removes", [](list_test& t) { t.click(2, true); }, {4}, 2, 1},
        {"shift range from the anchor upwards", [](list_test& t) { t.click(0, false, true); }, {0, 1, 2}, 0, 1},
        {"right on a selected row only moves the current row", [](list_test& t) { t.click(1, false, false, 2); },
         {0, 1, 2}, 1, 0},
        {"plain click", [](list_test& t) { t.click(3); }, {3}, 3, 1},
        {"down", [](list_test& t) { t.key(40); }, {4}, 4, 1},
        {"down at the last row is taken silently", [](list_test& t) { t.key(40); }, {4}, 4, 0},
        {"home", [](list_test& t) { t.key(36); }, {0}, 0, 1},
        {"up at the first row", [](list_test& t) { t.key(38); }, {0}, 0, 0},
        {"end", [](list_test& t) { t.key(35); }, {4}, 4, 1},
        {"ctrl+a", [](list_test& t) { t.key(65, true); }, {4, 0, 1, 2, 3}, 4, 1},
    };
    fill(5);
    rows->set_selection_mode(2);
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*this);
        EXPECT_EQ(rows->get_selected_indices(), s.selection);
        EXPECT_EQ(rows->get_selected_index(), s.current);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(rows->item_at(i)->state_, rows->is_selected(i)) << i;
        const auto sent = run();
        int selections = 0;
        for (const event& e : sent)
            if (e.type == 13 && e.event_type == 13) {
                ++selections;
                EXPECT_EQ(e.id, 40);
                EXPECT_EQ(e.i_value, s.current);
                EXPECT_EQ(e.l_value, s.selection);
                EXPECT_EQ(e.caller_id, 100 + s.current);
            }
        EXPECT_EQ(selections, s.events);
    }
    // Single mode keeps one row; a double click sends event 5.
    rows->set_selection_mode(1);
    EXPECT_EQ(rows->get_selected_indices(), (std::vector<int>{4}));
    click(1, true);
    EXPECT_EQ(rows->get_selected_indices(), (std::vector<int>{1}));
    run();
    ui().set_focus(rows->item_at(1));
    rows->on_mouse_event(press(4));
    const auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, 5);
    EXPECT_EQ(sent[0].s_data, "r1");
}

TEST_F(list_test, selection_event_text_joins_rows_with_bars)
{
    fill(3);
    rows->set_selection_mode(2);
    rows->set_selected_indices({2, 0}, 2);
    rows->raise_selection_event(13);
    const auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].s_data, "r2|r0");
    EXPECT_EQ(sent[0].l_value_ids, (std::vector<int>{102, 100}));
    EXPECT_EQ(sent[0].s_value, "r2");
    EXPECT_EQ(sent[0].event_name, "r2");
}

TEST_F(list_test, tree_collapse_hides_deselects_and_reports_in_order)
{
    fill_tree();
    EXPECT_EQ(order(), (std::vector<std::string>{"r0:0", "c1:1", "g2:2", "c3:1", "r4:0", "c5:1", "r6:0"}));
    EXPECT_EQ(rows->deepest_level_, 2);
    EXPECT_EQ(rows->get_parent_row(rows->item_at(2)), rows->item_at(1));
    EXPECT_EQ(rows->get_children(rows->item_at(0)).size(), 2u);
    EXPECT_TRUE(rows->is_descendant(rows->item_at(0), rows->item_at(2)));
    EXPECT_FALSE(rows->is_descendant(rows->item_at(1), rows->item_at(3)));

    // Arrows on parents, leaves indented past the arrow column.
    auto arrow_shown = [&](int i) { return static_cast<container*>(rows->item_at(i)->get_parent())->child_at(0)->is_visible(); };
    EXPECT_TRUE(arrow_shown(0));
    EXPECT_FALSE(arrow_shown(2));
    EXPECT_EQ(rows->item_at(2)->get_position().x, 2 * rows->indent_ + rows->item_at(2)->get_height());

    rows->set_selection_mode(2);
    rows->set_selected_indices({2, 5}, 2);
    rows->collapse_row(0, false);
    auto sent = run();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].event_type, 13);
    EXPECT_EQ(sent[0].l_value, (std::vector<int>{5}));
    EXPECT_EQ(sent[1].event_type, 19);
    EXPECT_EQ(sent[1].event_name, "r0");
    EXPECT_EQ(sent[1].caller_id, 100);
    EXPECT_EQ(rows->get_selected_index(), -1);
    std::vector<bool> shown;
    for (const list_item* r : rows->rows())
        shown.push_back(r->get_parent()->is_visible());
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false, true, true, true}));

    // Collapsing a row without descendants sends only 19; again nothing.
    rows->collapse_row(6, false);
    sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, 19);
    rows->collapse_row(6, false);
    EXPECT_TRUE(run().empty());

    // The arrow's click expands (recursively with Ctrl) and sends 20.
    system::set_modifier_keys(true, false, false);
    auto* arrow = static_cast<sub_list_button*>(static_cast<container*>(rows->item_at(0)->get_parent())->child_at(0));
    arrow->activate();
    system::set_modifier_keys(false, false, false);
    sent = run();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().event_type, 20);
    EXPECT_FALSE(rows->item_at(1)->collapsed_);
    EXPECT_TRUE(rows->item_at(2)->get_parent()->is_visible());
    rows->expand_row(0, false);
    rows->expand_row(99, false);
    EXPECT_TRUE(run().empty());

    // A child added under a never-expanded row stays hidden until its ancestors open.
    auto* fresh = new list_item("new", 200);
    rows->add_child_item(rows->item_at(5), fresh);
    auto* deeper = new list_item("deeper", 201);
    rows->add_child_item(fresh, deeper);
    EXPECT_FALSE(deeper->get_parent()->is_visible());
    rows->set_ancestors_expanded(201, true);
    EXPECT_TRUE(deeper->get_parent()->is_visible());
}

TEST_F(list_test, row_events_reach_the_list_with_the_row_index)
{
    fill(3);
    rows->set_editable(true);
    list_item* row = rows->item_at(1);
    EXPECT_TRUE(row->editable_);
    // Rename by double click; the editor's text arrives as event 7 of the list.
    ui().set_focus(row);
    row->on_mouse_event(press(4));
    ASSERT_TRUE(row->is_renaming());
    event done(21, invalid_id);
    done.event_type = 7;
    done.s_value = "renamed";
    row->on_rename_done(done);
    auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 13);
    EXPECT_EQ(sent[0].event_type, 7);
    EXPECT_EQ(sent[0].id, 40);
    EXPECT_EQ(sent[0].i_value, 1);
    EXPECT_EQ(sent[0].caller_id, 101);
    EXPECT_EQ(sent[0].s_value, "renamed");
    EXPECT_EQ(sent[0].s_data, "r1");
    EXPECT_FALSE(sent[0].undo_event);

    // The side icon: pressed and released on it, event 0; released elsewhere, nothing.
    row->set_size(100, 16);
    row->has_side_icon_ = true;
    row->side_icon_size_ = {12, 12};
    mouse_event e = press(0);
    e.local = {90, 8};
    EXPECT_FALSE(row->on_mouse_event(e));
    e.state = 1;
    row->on_mouse_event(e);
    sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, 0);
    EXPECT_EQ(sent[0].i_value, 1);
    e.state = 0;
    row->on_mouse_event(e);
    e.state = 3;
    e.local = {10, 8};
    row->on_mouse_event(e);
    e.state = 1;
    row->on_mouse_event(e);
    EXPECT_TRUE(run().empty());

    // Applied events set the selection and texts without new events.
    event rename(13, 40);
    rename.event_type = 7;
    rename.i_value = 2;
    rename.s_value = "third";
    rows->apply_event(rename);
    EXPECT_EQ(rows->item_at(2)->get_text(), "third");
    EXPECT_EQ(rows->get_selected_index(), 2);
    EXPECT_TRUE(run().empty());
}

TEST_F(list_test, column_texts_build_a_strip_of_labels)
{
    rows->column_offset_ = 150;
    rows->column_width_ = 40;
    auto* row = new list_item("name", 1);
    row->sub_items_ = {"a", "b", "c"};
    rows->append_list_item(row);
    auto* holder = static_cast<container*>(row->get_parent());
    ASSERT_EQ(holder->child_count(), 3u);
    auto* strip = static_cast<container*>(holder->child_at(2));
    ASSERT_EQ(strip->child_count(), 3u);
    EXPECT_EQ(strip->child_at(1)->get_text(), "b");
    EXPECT_EQ(strip->child_at(1)->get_width(), 40);
    EXPECT_EQ(strip->get_position().x, 150);
}

TEST_F(list_test, xml_round_trip_of_list_and_rows)
{
    fill(3);
    rows->set_selection_mode(2);
    rows->items_draggable_ = true;
    rows->set_selected_indices({2, 0}, 2);
    rows->item_at(1)->set_text("middle row");
    rows->update_size();
    std::ostringstream out;
    rows->write_xml(out);

    list fresh("", 0);
    std::istringstream in(out.str());
    fresh.read_xml(in);
    ASSERT_EQ(fresh.row_count(), 3);
    EXPECT_EQ(fresh.item_at(1)->get_text(), "middle row");
    EXPECT_EQ(fresh.item_at(2)->custom_id_, 102);
    EXPECT_EQ(fresh.selection_mode_, 2);
    EXPECT_TRUE(fresh.items_draggable_);
    EXPECT_EQ(fresh.get_selected_indices(), (std::vector<int>{2, 0}));
    std::ostringstream again;
    fresh.write_xml(again);
    EXPECT_EQ(again.str(), out.str());

    // Not a list: nothing read, the stream where it was.
    std::istringstream other("<label> </label>");
    fresh.read_xml(other);
    EXPECT_EQ(other.tellg(), 0);
}

TEST_F(list_test, drag_record_of_the_selected_rows)
{
    fill(4);
    rows->set_selection_mode(2);
    drag_payload drag;
    EXPECT_FALSE(rows->make_drag(drag)); // nothing selected
    rows->set_selected_indices({0, 1, 3}, 0);
    rows->item_at(1)->draggable_ = false;
    ASSERT_TRUE(rows->make_drag(drag));
    EXPECT_EQ(drag.second_name, "r0||r3");
    EXPECT_EQ(drag.indices, (std::vector<int>{0, 3}));
    EXPECT_EQ(drag.ids, (std::vector<int>{100, 103}));
    EXPECT_EQ(drag.picture, 66);
    EXPECT_EQ(drag.source_id, 40);
    EXPECT_EQ(drag.source_name, "rows_sid");
    EXPECT_EQ(drag.second_id, 100);
    rows->set_selected_indices({2}, 2);
    rows->item_at(2)->set_string_id_direct("clip");
    ASSERT_TRUE(rows->make_drag(drag));
    EXPECT_EQ(drag.second_name, "clip");
    EXPECT_EQ(drag.picture, 65);
}

TEST_F(list_test, moving_rows_between_into_and_after_sub_trees)
{
    struct move_case {
        const char* what;
        std::vector<int> selected;
        int target;
        bool after;
        bool as_child;
        std::vector<std::string> expected;
    };
    const std::vector<move_case> cases = {
        {"before a row", {6}, 1, false, false, {"r0:0", "r6:1", "c1:1", "g2:2", "c3:1", "r4:0", "c5:1"}},
        {"after a row takes its sub-tree along", {4}, 0, true, false, {"r0:0", "c1:1", "g2:2", "c3:1", "r4:0", "c5:1", "r6:0"}},
        {"after a row's last child", {6}, 3, true, false, {"r0:0", "c1:1", "g2:2", "c3:1", "r6:1", "r4:0", "c5:1"}},
        {"into a row as its first children", {4}, 6, true, true, {"r0:0", "c1:1", "g2:2", "c3:1", "r6:0", "r4:1", "c5:2"}},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.what);
        rows->clear();
        fill_tree();
        rows->set_selection_mode(2);
        rows->set_selected_indices(c.selected, c.selected[0]);
        const int moved_id = rows->item_at(c.selected[0])->custom_id_;
        rows->move_rows(c.target, c.after, c.as_child);
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(selected_ids(), std::vector<int>{moved_id});
        EXPECT_EQ(rows->get_selected_item()->custom_id_, moved_id);
        EXPECT_EQ(rows->anchor_, -1);
        for (int i = 0; i < rows->row_count(); ++i)
            EXPECT_EQ(rows->item_at(i)->row_index_, i);
    }
    // Into the dragged rows' own sub-tree: refused.
    rows->clear();
    fill_tree();
    rows->set_selection_mode(2);
    rows->set_selected_indices({0}, 0);
    EXPECT_FALSE(rows->can_move_to(2));
    EXPECT_FALSE(rows->can_drop_as_child(0));
    EXPECT_FALSE(rows->can_drop_as_child(1));
    EXPECT_TRUE(rows->can_drop_as_child(4));
    EXPECT_TRUE(rows->can_move_to(4));
}

TEST_F(list_test, internal_drops_follow_the_pointer_and_replay_the_same)
{
    fill_tree();
    rows->set_selection_mode(2);
    rows->items_draggable_ = rows->allow_internal_drops_ = true;
    rows->set_selected_indices({6}, 6);
    drag_payload drag;
    ASSERT_TRUE(rows->make_drag(drag));

    // Between c3 (last child of r0) and r4: the upper half stays in r0's sub-tree.
    const item* c3 = rows->item_at(3)->get_parent();
    const int c3_bottom = c3->get_position().y + c3->get_size().y;
    EXPECT_EQ(rows->drop_insertion_point({10, c3_bottom - 1}), (std::pair<int, bool>{3, true}));
    EXPECT_EQ(rows->drop_insertion_point({10, c3_bottom + 3}), (std::pair<int, bool>{4, false}));
    EXPECT_EQ(rows->drop_insertion_point({10, -5}), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(rows->drop_insertion_point({10, 10000}), (std::pair<int, bool>{6, true}));

    rows->on_drop(drag, {10, c3_bottom - 1});
    auto sent = run();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].event_type, 14);
    EXPECT_EQ(sent[0].a_data, 3);
    EXPECT_EQ(sent[0].b_data, 103);
    EXPECT_EQ(sent[0].c_data, 1);
    EXPECT_EQ(sent[0].d_data, 0);
    EXPECT_EQ(sent[1].event_type, 13);
    const auto after_drop = order();
    EXPECT_EQ(after_drop, (std::vector<std::string>{"r0:0", "c1:1", "g2:2", "c3:1", "r6:1", "r4:0", "c5:1"}));

    // The recorded event 14 replayed on a fresh copy of the list gives the same order.
    rows->clear();
    fill_tree();
    rows->set_selection_mode(2);
    rows->apply_event(sent[0]);
    EXPECT_EQ(order(), after_drop);
    EXPECT_TRUE(run().empty());

    // Received moves naming no row, or carrying NaN, change nothing.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 99.0, -1.0, 2.5}) {
        event e = sent[0];
        e.a_data = bad;
        rows->apply_event(e);
        EXPECT_EQ(order(), after_drop) << bad;
    }

    // A drop into the dragged row's own sub-tree is refused without events.
    rows->set_selected_indices({0}, 0);
    ASSERT_TRUE(rows->make_drag(drag));
    rows->on_drop(drag, middle(2));
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(order(), after_drop);
}

TEST_F(list_test, ctrl_drop_onto_a_row_and_hover_expansion)
{
    fill_tree();
    rows->collapse_row(4, false);
    run();
    rows->set_selection_mode(2);
    rows->items_draggable_ = rows->allow_internal_drops_ = rows->drop_as_child_ = true;
    rows->set_selected_indices({6}, 6);
    drag_payload drag;
    ASSERT_TRUE(rows->make_drag(drag));

    std::int64_t now = 1000;
    set_ui_clock([&] { return now; });
    const point over_r4 = middle(4);
    rows->on_drag_over(drag, over_r4);
    now += 400;
    rows->on_drag_over(drag, over_r4);
    EXPECT_TRUE(rows->item_at(4)->collapsed_);
    rows->on_drag_over(drag, {over_r4.x + 1, over_r4.y}); // moved: the wait starts again
    now += 400;
    rows->on_drag_over(drag, {over_r4.x + 1, over_r4.y});
    EXPECT_TRUE(rows->item_at(4)->collapsed_);
    now += 101;
    rows->on_drag_over(drag, {over_r4.x + 1, over_r4.y});
    EXPECT_FALSE(rows->item_at(4)->collapsed_);
    auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, 20);
    set_ui_clock(nullptr);

    system::set_modifier_keys(true, false, false);
    rows->on_drop(drag, middle(1));
    system::set_modifier_keys(false, false, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"r0:0", "c1:1", "r6:2", "g2:2", "c3:1", "r4:0", "c5:1"}));
    sent = run();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].d_data, 1);
    EXPECT_FALSE(rows->is_drop_hover());
}

TEST_F(list_test, a_drag_onto_another_list_that_accepts_it)
{
    fill(3);
    rows->set_selection_mode(2);
    rows->set_selected_indices({0, 2}, 2);
    drag_payload drag;
    ASSERT_TRUE(rows->make_drag(drag));

    auto* target = new list("target", 60);
    panel->add_item(target);
    for (int i = 0; i < 2; ++i)
        target->append_list_item(new list_item("t" + std::to_string(i), 300 + i));
    EXPECT_FALSE(target->accepts_drop(drag));
    target->set_drop_acceptance(true, {}, {"rows_sid"});
    EXPECT_TRUE(target->accepts_drop(drag));
    const item* t1 = target->item_at(1)->get_parent();
    const point at{5, t1->get_position().y + 2};
    target->on_drag_over(drag, at);
    EXPECT_TRUE(target->item_at(1)->is_drop_hover());
    EXPECT_FALSE(target->item_at(0)->is_drop_hover());
    target->on_drop(drag, at);
    const auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    const event& e = sent[0];
    EXPECT_EQ(e.event_type, 10);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.id, 60);
    EXPECT_EQ(e.i_value, 40);
    EXPECT_EQ(e.s_value, "rows_sid");
    EXPECT_EQ(e.caller_id, 102);
    EXPECT_EQ(e.c_data, 1);
    EXPECT_EQ(e.s_data, "t1");
    EXPECT_EQ(e.l_value, (std::vector<int>{0, 2}));
    EXPECT_EQ(e.l_value_ids, (std::vector<int>{100, 102}));
    EXPECT_FALSE(target->item_at(1)->is_drop_hover());
}

} // namespace kesa::test
