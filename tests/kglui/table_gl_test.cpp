// Tables drawn on llvmpipe and read back: row greys and the selected row's
// accent, row headers that follow the scrolled cells, and the insertion
// line of a row dragged inside the table.
#include <algorithm>

#include "kesa/gl/ui/kglui/table.h"
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class table_gl_test : public kglui_gl_fixture<240, 320> {
protected:
    void SetUp() override
    {
        kglui_gl_fixture::SetUp();
        panel_ = add_panel(1, 0, 0, W, H);
        panel_->set_fade(1.0f);
        t_ = new table("t", 4);
        panel_->add_item(t_);
        t_->set_placement(0);
        t_->set_position(10, 10);
    }
    /// rows x 2 cells of 60 x 20 under a 20-pixel column header, beside 30-pixel row headers.
    void fill(int rows)
    {
        t_->resize(rows, 2);
        t_->set_row_header_width(30);
        t_->set_column_header_height(20);
        for (int i = 0; i < rows; ++i)
            t_->set_row_height(i, 20);
        for (int j = 0; j < 2; ++j)
            t_->set_column_width(j, 60);
        t_->set_selection_mode(2);
    }

    widget* panel_ = nullptr;
    table* t_ = nullptr;
};

int luminance(const test::rgba& p) { return int(p[0]) + int(p[1]) + int(p[2]); }

} // namespace

TEST_F(table_gl_test, rows_in_parity_greys_and_the_selected_row_in_the_accent)
{
    fill(4);
    t_->selection()->add(1, 0);
    frame();
    // Cell area from (40, 30); rows 20 high.
    EXPECT_TRUE(near(at(70, 40), {30, 30, 30, 255}, 2));    // row 0, grey 0.1176
    EXPECT_TRUE(near(at(70, 60), {59, 94, 137, 255}, 2));   // row 1 selected
    EXPECT_TRUE(near(at(70, 100), {45, 45, 45, 255}, 2));   // row 3, grey 0.1764
    EXPECT_TRUE(near(at(20, 60), {0, 0, 0, 255}, 2));       // row headers on black
}

TEST_F(table_gl_test, row_headers_follow_the_scrolled_cells)
{
    fill(10);
    t_->set_size(200, 100); // the body shows 80 of the 200 pixels of rows
    t_->row_header(5)->set_background_color({1, 0, 0, 1});
    t_->selection()->add(5, 0);
    t_->update_layout();
    ASSERT_TRUE(t_->body()->vertical_bar_shown());
    const int range = t_->body()->get_content_size().y - t_->body()->get_height();
    ASSERT_GT(range, 60);
    t_->body()->set_scroll_value(60.0 / range);
    frame();
    // Row 5 starts 100 pixels into the rows; scrolled by 60 it is drawn
    // 40 pixels below the column header, and its header beside it.
    const int y = 10 + 20 + 40 + 10;
    EXPECT_TRUE(near(at(70, y), {59, 94, 137, 255}, 2));
    EXPECT_TRUE(near(at(25, y), {255, 0, 0, 255}, 2));
    // Unscrolled, the red header is below the table's bottom edge.
    t_->body()->set_scroll_value(0.0);
    frame();
    EXPECT_FALSE(near(at(25, y), {255, 0, 0, 255}, 40));
}

TEST_F(table_gl_test, insertion_line_of_a_row_dragged_inside_the_table)
{
    t_->set_rows_reorderable(true);
    fill(3);
    t_->selection()->add(0, 0);
    t_->update_layout();
    t_->start_drag();
    ASSERT_TRUE(ui().drag_active());
    const drag_payload drag = ui().current_drag();
    const auto rows = t_->rows();
    auto line_y = [&](int index) {
        const table::table_row* r = rows[static_cast<std::size_t>(std::min(index, 2))];
        const int base = 10 + 20 + r->get_position().y + r->get_offset().y;
        return index == 3 ? base + r->get_height() - 2 : base + 1;
    };
    auto lit = [&](int y) { return std::max(luminance(at(70, y - 1)), luminance(at(70, y))); };
    t_->on_drag_over(drag, {40, 200}); // below every row: after the last
    ASSERT_EQ(t_->drop_row(), 3);
    frame();
    const int last = line_y(3);
    EXPECT_GT(lit(last), 600);
    EXPECT_LT(luminance(at(70, last - 6)), 300);
    t_->on_drag_over(drag, {40, 20 + 25}); // between rows 0 and 1
    ASSERT_EQ(t_->drop_row(), 1);
    frame();
    EXPECT_GT(lit(line_y(1)), 600);
    EXPECT_LT(lit(last), 300);
    t_->on_drag_leave();
    frame();
    EXPECT_LT(lit(line_y(1)), 300);
}

} // namespace kesa::test
