// The multi-preview panel: cell counts, cell sizes from the panel size, and
// the format text.
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

using multipreview = kglui_fixture;

TEST_F(multipreview, fit_cells_fits_square_cells_in_the_panel)
{
    struct arrangement {
        int count, width, height;
        int side;
    };
    const arrangement cases[] = {
        {5, 600, 460, 147}, // three columns would be 194 wide: too high for 460
        {1, 928, 447, 427}, // one column, gap 20
        {4, 600, 600, 290}, // two columns, gap 10
        {400, 60, 30, 1},   // twenty columns with a gap of 1 leave nothing: still 1
    };
    for (const auto& c : cases) {
        multipreview_widget w("previews", 7, 70, true, true, false);
        w.fit_cells(c.count, c.width, c.height);
        ASSERT_EQ(static_cast<int>(w.get_children().size()), c.count) << c.count;
        EXPECT_EQ(w.get_cell_size(), (point{c.side, c.side})) << c.count;
        // A cell is a GL panel: it keeps at least its minimum size (the grip height).
        const point least = w.get_children().front()->get_min_size();
        for (item* cell : w.get_children()) {
            EXPECT_EQ(cell->get_size(), (point{std::max(c.side, least.x), std::max(c.side, least.y)})) << c.count;
            EXPECT_EQ(cell->get_id(), 70);
            EXPECT_EQ(cell->get_type(), 17);
        }
    }
}

TEST_F(multipreview, set_preview_count_adds_and_removes_from_the_end)
{
    multipreview_widget w("previews", 7, 70, true, true, false);
    EXPECT_EQ(w.get_type(), 47);
    w.fit_cells(5, 600, 460);
    const std::vector<item*> first = w.get_children();
    w.set_preview_count(3);
    ASSERT_EQ(w.get_children(), (std::vector<item*>{first[0], first[1], first[2]}));
    w.set_preview_count(-1);
    EXPECT_EQ(w.get_children().size(), 3u);
    w.fit_cells(0, 600, 400); // no cells: the cell size stays
    EXPECT_TRUE(w.get_children().empty());
    EXPECT_EQ(w.get_cell_size(), (point{147, 147}));
    // An index past the cells draws nothing.
    w.draw_preview(nullptr, {1920, 1080}, 0, "none", 3, 0, false);
}

TEST_F(multipreview, format_text_adds_a_positive_rate)
{
    EXPECT_EQ(multipreview_widget::format_text({1920, 1080}, 0), "1920x1080");
    EXPECT_EQ(multipreview_widget::format_text({1920, 1080}, 60), "1920x1080@60");
    EXPECT_EQ(multipreview_widget::format_text({1080, 1920}, -5), "1080x1920");
}

} // namespace

} // namespace kesa::test
