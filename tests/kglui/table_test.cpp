// Tables without a window: structure and accessors, the selection record,
// the click rules on cells and headers with their modifiers, Up, Down and
// Ctrl+A, the selection event's contents, sorting, splitter drags and
// fitting, dragging rows to another place, hidden rows, and the cells'
// own sizing, tints, events and setters.
#include <string>
#include <utility>
#include <vector>

#include "kesa/font/font_manager.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

mouse_event mouse(int state, int button = 0, point from = {}, point to = {})
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.press_position = from;
    e.position = to;
    return e;
}

class table_test : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        panel = add_panel(1, 0, 0, 600, 600);
        t = new table("grid", 70);
        t->set_string_id_direct("grid_sid");
        panel->add_item(t);
    }
    /// rows x columns of 60 x 20 cells "r<i>c<j>"; row headers "name<i>" with ids 100 + i.
    void fill(int rows, int columns, int mode)
    {
        t->resize(rows, columns);
        t->set_row_header_width(30);
        t->set_column_header_height(20);
        for (int i = 0; i < rows; ++i) {
            t->set_row_height(i, 20);
            t->row_header(i)->set_string_id_direct("name" + std::to_string(i));
            t->row_header(i)->set_cell_id(100 + i);
            for (int j = 0; j < columns; ++j)
                t->cell(i, j)->set_text("r" + std::to_string(i) + "c" + std::to_string(j));
        }
        for (int j = 0; j < columns; ++j) {
            t->header(j)->set_text("col" + std::to_string(j));
            t->set_column_width(j, 60);
        }
        t->set_selection_mode(mode);
        t->update_layout();
    }
    std::vector<event> run()
    {
        for (int k = 0; k < 3; ++k)
            ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }
    /// One mouse record on a body cell (or a header: row -1 or column -1).
    void send(int row, int column, int state, bool ctrl = false, bool shift = false, int button = 0)
    {
        system::set_modifier_keys(ctrl, shift, false);
        item* target = column < 0 ? static_cast<item*>(t->row_header_at(row))
                       : row < 0  ? static_cast<item*>(t->column_header_at(column))
                                  : static_cast<item*>(t->cell_at(row, column));
        target->on_mouse_event(mouse(state, button));
        run_keep();
        system::set_modifier_keys(false, false, false);
    }
    void click(int row, int column, bool ctrl = false, bool shift = false, int button = 0)
    {
        send(row, column, 0, ctrl, shift, button);
        send(row, column, 1, ctrl, shift, button);
    }
    void run_keep()
    {
        for (int k = 0; k < 3; ++k)
            ui().execute_queued_events();
    }
    bool key(int code, bool ctrl = false, bool shift = false)
    {
        system::set_modifier_keys(ctrl, shift, false);
        const bool taken = t->on_key(code, 1);
        run_keep();
        system::set_modifier_keys(false, false, false);
        return taken;
    }
    std::vector<int> selected_rows() const { return t->get_selection().rows(); }
    std::vector<std::string> row_texts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < t->row_count(); ++i)
            out.push_back(t->cell(i, 0)->get_label()->get_text());
        return out;
    }
    std::vector<event> of_type(int et)
    {
        std::vector<event> out;
        for (const event& e : std::exchange(dispatched, {}))
            if (e.event_type == et)
                out.push_back(e);
        return out;
    }

    widget* panel = nullptr;
    table* t = nullptr;
};

} // namespace

TEST_F(table_test, resize_keeps_headers_splitters_rows_and_cells_in_step)
{
    fill(5, 4, 0);
    EXPECT_EQ(t->row_count(), 5);
    EXPECT_EQ(t->column_count(), 4);
    t->resize(3, 2);
    EXPECT_EQ(t->row_count(), 3);
    EXPECT_EQ(t->column_count(), 2);
    EXPECT_EQ(t->row_splitters()->child_count(), 3u);
    EXPECT_EQ(t->column_splitters()->child_count(), 2u);
    ASSERT_EQ(t->rows().size(), 3u);
    for (const auto* r : t->rows())
        EXPECT_EQ(r->child_count(), 2u);
    EXPECT_EQ(t->cell(2, 1)->get_label()->get_text(), "r2c1"); // kept cells keep their text
    t->resize(4, 3);
    EXPECT_EQ(t->rows().back()->index(), 3);
    EXPECT_EQ(t->rows().back()->child_count(), 3u);
    EXPECT_EQ(t->cell_at(3, 2)->get_type(), 49);
}

