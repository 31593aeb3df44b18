// Combo boxes, tab headers and check-box rows drawn on llvmpipe and read
// back: an open drop-down over the panel, the combo's frame and fill, the
// current tab's row in the accent colour, and the check-box look of rows.
#include "kesa/gl/ui/kglui/combo_drop_down.h"
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class combo_tab_gl_test : public panel_gl_fixture<240, 200> {
protected:
    static test::rgba flat(const kglui::rgba& c, double scale = 1.0)
    {
        auto channel = [scale](double v) { return std::uint8_t(std::lround(std::clamp(v * scale, 0.0, 1.0) * 255)); };
        return {channel(c[0]), channel(c[1]), channel(c[2]), 255};
    }
    /// A pixel near the right end of an item, clear of any text.
    test::rgba right_end(const item& it)
    {
        const point at = it.get_absolute_position();
        return this->at(at.x + it.get_width() - 3, at.y + it.get_height() / 2);
    }
    /// Frames drawn after the pop-ups and panels finished fading in.
    void settled_frame()
    {
        frame();
        now_ += 1000;
        frame();
    }
};

} // namespace

TEST_F(combo_tab_gl_test, an_open_drop_down_shows_its_rows_over_the_panel)
{
    ui().set_theme_colors({0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}, {0, 0, 0, 1});
    auto* box = place(new combo("c", 5), 10, 10);
    box->set_size(120, 16);
    for (const char* text : {"one", "two", "three"})
        box->add_entry({text, 1});
    box->set_current_index(1);
    settled_frame();
    // The combo itself: a frame lighter than its fill, both in the theme colour.
    const test::rgba frame_px = at(10, 18), fill_px = at(100, 13);
    EXPECT_GT(int(fill_px[0]), 5);
    EXPECT_GT(int(frame_px[0]), int(fill_px[0]) + 5);
    EXPECT_EQ(frame_px[0], frame_px[2]);
    const test::rgba under = at(60, 10 + 16 + 24);

    box->open_drop_down();
    ASSERT_TRUE(box->is_open());
    // Opened upward the rows would lie above the window, outside any read-back.
    ASSERT_FALSE(box->opens_upward_);
    settled_frame();
    auto* l = box->get_drop_down();
    ASSERT_EQ(l->row_count(), 3);
    EXPECT_GT(l->item_at(0)->get_absolute_position().y, 10);
    EXPECT_TRUE(near(right_end(*l->item_at(1)), flat(ui().accent_color()), 3)); // the current entry
    EXPECT_TRUE(near(right_end(*l->item_at(0)), flat({0.1176, 0.1176, 0.1176, 1}), 3));
    EXPECT_TRUE(near(right_end(*l->item_at(2)), flat({0.1176, 0.1176, 0.1176, 1}), 3));
    EXPECT_FALSE(near(at(60, 10 + 16 + 24), under, 3));

    box->close_drop_down();
    settled_frame();
    EXPECT_TRUE(near(at(60, 10 + 16 + 24), under, 3));
}

TEST_F(combo_tab_gl_test, the_tab_header_marks_the_current_tab)
{
    auto* tabs = place(new tab_widget("tabs", 7), 0, 0);
    for (int i = 0; i < 2; ++i) {
        auto* page = new widget("p" + std::to_string(i), 10 + i, true, false, false, {0, 0});
        page->set_size(200, 100);
        tabs->add_tab(page);
    }
    tabs->set_current_tab(1);
    settled_frame();
    list* strip = tabs->tab_list();
    ASSERT_EQ(strip->row_count(), 2);
    const test::rgba current = right_end(*strip->item_at(1));
    const test::rgba other = right_end(*strip->item_at(0));
    EXPECT_FALSE(near(current, other, 8));
    tabs->set_current_tab(0);
    settled_frame();
    EXPECT_TRUE(near(right_end(*strip->item_at(0)), current, 8));
    EXPECT_TRUE(near(right_end(*strip->item_at(1)), other, 8));
}

TEST_F(combo_tab_gl_test, check_box_rows_draw_the_box_picture_by_their_state)
{
    auto* l = place(new list("rows", 5), 10, 10);
    l->set_row_size(120, 16);
    for (int i = 0; i < 2; ++i) {
        auto* row = new list_item("", i);
        l->append_list_item(row);
        row->set_style(113);
    }
    l->set_selection_mode(2);
    l->set_selected_indices({1}, 1);
    settled_frame();
    auto box_pixel = [&](int i) {
        const point p = l->item_at(i)->get_absolute_position();
        return at(p.x + 1, p.y + l->item_at(i)->get_height() / 2);
    };
    auto beside = [&](int i) {
        const point p = l->item_at(i)->get_absolute_position();
        return at(p.x + l->item_at(i)->get_height() + 6, p.y + l->item_at(i)->get_height() / 2);
    };
    const test::rgba off = box_pixel(0), on = box_pixel(1);
    EXPECT_GT(int(off[0]) + off[1] + off[2], 30); // a picture is drawn
    EXPECT_FALSE(near(on, off, 8));               // the selected state's picture
    EXPECT_FALSE(near(beside(0), off, 8));        // a square of the row height, no row body
}

} // namespace kesa::test
