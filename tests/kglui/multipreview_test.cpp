// The multi-preview panel: tile sizes from the panel size and the tile count.
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

using multipreview = kglui_fixture;

std::vector<point> tile_sizes(const multipreview_widget& w)
{
    std::vector<point> sizes;
    for (item* tile : w.get_children())
        sizes.push_back(tile->get_size());
    return sizes;
}

TEST_F(multipreview, arrange_fits_square_tiles_in_the_panel)
{
    struct arrangement {
        int count, width, height;
        int side;
    };
    const arrangement cases[] = {
        {5, 600, 400, 127}, // three columns would be 194 wide: too high for 400
        {4, 600, 600, 290}, // two columns, gap 10
        {1, 300, 500, 280}, // one column, gap 20
        {400, 60, 30, 1},   // twenty columns with a gap of 1 leave nothing: still 1
    };
    for (const auto& c : cases) {
        multipreview_widget w("previews", 7, 70);
        w.arrange(c.count, c.width, c.height);
        ASSERT_EQ(static_cast<int>(w.get_children().size()), c.count) << c.count;
        EXPECT_EQ(w.get_tile_size(), (point{c.side, c.side})) << c.count;
        // A tile is a GL panel: it keeps at least its minimum size (the grip height).
        const point least = w.get_children().front()->get_min_size();
        for (const point& size : tile_sizes(w))
            EXPECT_EQ(size, (point{std::max(c.side, least.x), std::max(c.side, least.y)})) << c.count;
        EXPECT_EQ(w.get_children().front()->get_id(), 70);
        EXPECT_EQ(w.get_children().front()->get_type(), 17);
    }
}

TEST_F(multipreview, set_tile_count_adds_and_removes_from_the_end)
{
    multipreview_widget w("previews", 7, 70);
    w.arrange(5, 600, 400);
    const std::vector<item*> first = w.get_children();
    w.set_tile_count(2);
    ASSERT_EQ(w.get_children(), (std::vector<item*>{first[0], first[1]}));
    w.set_tile_count(-1);
    EXPECT_EQ(w.get_children().size(), 2u);
    w.arrange(0, 600, 400); // no tiles: the tile size stays
    EXPECT_TRUE(w.get_children().empty());
    EXPECT_EQ(w.get_tile_size(), (point{127, 127}));
}

} // namespace

} // namespace kesa::test