TEST_F(table_test, accessors_reach_headers_and_hand_out_a_harmless_dummy)
{
    fill(3, 4, 0);
    EXPECT_EQ(t->cell(-1, 3).get(), t->column_header_at(3));
    EXPECT_EQ(t->cell(2, -1).get(), t->row_header_at(2));
    EXPECT_FALSE(t->layout_dirty());
    {
        auto dummy = t->cell(-1, -1);
        EXPECT_TRUE(dummy.is_dummy());
        dummy->set_text("lost");
    }
    EXPECT_FALSE(t->layout_dirty());
    EXPECT_TRUE(t->cell(7, 0).is_dummy());
    EXPECT_TRUE(t->custom_cell(0, 0).is_dummy()); // a text cell is no custom cell
    EXPECT_TRUE(t->header(9).is_dummy());
    // A write through a real cell marks the table; an equal text does not.
    t->cell(1, 1)->set_text("r1c1");
    EXPECT_FALSE(t->layout_dirty());
    t->cell(1, 1)->set_text("other");
    EXPECT_TRUE(t->layout_dirty());
}

TEST_F(table_test, headers_appear_only_once_given_a_size_and_the_body_follows)
{
    t->resize(2, 2);
    t->update_layout();
    EXPECT_FALSE(t->row_header_group()->is_visible());
    EXPECT_FALSE(t->column_header_group()->is_visible());
    EXPECT_EQ(t->body()->get_position(), (point{0, 0}));
    t->set_row_header_width(30);
    t->set_column_header_height(18);
    t->update_layout();
    EXPECT_TRUE(t->row_header_group()->is_visible());
    EXPECT_TRUE(t->column_header_group()->is_visible());
    EXPECT_EQ(t->body()->get_position(), (point{30, 18}));
    EXPECT_EQ(t->row_header_group()->get_position(), (point{0, 18}));
    EXPECT_EQ(t->column_header_group()->get_position(), (point{30, 0}));
}

TEST_F(table_test, layout_stacks_headers_centres_splitters_and_sizes_cells)
{
    fill(3, 2, 2);
    t->set_row_height(1, 30);
    t->set_column_width(1, 90);
    t->update_layout();
    EXPECT_EQ(t->row_header_at(2)->get_position(), (point{0, 50}));
    EXPECT_EQ(t->column_header_at(1)->get_position(), (point{60, 0}));
    EXPECT_EQ(t->row_splitter(1)->get_position(), (point{1, 47}));
    EXPECT_EQ(t->row_splitter(1)->get_size(), (point{28, 5}));
    EXPECT_EQ(t->column_splitter(0)->get_position(), (point{57, 1}));
    EXPECT_EQ(t->cell_at(1, 1)->get_size(), (point{90, 30}));
    EXPECT_EQ(t->rows()[2]->get_position().y, 50);
    // Row modes highlight row headers, column modes column headers and cells.
    EXPECT_TRUE(t->row_header_at(0)->highlight_enabled_);
    EXPECT_FALSE(t->column_header_at(0)->highlight_enabled_);
    EXPECT_FALSE(t->cell_at(0, 0)->highlight_enabled_);
    t->set_selection_mode(4);
    t->update_layout();
    EXPECT_TRUE(t->column_header_at(0)->highlight_enabled_);
    EXPECT_TRUE(t->cell_at(0, 0)->highlight_enabled_);
}

TEST_F(table_test, rows_light_up_under_the_pointer_only_in_row_mode)
{
    fill(2, 1, 2);
    table::table_row* row = t->rows()[1];
    row->on_mouse_enter({1, 1});
    EXPECT_NEAR(row->get_color()[0], 1.764 + 2.0, 1e-9); // 0.2 lighter, stored at ten times
    row->on_mouse_leave();
    EXPECT_NEAR(row->get_color()[0], 1.764, 1e-9);
    t->set_selection_mode(6);
    t->update_layout();
    row->on_mouse_enter({1, 1});
    EXPECT_NEAR(row->get_color()[0], 1.764, 1e-9);
}

