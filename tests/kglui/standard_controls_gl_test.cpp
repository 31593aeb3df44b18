// More of the standard controls drawn on llvmpipe and read back: scroll
// bars inside their panel, the menu bar's strip, the extended colour
// picker's bars and swatches, the time bar's pointer time fading in and
// out, and the edited label's blinking caret.
#include <algorithm>

#include "kesa/gl/ui/kglui/controls.h"
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class standard_controls_gl_test : public kglui_gl_fixture<240, 400> {
protected:
    void SetUp() override
    {
        kglui_gl_fixture::SetUp();
        panel_ = add_panel(1, 0, 0, W, H);
        panel_->set_fade(1.0f);
    }
    template <class T>
    T* place(T* it, int x, int y)
    {
        panel_->add_item(it);
        it->set_placement(0);
        it->set_position(x, y);
        return it;
    }

    widget* panel_ = nullptr;
};

int luminance(const test::rgba& p) { return int(p[0]) + int(p[1]) + int(p[2]); }

} // namespace

TEST_F(standard_controls_gl_test, a_vertical_scroll_bar_stays_inside_its_panel)
{
    ui().remove_widget(panel_, true);
    widget* p = add_panel(2, 20, 20, 100, 80);
    p->set_fade(1.0f);
    for (int i = 0; i < 12; ++i)
        p->add_item(new button("row", 10 + i));
    p->set_size(100, 80);
    ASSERT_TRUE(p->vertical_bar_shown());
    const slider* bar = p->get_vertical_scroll_bar();
    const point bs = bar->get_size();
    const point at_bar = bar->get_position();
    ASSERT_LT(bs.x, bs.y); // thin and tall
    frame();
    // Every lit pixel right of the panel's frame would be a bar drawn outside.
    for (int x = 20 + 100 + 2; x < W; x += 3)
        for (int y = 0; y < H; y += 3)
            ASSERT_EQ(luminance(at(x, y)), 0) << x << "," << y;
    // The track and its thumb are drawn inside the bar's rectangle, the
    // thumb brighter than the track.
    const int cx = 20 + at_bar.x + bs.x / 2;
    int brightest = 0, darkest = 1000;
    for (int y = 20 + at_bar.y + bs.x + 8; y < 20 + at_bar.y + bs.y - bs.x - 8; ++y) {
        brightest = std::max(brightest, luminance(at(cx, y)));
        darkest = std::min(darkest, luminance(at(cx, y)));
    }
    EXPECT_GT(darkest, 0);
    EXPECT_GT(brightest, darkest + 10);
}

TEST_F(standard_controls_gl_test, menu_bar_strip_in_the_theme_colour)
{
    auto* m = new menu("m", 3);
    ui().add_widget(m);
    m->set_position(10, 200);
    m->set_size(150, 14);
    m->set_fade(1.0f);
    frame();
    EXPECT_TRUE(near(at(60, 207), {140, 140, 140, 255}, 3));
    EXPECT_EQ(luminance(at(5, 207)), 0);
    // An empty bar draws nothing.
    m->set_size(0, 14);
    frame();
    EXPECT_EQ(luminance(at(60, 207)), 0);
}

TEST_F(standard_controls_gl_test, extended_colour_picker_bars_and_swatches)
{
    auto* c = place(new color_picker("", 5), 0, 0);
    c->set_size(140, 360);
    c->set_rgb(0, 0.5, 0);
    frame();
    // r = 60; the bars start at y0 = 190; bw = 50. The R bar at 3/4 of its
    // width shows (0.75, 0.5, 0).
    EXPECT_TRUE(near(at(10 + 37, 195), {191, 128, 0, 255}, 6));
    // The first swatch row at 2r + 130 + 3s with s = 70 / 6: red, then
    // yellow; the second row s + 10 lower starts with black, ends in white.
    const double s = 70.0 / 6;
    const int row1 = static_cast<int>(250 + 3 * s + s / 2);
    const int row2 = static_cast<int>(row1 + s + 10);
    auto column = [&](int k) { return static_cast<int>(10 + k * (s + 10) + s / 2); };
    EXPECT_TRUE(near(at(column(0), row1), {255, 0, 0, 255}, 3));
    EXPECT_TRUE(near(at(column(1), row1), {255, 255, 0, 255}, 3));
    EXPECT_TRUE(near(at(column(5), row2), {255, 255, 255, 255}, 3));
}

TEST_F(standard_controls_gl_test, time_bar_pointer_time_fades_in_and_out)
{
    auto* t = place(new time_bar_widget(6), 0, 40);
    t->set_size(200, 30);
    t->max_time_frame_ = 250;
    t->show_current_ = false;
    frame();
    auto red = [&](int x) {
        const test::rgba p = at(x, 68);
        return p[0] > 150 && p[1] < 60 && p[2] < 60;
    };
    EXPECT_FALSE(red(137));
    ui().on_mouse_move(137, 55);
    ASSERT_TRUE(t->is_hovered());
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FLOAT_EQ(t->pointer_fade(), 1.0f);
    EXPECT_TRUE(red(137));
    ui().on_mouse_move(137, 200);
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FLOAT_EQ(t->pointer_fade(), 0.0f);
    EXPECT_FALSE(red(137));
}

TEST_F(standard_controls_gl_test, edited_label_caret_blinks)
{
    auto* l = place(new label("hello", 7), 20, 300);
    l->set_style(15);
    l->set_editable(true);
    l->set_editing(true);
    l->selection_anchor_ = l->caret_pos_ = 5;
    const auto rects = l->selection_rects();
    ASSERT_EQ(rects.size(), 1u);
    const int x = 20 + rects[0][0];
    const int y = 300 + rects[0][1] + rects[0][3] / 2;
    l->blink_counter_ = 0; // shown during the first 30 frames
    frame();
    const int shown = luminance(at(x, y));
    l->blink_counter_ = 30;
    frame();
    const int hidden = luminance(at(x, y));
    EXPECT_GT(hidden, 3 * 245); // the white edit field
    EXPECT_LT(shown, hidden - 30);
}

} // namespace kesa::test
