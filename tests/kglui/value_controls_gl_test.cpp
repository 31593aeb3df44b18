// The value controls read back from llvmpipe: the slider's bar and flat
// looks at a few values, a container's scroll bar whose thumb shows half of
// the content, and the pan-zoom slider's knobs either side of its window.
#include "kesa/gl/ui/kglui/controls.h"
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class value_controls_gl : public panel_gl_fixture<240, 160> {};

int luminance(const test::rgba& p)
{
    return int(p[0]) + int(p[1]) + int(p[2]);
}

} // namespace

TEST_F(value_controls_gl, slider_looks_fill_to_their_value)
{
    for (const int style : {4, 15}) {
        for (const double v : {0.25, 0.75}) {
            SCOPED_TRACE(std::to_string(style) + " at " + std::to_string(v));
            auto* s = place(new slider("", 5, v, 0, 1), 10, 10);
            s->set_style_id(style);
            s->show_value_ = false;
            s->set_size(100, 16);
            frame();
            const int end = 11 + static_cast<int>(98 * v);
            EXPECT_GT(luminance(at(end - 2, 18)), luminance(at(end + 2, 18)) + 20) << "the bar ends at the value";
            EXPECT_GT(luminance(at(end + 2, 18)), 0) << "the field behind it";
            EXPECT_EQ(luminance(at(10, 18)), 0) << "the black frame";
            delete s;
        }
    }
}

TEST_F(value_controls_gl, pan_zoom_knobs_either_side_of_the_window)
{
    auto* pz = place(new pan_zoom_slider(3, 0.25, 0.75, 0, 1), 0, 100);
    pz->set_size(224, 10);
    frame();
    const int left = static_cast<int>(pz->position_of(0.25)) - 1;
    const int right = static_cast<int>(pz->position_of(0.75)) + 1;
    const int y = 105;
    EXPECT_GT(luminance(at(left - 2, y)), 600) << "the low knob in white";
    EXPECT_GT(luminance(at(right + 2, y)), 600) << "the high knob in white";
    const int window = luminance(at((left + right) / 2, y));
    const int track = luminance(at(right + 20, y));
    EXPECT_GT(window, 0);
    EXPECT_LT(window, 600);
    EXPECT_GT(track, 0);
    EXPECT_EQ(luminance(at(2, y)), 0) << "black behind the track's ends";
}

TEST_F(value_controls_gl, a_scroll_bar_thumb_shows_the_visible_share_of_the_content)
{
    widget* box = add_panel(2, 20, 20, 100, 100);
    box->set_fade(1.0f);
    auto* tall = new widget("tall", 3, true, false, false, {0, 0});
    tall->set_size(60, 200);
    box->add_item(tall);
    ASSERT_TRUE(box->vertical_bar_shown());
    slider* bar = box->get_vertical_scroll_bar();
    ASSERT_NE(bar, nullptr);
    const double shown = bar->visible_fraction();
    EXPECT_GT(shown, 0.4);
    EXPECT_LT(shown, 0.6);
    // A vertical bar keeps its length in its own width but reports (and
    // covers on screen) thickness x length: its reported size is the region
    // to read, turned from the one its drawing works in.
    const int thick = bar->get_size().x;
    const int length = bar->get_size().y;
    ASSERT_GT(length, 4 * thick);
    const int track = length - 2 * thick - 10;
    for (double value : {0.0, 1.0}) {
        SCOPED_TRACE("scrolled to " + std::to_string(value));
        box->set_scroll_value(value);
        frame();
        const point at0 = bar->get_absolute_position();
        // The thumb is the longest run along the bar's middle line clearly
        // brighter than the track. The bar is drawn through the panel's
        // opacity, so its greys never read back as the exact 0.4 and 0.18.
        const int track_red = int(at(at0.x + thick / 2, at0.y + (value == 0.0 ? length - thick - 8 : thick + 8))[0]);
        int first = -1;
        int last = -1;
        for (int u = 0, start = -1; u <= length; ++u) {
            const bool lit = u < length && int(at(at0.x + thick / 2, at0.y + u)[0]) > track_red + 25;
            if (lit && start < 0)
                start = u;
            if (!lit && start >= 0) {
                if (first < 0 || u - start > last - first + 1) {
                    first = start;
                    last = u - 1;
                }
                start = -1;
            }
        }
        ASSERT_GE(first, 0) << "bar at " << at0.x << "," << at0.y << " length " << length;
        EXPECT_NEAR(last - first + 1, shown * track, 2);
        // At the top the thumb starts after the back button; at the bottom it ends before the forward one.
        if (value == 0.0) {
            EXPECT_NEAR(first, thick + 5, 2);
        } else {
            EXPECT_NEAR(last + 1, thick + 5 + track, 2);
        }
    }
}

} // namespace kesa::test