TEST_F(table_test, hidden_rows_are_skipped_by_the_header_stacking)
{
    fill(3, 1, 2);
    t->set_row_visible(1, false);
    t->update_layout();
    EXPECT_EQ(t->row_header_at(2)->get_position(), (point{0, 20}));
    EXPECT_FALSE(t->row_splitter(1)->is_visible());
    EXPECT_FALSE(t->rows()[1]->is_visible());
    EXPECT_EQ(t->rows()[2]->get_position().y, 20);
    t->set_row_visible(9, false); // no such row: nothing happens
    t->set_row_visible(1, true);
    t->update_layout();
    EXPECT_EQ(t->row_header_at(2)->get_position(), (point{0, 40}));
}

TEST_F(table_test, the_selection_record_by_mode)
{
    table_selection s;
    s.set_mode(1);
    s.add(2, 0);
    s.add(5, 0);
    EXPECT_EQ(s.rows(), (std::vector<int>{5}));
    s.set_mode(2);
    s.add(2, 0);
    EXPECT_EQ(s.rows(), (std::vector<int>{2, 5}));
    EXPECT_TRUE(s.is_selected(2, 7)); // any column of a selected row
    s.remove(5, 3);
    EXPECT_EQ(s.rows(), (std::vector<int>{2}));
    EXPECT_EQ(s.current(), (cell_position{5, 3}));

    table_selection c;
    c.set_mode(6);
    c.add(1, 1);
    c.add(1, 2);
    c.add(3, 0);
    c.remove(1, 1);
    EXPECT_TRUE(c.contains_cell(1, 2));
    c.remove(1, 2);
    EXPECT_EQ(c.by_row_.count(1), 0u);
    EXPECT_FALSE(c.contains(1, 2));
    EXPECT_EQ(c.cells(), (std::vector<cell_position>{{3, 0}}));
    EXPECT_EQ(c.columns(), (std::vector<int>{0}));

    table_selection k;
    k.set_mode(4);
    k.add(0, 1);
    k.add(2, 3);
    k.remove(9, 1);
    EXPECT_EQ(k.columns(), (std::vector<int>{3}));
    EXPECT_EQ(k.rows(), (std::vector<int>{2}));
    k.select_only(4, 4);
    EXPECT_EQ(k.cells(), (std::vector<cell_position>{{4, 4}}));
    k.clear();
    EXPECT_EQ(k.current(), (cell_position{0, 0}));
    EXPECT_TRUE(k.empty());
}

TEST_F(table_test, click_rules_in_row_mode)
{
    struct step {
        int row, state;
        bool ctrl, shift;
        int button;
        std::vector<int> rows_after;
    };
    struct scenario {
        const char* name;
        std::vector<int> start;
        std::vector<step> steps;
    };
    const std::vector<scenario> cases{
        {"plain press selects only", {}, {{2, 0, false, false, 0, {2}}, {2, 1, false, false, 0, {2}}}},
        {"press on a selected row waits for the release",
         {1, 3},
         {{3, 0, false, false, 0, {1, 3}}, {3, 1, false, false, 0, {3}}}},
        {"ctrl press on a selected row waits, its release removes",
         {1, 3},
         {{3, 0, true, false, 0, {1, 3}}, {3, 1, true, false, 0, {1}}}},
        {"ctrl press adds, its release does nothing",
         {1},
         {{3, 0, true, false, 0, {1, 3}}, {3, 1, true, false, 0, {1, 3}}}},
        {"shift selects the range from the current row", {1}, {{4, 0, false, true, 0, {1, 2, 3, 4}}}},
        {"ctrl+shift extends the earlier selection", {0}, {{2, 0, true, false, 0, {0, 2}}, {2, 1, true, false, 0, {0, 2}},
                                                          {4, 0, true, true, 0, {0, 2, 3, 4}}}},
        {"shift replaces the earlier selection", {0}, {{2, 0, true, false, 0, {0, 2}}, {2, 1, true, false, 0, {0, 2}},
                                                      {4, 0, false, true, 0, {2, 3, 4}}}},
        {"right press on a selected row keeps the selection", {1, 3}, {{3, 0, false, false, 2, {1, 3}},
                                                                       {3, 1, false, false, 2, {1, 3}}}},
        {"right press elsewhere selects only", {1, 3}, {{4, 0, false, false, 2, {4}}}},
        {"middle press does nothing", {1}, {{4, 0, false, false, 1, {1}}}},
    };
    for (const scenario& sc : cases) {
        SCOPED_TRACE(sc.name);
        fill(5, 2, 2);
        {
            auto s = t->selection();
            s->clear();
            for (int r : sc.start)
                s->add(r, 0);
        }
        t->update_layout();
        for (const step& st : sc.steps) {
            send(st.row, 1, st.state, st.ctrl, st.shift, st.button);
            EXPECT_EQ(selected_rows(), st.rows_after) << "after state " << st.state << " on row " << st.row;
        }
        run();
    }
}

