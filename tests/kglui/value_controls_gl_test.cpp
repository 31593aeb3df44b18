// The value controls read back from llvmpipe: the slider's bar and flat
// looks at a few values and the pan-zoom slider's knobs either side of its
// window.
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

} // namespace kesa::test
