// The waveform view's draw callback read back: the clip span black between
// grey, the waveform in its colour, the red centre line and play head, and
// nothing at all unless both flags are set.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "../gl/shader_test_support.h"
#include "waveform_fixture.h"

namespace kesa::show {
namespace {

using kesa::test::near;
using kesa::test::read_pixel;
using kesa::test::rgba;

class waveform_view_gl : public test::waveform_view_test {
protected:
    static void SetUpTestSuite() { window_ = kesa::test::make_shader_test_window().release(); }
    static inline gl::gl_window* window_ = nullptr;

    static void clear()
    {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(waveform_view_gl, draws_span_grid_waveform_and_lines_only_with_both_flags)
{
    const rgba blue{0, 0, 255, 255}, grey{77, 77, 77, 255}, black{0, 0, 0, 255}, red{255, 0, 0, 255};
    show_.show_data_.show_clock_.set_time(test::frames(75)); // x 0.75: between columns 47 and 48
    clear();
    draw_waveform_view(view_, true, false);
    draw_waveform_view(view_, false, true);
    EXPECT_TRUE(near(read_pixel(5, 4), blue, 0));

    glEnable(GL_DEPTH_TEST);
    draw_waveform_view(view_, true, true);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)); // put back
    glDisable(GL_DEPTH_TEST);
    // Columns and rows between the grid lines (x = j / 19, y = k / 7 of 64 pixels).
    EXPECT_TRUE(near(read_pixel(5, 4), grey, 1));   // before the clip (x < 0.2)
    EXPECT_TRUE(near(read_pixel(25, 4), black, 0)); // in the clip, past the waveform's last point (x 0.3)
    EXPECT_TRUE(near(read_pixel(45, 4), grey, 1));  // after the clip (x > 0.6)
    EXPECT_TRUE(near(read_pixel(47, 4), red, 0) || near(read_pixel(48, 4), red, 0)); // the play head
    EXPECT_TRUE(near(read_pixel(45, 31), red, 0) || near(read_pixel(45, 32), red, 0)); // the centre line
    EXPECT_TRUE(near(read_pixel(5, 18), rgba{0, 64, 0, 255}, 1) || near(read_pixel(5, 19), rgba{0, 64, 0, 255}, 1));
    int waveform_pixels = 0;
    for (int x = 13; x <= 19; ++x)
        for (int y = 0; y < 64; ++y)
            waveform_pixels += near(read_pixel(x, y), rgba{67, 217, 150, 255}, 2) ? 1 : 0;
    EXPECT_GE(waveform_pixels, 7);
    int outside = 0;
    for (int x = 22; x <= 38; ++x)
        outside += near(read_pixel(x, 4), rgba{67, 217, 150, 255}, 2) ? 1 : 0;
    EXPECT_EQ(outside, 0);

    // A view range of zero length: only the projection, nothing drawn.
    clear();
    view_.view_end = view_.view_start;
    draw_waveform_view(view_, true, true);
    EXPECT_TRUE(near(read_pixel(25, 4), blue, 0));
}

} // namespace
} // namespace kesa::show