TEST_F(table_test, shift_click_in_cell_mode_selects_the_rectangle_and_keeps_the_clicked_cell_current)
{
    fill(4, 4, 6);
    click(1, 1);
    send(3, 2, 0, false, true);
    EXPECT_EQ(t->get_selection().cells(),
              (std::vector<cell_position>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}));
    EXPECT_EQ(t->get_selection().current(), (cell_position{3, 2}));
    t->update_layout();
    EXPECT_TRUE(t->cell_at(2, 2)->selected_);
    EXPECT_FALSE(t->cell_at(0, 2)->selected_);
}

TEST_F(table_test, header_clicks_select_rows_and_columns_by_mode)
{
    struct row_case {
        int mode;
        bool column_header;
        int index;
        std::vector<cell_position> cells;
    };
    const std::vector<row_case> cases{
        {2, false, 1, {{1, 0}, {1, 1}, {1, 2}}},
        {2, true, 1, {}}, // a column header selects nothing in row mode
        {4, true, 2, {{0, 2}, {1, 2}}},
        {4, false, 1, {}},
        {6, false, 0, {{0, 0}, {0, 1}, {0, 2}}},
        {6, true, 1, {{0, 1}, {1, 1}}},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.column_header ? " column " : " row ") << c.index);
        fill(2, 3, c.mode);
        t->selection()->clear();
        click(c.column_header ? -1 : c.index, c.column_header ? c.index : -1);
        EXPECT_EQ(t->get_selection().cells(), c.cells);
        run();
    }
    // In cell mode a whole row counts as selected only when all its cells
    // are: a press on a partly selected row selects it at once.
    fill(2, 3, 6);
    t->selection()->clear();
    click(-1, 1); // column 1
    send(0, -1, 0);
    EXPECT_EQ(t->get_selection().cells(), (std::vector<cell_position>{{0, 0}, {0, 1}, {0, 2}}));
}

