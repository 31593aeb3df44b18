// The file dialog drawn on llvmpipe and read back: the entry table's column
// header shows its captions and the sort arrow on the sorted column only,
// and a header click moves and turns the arrow.
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "../kglui/kglui_gl_fixture.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/table.h"

namespace kesa::test {

namespace {

class file_dialog_gl_test : public kglui_gl_fixture<800, 480> {
protected:
    void SetUp() override
    {
        kglui_gl_fixture::SetUp();
        root_ = make_temp_subdir("file_dialog_gl");
        ::mkdir((root_ + "/folder").c_str(), 0777);
        std::ofstream(root_ + "/a.txt") << "alpha";
        file_dialog::sort_order() = 0;
        file_dialog::remembered_position() = {-1, -1};
        file_dialog::remembered_size() = {735, 400};
    }
    void TearDown() override
    {
        file_dialog::sort_order() = 0;
        file_dialog::remembered_position() = {-1, -1};
        kglui_gl_fixture::TearDown();
    }
    /// The pixels of the sort arrow's place in a column header.
    std::vector<test::rgba> arrow_pixels(const table& t, int column) const
    {
        const table_header* h = t.column_header_at(column);
        const table_header::sort_button* b = h->get_sort_button();
        const point at_button = b->get_absolute_position();
        const point size = b->get_size();
        std::vector<test::rgba> out;
        for (int y = at_button.y; y < at_button.y + size.y; ++y)
            for (int x = at_button.x; x < at_button.x + size.x; ++x)
                out.push_back(at(x, y));
        return out;
    }
    /// How many of the pixels differ from the header's own background
    /// (sampled right of the caption, near the header's end).
    int marked(const table& t, int column, const std::vector<test::rgba>& pixels) const
    {
        const table_header* h = t.column_header_at(column);
        const point p = h->get_absolute_position();
        const test::rgba background = at(p.x + h->get_width() - 4, p.y + h->get_height() / 2);
        int count = 0;
        for (const test::rgba& px : pixels)
            count += near(px, background, 12) ? 0 : 1;
        return count;
    }

    std::string root_;
};

} // namespace

TEST_F(file_dialog_gl_test, column_header_shows_the_sort_arrow_of_the_sorted_column)
{
    auto* d = new file_dialog("Files", invalid_id, true, {"Open", 1, event(), 13}, {"Cancel", 0, event(), 27}, {},
                              {}, file_dialog::open_file, root_);
    ui().show_message_box(d);
    table& t = *d->entry_table();
    // Captions in red: the fixture's theme draws text in the header's own black.
    for (int c = 0; c < 4; ++c)
        t.column_header_at(c)->get_label()->set_text_color({1, 0, 0, 1});
    frame();
    frame();
    // Every caption is drawn in its header.
    for (int c = 0; c < 4; ++c) {
        const label* caption = t.column_header_at(c)->get_label();
        const point p = caption->get_absolute_position();
        int red = 0;
        for (int y = p.y; y < p.y + caption->get_height(); ++y)
            for (int x = p.x; x < p.x + caption->get_width(); ++x)
                red += at(x, y)[0] > 150 && at(x, y)[1] < 80 ? 1 : 0;
        EXPECT_GT(red, 10) << caption->get_text();
    }
    // The names carry the skin's file and folder pictures.
    for (int row = 0; row < 2; ++row) {
        const auto* name = dynamic_cast<const table_cell*>(t.cell_at(row, 0));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->cell_icon()->is_visible()) << d->row_text(row);
    }
    auto press_size = [&] {
        mouse_event press;
        press.state = 0;
        t.column_header_at(3)->on_mouse_event(press);
        for (int k = 0; k < 3; ++k)
            ui().execute_queued_events();
    };
    ASSERT_TRUE(t.column_header_at(0)->get_sort_button()->is_visible());
    ASSERT_FALSE(t.column_header_at(3)->get_sort_button()->is_visible());
    const auto name_up = arrow_pixels(t, 0);
    ASSERT_FALSE(name_up.empty());
    EXPECT_GT(marked(t, 0, name_up), 4); // the up arrow is drawn

    // A press on "Size" sorts by size: the arrow leaves "Name" for "Size".
    press_size();
    ASSERT_EQ(file_dialog::sort_order(), 6);
    frame();
    frame();
    EXPECT_FALSE(t.column_header_at(0)->get_sort_button()->is_visible());
    EXPECT_LT(marked(t, 0, arrow_pixels(t, 0)), marked(t, 0, name_up));
    const auto size_up = arrow_pixels(t, 3);
    EXPECT_GT(marked(t, 3, size_up), 4);

    // Pressed again it turns: the down arrow is another picture.
    press_size();
    ASSERT_EQ(file_dialog::sort_order(), 7);
    frame();
    frame();
    const auto size_down = arrow_pixels(t, 3);
    EXPECT_GT(marked(t, 3, size_down), 4);
    EXPECT_NE(size_down, size_up);
}

} // namespace kesa::test
