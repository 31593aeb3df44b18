// A list drawn on llvmpipe and read back: alternating row greys, the
// selected row in the accent colour, the texts of rows, toggles and check
// boxes, and the insertion line of a row drag.
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class list_gl_test : public panel_gl_fixture<200, 140> {
protected:
    static test::rgba flat(const kglui::rgba& c)
    {
        auto channel = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        return {channel(c[0]), channel(c[1]), channel(c[2]), 255};
    }
    /// A pixel near the right end of row `i`, clear of any text.
    test::rgba row_pixel(kglui::list& l, int i)
    {
        const point at = l.item_at(i)->get_absolute_position();
        const point s = l.item_at(i)->get_size();
        return this->at(at.x + s.x - 3, at.y + s.y / 2);
    }
};

} // namespace

TEST_F(list_gl_test, rows_alternate_greys_and_the_selected_row_takes_the_accent)
{
    auto* l = place(new list("rows", 5), 10, 10);
    l->set_row_size(120, 16);
    for (int i = 0; i < 4; ++i)
        l->append_list_item(new list_item("", i));
    l->set_selected_index(1);
    frame();
    EXPECT_TRUE(near(row_pixel(*l, 0), flat({0.1176, 0.1176, 0.1176, 1})));
    EXPECT_TRUE(near(row_pixel(*l, 1), flat(ui().accent_color())));
    EXPECT_TRUE(near(row_pixel(*l, 2), flat({0.1176, 0.1176, 0.1176, 1})));
    EXPECT_TRUE(near(row_pixel(*l, 3), flat({0.1764, 0.1764, 0.1764, 1})));

    // An internal drag over the lower half of row 1: the line on row 1's lower edge.
    l->set_selection_mode(2);
    l->set_selected_indices({3}, 3);
    l->allow_internal_drops_ = l->items_draggable_ = true;
    drag_payload drag;
    ASSERT_TRUE(l->make_drag(drag));
    const item* holder = l->item_at(1)->get_parent();
    l->on_drag_over(drag, {20, holder->get_position().y + 12});
    const point line_at = l->drop_line_position();
    const point abs = l->get_absolute_position();
    const point row_at = l->item_at(1)->get_absolute_position();
    EXPECT_NEAR(abs.y + line_at.y, row_at.y + l->item_at(1)->get_height() - 2, 1);
    frame();
    const test::rgba on_line = at(abs.x + 60, abs.y + line_at.y + 1);
    EXPECT_GT(int(on_line[0]) + on_line[1] + on_line[2], 3 * 90) << int(on_line[0]);
    EXPECT_TRUE(near(row_pixel(*l, 0), flat({0.1176, 0.1176, 0.1176, 1})));
    l->on_drag_leave();
    frame();
    EXPECT_FALSE(near(at(abs.x + 60, abs.y + line_at.y + 1), on_line));
}

TEST_F(list_gl_test, rows_and_toggles_show_their_text_on_or_off)
{
    ui().set_text_color({1, 1, 1, 1});
    auto* l = place(new list("rows", 5), 10, 10);
    l->set_row_size(120, 16);
    for (const char* text : {"HHHH", "HHHH", ""})
        l->append_list_item(new list_item(text, 0));
    l->set_selected_index(1);
    auto& fonts = font_manager::instance();
    const int tw = fonts.text_width("HHHH", l->item_at(0)->get_font());
    ASSERT_GT(tw, 8);
    // The columns of the 110 x 12 strip from (x, y + 2) that hold a bright text pixel.
    auto lit_columns = [&](point at) {
        std::vector<int> lit;
        for (int x = 0; x < 110; ++x)
            for (int y = 2; y < 14; ++y) {
                const test::rgba p = this->at(at.x + x, at.y + y);
                if (p[0] > 150 && p[1] > 150 && p[2] > 150) {
                    lit.push_back(x);
                    break;
                }
            }
        return lit;
    };
    frame();
    for (int i : {0, 1}) {
        SCOPED_TRACE("row " + std::to_string(i));
        const std::vector<int> lit = lit_columns(l->item_at(i)->get_absolute_position());
        ASSERT_FALSE(lit.empty());
        // Rows are left-aligned: the text starts 8 pixels in (4, and 4 for the alignment).
        EXPECT_GE(lit.front(), 8);
        EXPECT_LE(lit.front(), 10);
        EXPECT_LE(lit.back(), 8 + tw);
    }
    EXPECT_TRUE(lit_columns(l->item_at(2)->get_absolute_position()).empty());
    EXPECT_TRUE(near(row_pixel(*l, 1), flat(ui().accent_color())));
    // Under its rename editor a row shows no text of its own.
    l->item_at(1)->set_editing(true);
    frame();
    EXPECT_TRUE(lit_columns(l->item_at(1)->get_absolute_position()).empty());
    l->item_at(1)->set_editing(false);
    delete l;

    // The on frame's gradient must not pass for text.
    ui().set_theme_colors({0.2, 0.4, 0.8, 1}, {0.3, 0.3, 0.3, 1}, {0, 0, 0, 1});
    // A plain toggle (110 x 16) by horizontal alignment: centred, 8 in, or ending at the right end.
    struct placement {
        int alignment;
        int first_column;
    };
    for (const placement& pl : {placement{0, 55 - tw / 2}, placement{1, 8}, placement{2, 110 - tw}}) {
        for (bool on : {false, true}) {
            SCOPED_TRACE("alignment " + std::to_string(pl.alignment) + (on ? " on" : " off"));
            auto* t = place(new toggle("HHHH", 4, on), 20, 80);
            t->set_size(110, 16);
            t->set_text_alignment(pl.alignment, 0);
            t->fit_text();
            frame();
            const std::vector<int> lit = lit_columns({20, 80});
            ASSERT_FALSE(lit.empty());
            EXPECT_NEAR(lit.front(), pl.first_column, 2);
            delete t;
        }
    }

    // A check box: its box a square of the height, the text 4 pixels after it.
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "check box checked" : "check box");
        auto* c = place(new check_box("HHHH", 6, checked), 20, 80);
        c->set_size(110, 16);
        c->fit_text();
        frame();
        int box = 0;
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                box += int(at(20 + x, 80 + y)[0]) > 0;
        EXPECT_GT(box, 16) << "the box picture";
        EXPECT_EQ(int(at(20 + 17, 88)[0]) + int(at(20 + 18, 88)[0]), 0) << "nothing stretched past the square";
        const std::vector<int> lit = lit_columns({20, 80});
        ASSERT_FALSE(lit.empty());
        const auto text_start = std::find_if(lit.begin(), lit.end(), [](int x) { return x >= 16; });
        ASSERT_NE(text_start, lit.end());
        EXPECT_NEAR(*text_start, 16 + 4, 2);
        delete c;
    }
}

} // namespace kesa::test