TEST_F(table_test, up_down_and_ctrl_a)
{
    fill(3, 2, 2);
    click(0, 1);
    run();
    EXPECT_TRUE(key(38)); // Up on row 0 re-selects it
    EXPECT_EQ(selected_rows(), (std::vector<int>{0}));
    EXPECT_EQ(of_type(13).size(), 1u);
    EXPECT_TRUE(key(40));
    EXPECT_TRUE(key(40, false, true));
    EXPECT_EQ(selected_rows(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(key(40)); // Down on the last row stays
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
    EXPECT_EQ(of_type(13).size(), 3u);
    EXPECT_TRUE(key(65, true));
    EXPECT_EQ(selected_rows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(of_type(13).size(), 1u);
    EXPECT_FALSE(key(65, true, true)); // Ctrl+Shift+A is not Ctrl+A

    for (int mode : {1, 3, 5}) {
        fill(3, 2, mode);
        EXPECT_FALSE(key(65, true)) << mode;
        EXPECT_FALSE(key(40)) << mode;
    }
    fill(3, 2, 6);
    EXPECT_TRUE(key(65, true));
    EXPECT_EQ(t->get_selection().cells().size(), 6u);
    fill(3, 4, 4);
    EXPECT_TRUE(key(65, true));
    EXPECT_EQ(t->get_selection().columns(), (std::vector<int>{0, 1, 2, 3}));
    run();
    t->resize(0, 0);
    t->set_selection_mode(2);
    EXPECT_FALSE(key(65, true));
    EXPECT_TRUE(of_type(13).empty());
}

TEST_F(table_test, selection_event_contents_by_mode)
{
    fill(4, 3, 2);
    t->header(1)->set_string_id_direct("c1");
    click(1, 0);
    click(3, 2, true);
    auto events = of_type(13);
    ASSERT_FALSE(events.empty());
    const event& e = events.back();
    EXPECT_EQ(e.type, 41);
    EXPECT_EQ(e.id, 70);
    EXPECT_EQ(e.string_id, "grid_sid");
    EXPECT_EQ(e.l_value, (std::vector<int>{1, 3}));
    EXPECT_EQ(e.l_value_ids, (std::vector<int>{101, 103}));
    EXPECT_EQ(e.s_data, "name1|name3");
    EXPECT_EQ(e.i_value, 3);
    EXPECT_EQ(e.s_value, "name3");
    EXPECT_EQ(e.caller_id, 103);
    EXPECT_EQ(e.a_data, 3);
    EXPECT_EQ(e.b_data, 2);
    EXPECT_EQ(e.event_name, "r3c2");

    fill(4, 3, 4);
    t->selection()->clear();
    click(-1, 2);
    click(-1, 0, true);
    events = of_type(13);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().l_value, (std::vector<int>{0, 2}));
    EXPECT_EQ(events.back().i_value, 0);
    EXPECT_EQ(events.back().s_value, "col0");

    fill(4, 3, 6);
    t->selection()->clear();
    click(0, 1);
    click(2, 2, true);
    events = of_type(13);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().l_value, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(events.back().s_data, "r0c1|r2c2");
    EXPECT_EQ(events.back().i_value, -1);
    EXPECT_EQ(events.back().s_value, "r2c2");

    // A double click without modifiers reports the selection as event 5.
    send(2, 2, 4);
    EXPECT_EQ(of_type(5).size(), 1u);
    send(2, 2, 4, true);
    EXPECT_TRUE(of_type(5).empty());
}

TEST_F(table_test, sort_clicks_cycle_states_and_reset_the_other_headers)
{
    t->set_sortable(true);
    fill(2, 3, 2);
    auto press = [&](int column, int button = 0) {
        t->column_header_at(column)->on_mouse_event(mouse(0, button));
        run_keep();
    };
    press(0);
    EXPECT_EQ(t->column_header_at(0)->sort_state_, 1);
    press(0);
    EXPECT_EQ(t->column_header_at(0)->sort_state_, 2);
    press(0);
    EXPECT_EQ(t->column_header_at(0)->sort_state_, 1);
    press(2);
    EXPECT_EQ(t->column_header_at(0)->sort_state_, 0);
    EXPECT_EQ(t->column_header_at(2)->sort_state_, 1);
    const auto sorts = of_type(38);
    ASSERT_EQ(sorts.size(), 4u);
    EXPECT_EQ(sorts[1].i_value, 0);
    EXPECT_FALSE(sorts[1].b_value);
    EXPECT_TRUE(sorts[3].b_value);
    EXPECT_EQ(sorts[3].s_value, "col2");
    EXPECT_EQ(sorts[3].type, 41);
    // The arrow shows the state once laid out; right and middle presses are cell presses.
    t->update_layout();
    EXPECT_TRUE(t->column_header_at(2)->get_sort_button()->is_visible());
    EXPECT_EQ(t->column_header_at(2)->get_sort_button()->get_style(), 73);
    EXPECT_FALSE(t->column_header_at(0)->get_sort_button()->is_visible());
    t->set_selection_mode(4);
    t->update_layout();
    press(1, 2);
    press(1, 1);
    EXPECT_EQ(t->column_header_at(1)->sort_state_, 0);
    EXPECT_EQ(t->get_selection().columns(), (std::vector<int>{1}));
    // The arrow itself sorts like the rest of the header.
    auto* arrow = t->column_header_at(2)->get_sort_button();
    mouse_event in = mouse(0);
    in.local = {2, 2};
    arrow->on_mouse_event(in);
    in.state = 1;
    arrow->on_mouse_event(in);
    run_keep();
    EXPECT_EQ(t->column_header_at(2)->sort_state_, 2);
}

TEST_F(table_test, sortable_flag_reaches_a_header_only_when_it_changes_again)
{
    fill(1, 2, 0);
    t->column_header_at(0)->set_sort_direction(1);
    t->update_layout();
    t->set_sortable(true);
    t->update_layout();
    EXPECT_FALSE(t->column_header_at(0)->sortable_);
    t->header(0)->set_text("renamed");
    t->update_layout();
    EXPECT_TRUE(t->column_header_at(0)->sortable_);
    EXPECT_TRUE(t->column_header_at(0)->get_sort_button()->is_visible());
}

TEST_F(table_test, splitter_drags_resize_and_double_clicks_fit)
{
    t->set_resizable(true);
    fill(3, 2, 2);
    line* row_handle = t->row_splitter(1);
    ASSERT_TRUE(row_handle->is_manipulable());
    row_handle->on_mouse_event(mouse(0, 0, {}, {10, 100}));
    row_handle->on_mouse_event(mouse(3, 0, {10, 100}, {10, 107}));
    run_keep();
    EXPECT_EQ(t->row_header_at(1)->get_height(), 27);
    auto resized = of_type(9);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].i_value, 1);
    EXPECT_EQ(resized[0].d_value, 27);
    EXPECT_FALSE(resized[0].b_value);
    t->update_layout();
    EXPECT_EQ(t->cell_at(1, 0)->get_height(), 27);
    EXPECT_EQ(t->row_header_at(2)->get_position().y, 47);

    line* column_handle = t->column_splitter(0);
    column_handle->on_mouse_event(mouse(0, 0, {}, {100, 5}));
    column_handle->on_mouse_event(mouse(3, 0, {100, 5}, {-100, 5}));
    column_handle->on_mouse_event(mouse(1, 0, {100, 5}, {-100, 5}));
    run_keep();
    EXPECT_EQ(t->column_header_at(0)->get_width(), 0);
    resized = of_type(9);
    ASSERT_FALSE(resized.empty());
    EXPECT_TRUE(resized[0].b_value);
    EXPECT_EQ(resized[0].s_value, "col0");

    // A double click fits the column to its widest text; fitting never shrinks.
    t->cell(2, 1)->set_text("a much longer text than the others");
    t->update_layout();
    column_handle = t->column_splitter(1);
    column_handle->on_mouse_event(mouse(4, 0));
    run_keep();
    const int fitted = t->column_header_at(1)->get_width();
    const auto* c = t->cell(2, 1).get();
    EXPECT_EQ(fitted, c->item_container_->get_position().x + 8 +
                          font_manager::instance().text_width(c->label_->get_text(), c->label_->get_font()));
    t->cell(2, 1)->set_text("x");
    t->fit_to_content(1, true);
    EXPECT_EQ(t->column_header_at(1)->get_width(), fitted);
    t->fit_to_content(7, true); // no such column: only a layout
}

TEST_F(table_test, rows_dragged_inside_the_table_move_with_their_headers)
{
    t->set_cells_draggable(true);
    t->set_rows_reorderable(true);
    fill(5, 2, 2);
    click(0, 0);
    click(3, 0, true);
    run();
    // A move of 2 pixels is no drag, 3 are.
    t->cell_at(3, 0)->on_mouse_event(mouse(3, 0, {0, 0}, {2, 2}));
    run_keep();
    EXPECT_FALSE(ui().drag_active());
    t->cell_at(3, 0)->on_mouse_event(mouse(3, 0, {0, 0}, {0, 3}));
    run_keep();
    ASSERT_TRUE(ui().drag_active());
    const drag_payload drag = ui().current_drag();
    EXPECT_EQ(drag.indices, (std::vector<int>{0, 3}));
    EXPECT_EQ(drag.ids, (std::vector<int>{100, 103}));
    EXPECT_EQ(drag.second_name, "name0|name3");
    EXPECT_EQ(drag.second_id, 103);
    EXPECT_EQ(drag.picture, 66);
    EXPECT_EQ(drag.source_id, 70);

    // Pointer 55 below the table's top, 35 into the body: row 2's middle (50) is above, row 3's (70) below.
    t->on_drag_over(drag, {40, 75});
    EXPECT_TRUE(t->drop_indicator_shown());
    EXPECT_EQ(t->drop_row(), 3);
    t->on_drop(drag, {40, 75});
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"r1c0", "r2c0", "r0c0", "r3c0", "r4c0"}));
    EXPECT_EQ(selected_rows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(t->get_selection().current(), (cell_position{3, 0}));
    EXPECT_EQ(t->drop_row(), -1);
    EXPECT_FALSE(t->drop_indicator_shown());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t->rows()[static_cast<std::size_t>(i)]->index(), i);
    EXPECT_EQ(t->row_header_at(2)->cell_id_, 100); // headers travel with their rows
    run_keep();
    const auto all = std::exchange(dispatched, {});
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].event_type, 14);
    EXPECT_EQ(all[all.size() - 2].a_data, 3);
    EXPECT_EQ(all[all.size() - 2].l_value, (std::vector<int>{2, 3}));
    EXPECT_EQ(all.back().event_type, 13);

    // A moved header answers for the row it now stands beside.
    t->update_layout();
    click(2, -1);
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
}

TEST_F(table_test, a_drop_after_the_last_row_leaves_the_last_row_current)
{
    fill(3, 1, 2);
    t->set_rows_reorderable(true);
    t->update_layout();
    click(0, 0);
    t->start_drag();
    ASSERT_TRUE(ui().drag_active());
    t->on_drop(ui().current_drag(), {10, 200});
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"r1c0", "r2c0", "r0c0"}));
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
    EXPECT_EQ(t->get_selection().current(), (cell_position{2, 0}));
    run();
    EXPECT_TRUE(key(40)); // Down stays on the last row, not one past it
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
}

TEST_F(table_test, drops_that_are_no_reorder_get_the_default_handling)
{
    fill(3, 1, 2);
    drag_payload other;
    other.source_id = 5;
    EXPECT_FALSE(t->accepts_drop(other));
    t->on_drag_over(other, {10, 30});
    EXPECT_FALSE(t->drop_indicator_shown());
    // Without reordering, the table's own drag is an ordinary drop too.
    click(1, 0);
    t->start_drag();
    t->on_drop(ui().current_drag(), {10, 30});
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"r0c0", "r1c0", "r2c0"}));
}

TEST_F(table_test, an_empty_table_takes_a_reorder_drop_at_index_0)
{
    t->set_rows_reorderable(true);
    t->set_selection_mode(2);
    t->start_drag();
    ASSERT_TRUE(ui().drag_active());
    EXPECT_TRUE(ui().current_drag().indices.empty());
    EXPECT_EQ(ui().current_drag().picture, 65);
    t->on_drag_over(ui().current_drag(), {5, 5});
    EXPECT_EQ(t->drop_row(), 0);
    t->on_drop(ui().current_drag(), {5, 5});
    EXPECT_EQ(t->row_count(), 0);
    run();
}

TEST_F(table_test, cell_edits_reach_the_owner_as_table_events)
{
    fill(2, 2, 5);
    click(1, 1);
    run();
    label* l = t->cell(1, 1)->get_label();
    l->set_editable(true);
    l->set_editing(true);
    l->set_text("");
    l->insert_text("new");
    l->set_editing(false);
    run_keep();
    const auto edits = of_type(7);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, 70);
    EXPECT_EQ(edits[0].a_data, 1);
    EXPECT_EQ(edits[0].b_data, 1);
    EXPECT_EQ(edits[0].s_value, l->get_text());
}

TEST_F(table_test, text_cell_arrangement_tints_and_events)
{
    table_cell c(4);
    c.set_text("abc");
    c.changed_ = false;
    c.set_text("abc");
    EXPECT_FALSE(c.changed_);
    c.always_show_icon_ = true;
    c.set_icon_offset(3);
    c.arrange(100, 20);
    EXPECT_EQ(c.get_size(), (point{100, 20}));
    EXPECT_EQ(c.cell_icon()->get_size(), (point{20, 20}));
    EXPECT_TRUE(c.cell_icon()->is_visible());
    EXPECT_EQ(c.get_label()->get_max_size().x, 100 - 23);
    c.arrange(10, 20); // narrower than the icon's room
    EXPECT_EQ(c.get_label()->get_max_size().x, 0);
    c.always_show_icon_ = false;
    c.arrange(100, 20);
    EXPECT_FALSE(c.cell_icon()->is_visible());
    EXPECT_EQ(c.get_label()->get_max_size().x, 97);
    EXPECT_EQ(c.inner_panel()->get_position().x, 3 + (100 - c.inner_panel()->get_width()) / 2);

    // Tints: selected 0.2 plus hover 0.1 over black, stored at ten times.
    c.highlight_enabled_ = true;
    c.selected_ = true;
    c.on_mouse_enter({1, 1});
    EXPECT_NEAR(c.get_color()[0], 3.0, 1e-9);
    EXPECT_NEAR(c.get_color()[3], 1.0, 1e-9);
    c.on_mouse_leave();
    EXPECT_NEAR(c.get_color()[1], 2.0, 1e-9);
    c.highlight_enabled_ = false;
    c.update_colors();
    EXPECT_NEAR(c.get_color()[2], 0.0, 1e-9);

    std::vector<int> seen;
    c.set_callback([&](event e) { seen.push_back(e.event_type); });
    c.draggable_ = true;
    EXPECT_TRUE(c.on_mouse_event(mouse(0)));
    EXPECT_TRUE(c.on_mouse_event(mouse(3, 0, {5, 5}, {7, 3})));
    EXPECT_TRUE(c.on_mouse_event(mouse(3, 0, {5, 5}, {8, 5})));
    EXPECT_TRUE(c.on_mouse_event(mouse(4)));
    EXPECT_TRUE(c.on_mouse_event(mouse(1)));
    EXPECT_FALSE(c.on_mouse_event(mouse(5))); // the wheel scrolls the container
    ui().execute_queued_events();
    EXPECT_EQ(seen, (std::vector<int>{1, 4, 4, 34, 5, 2}));
}

TEST_F(table_test, header_width_floor_and_hover)
{
    table_header h(1);
    h.set_text("A header text");
    const int text = font_manager::instance().text_width("A header text", {"arial", 16, 1.0f, false});
    h.set_width(5);
    EXPECT_EQ(h.get_width(), text + 22);
    h.set_width(text + 100);
    EXPECT_EQ(h.get_width(), text + 100);
    h.on_mouse_enter({1, 1});
    EXPECT_NEAR(h.get_color()[0], 0.0, 1e-9); // neither sortable nor highlighted
    h.sortable_ = true;
    h.selected_ = true;
    h.update_colors();
    EXPECT_NEAR(h.get_color()[0], 1.0, 1e-9); // hover only; never the selected tint
}

TEST_F(table_test, setters_of_cells_and_headers)
{
    table_cell c(2);
    c.changed_ = false;
    c.set_editable(true);
    EXPECT_TRUE(c.get_label()->is_editable());
    EXPECT_TRUE(c.changed_);
    c.set_panel_enabled(false);
    EXPECT_FALSE(c.inner_panel()->is_enabled());
    c.set_cell_color({0.5, 0.25, 0, 1});
    EXPECT_EQ(c.base_color_, (rgba{0.5, 0.25, 0, 1}));
    c.set_cell_id(42);
    EXPECT_EQ(c.cell_id_, 42);
    c.set_label_style(46);
    EXPECT_EQ(c.get_label()->get_style(), 46);
    c.set_icon_texture(nullptr);
    EXPECT_EQ(c.cell_icon()->texture(), nullptr);

    table_header h(3);
    h.changed_ = false;
    h.set_column_flag(1);
    EXPECT_EQ(h.column_flag_, 1);
    h.set_sort_direction(2);
    h.sortable_ = true;
    h.update_sort_icon();
    EXPECT_EQ(h.get_sort_button()->get_style(), 74);
    EXPECT_TRUE(h.get_sort_button()->is_visible());
    h.set_sort_direction(0);
    h.update_sort_icon();
    EXPECT_FALSE(h.get_sort_button()->is_visible());
}

TEST_F(table_test, custom_rows_and_cell_factories)
{
    t->set_cell_factory([](int row, int column) -> table_cell_base* {
        if (column == 1)
            return new table_cell_custom();
        auto* c = new table_cell(row);
        c->set_cell_id(row * 10 + column);
        return c;
    });
    fill(2, 2, 0);
    EXPECT_EQ(t->cell_at(1, 1)->get_type(), 50);
    EXPECT_FALSE(t->custom_cell(1, 1).is_dummy());
    EXPECT_EQ(t->cell_at(1, 0)->cell_id_, 10);
    t->insert_custom_row(t->row_count(), 40);
    t->update_layout();
    EXPECT_EQ(t->row_count(), 3);
    EXPECT_EQ(t->rows()[2]->index(), -1);
    EXPECT_EQ(t->cell_at(2, 0)->get_type(), 50);
    EXPECT_EQ(t->cell_at(2, 1)->get_size(), (point{60, 40}));
}

} // namespace kesa::test
