// The colour-correction hue wheels drawn and read back: red at the bottom,
// pure green up and to the left, the marker line at the look's hue, and the
// line state given back as it was.
#include <GL/glew.h>

#include <memory>

#include "draw_test_support.h"
#include "kesa/color_correction_interface.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/menu_entries.h"

namespace {

using kesa::color_correction_interface;
using kesa::test::rgba;

class hue_wheel_test : public kesa::test::draw_fixture {
protected:
    static constexpr int base = 5000;

    void SetUp() override
    {
        draw_fixture::SetUp();
        // y grows downward, as in the toolkit.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, size, size, 0, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        cc().set_panel_base_id(base);
        cc().reset_panel();
    }
    void TearDown() override
    {
        cc().reset_panel();
        draw_fixture::TearDown();
    }
    static color_correction_interface& cc() { return color_correction_interface::instance(); }

    /// Draws the wheel `id` filling the target.
    void draw(int id)
    {
        clear();
        kesa::kglui::custom_item wheel("", id);
        wheel.set_size(size, size);
        cc().draw_hue_wheel({0, 0}, 1.0f, wheel);
    }
    /// The pixel at (x, y) of the y-down screen.
    static rgba at(int x, int y) { return kesa::test::read_pixel(x, size - 1 - y); }
};

TEST_F(hue_wheel_test, ring_colours_and_marker)
{
    // No look: the marker points at hue 0, at the bottom, over the red.
    draw(base + 22);
    const int c = size / 2;
    // Inside the ring (radius 32, inner 25.6), off the marker's line.
    for (const int dx : {-4, 4}) {
        const rgba red = at(c + dx, 61);
        EXPECT_EQ(red[0], 255) << dx;
        EXPECT_LT(red[1] + red[2], 60) << dx;
    }
    EXPECT_EQ(at(c, 60), (rgba{255, 255, 255, 255})) << "the marker";
    // 120 degrees: up and to the left, pure green.
    const int gx = static_cast<int>(c - std::sin(120 * M_PI / 180) * 29);
    const int gy = static_cast<int>(c + std::cos(120 * M_PI / 180) * 29);
    const rgba green = at(gx, gy);
    EXPECT_LT(green[0], 40);
    EXPECT_GT(green[1], 215);
    EXPECT_LT(green[2], 40);
    EXPECT_EQ(at(c, c), (rgba{0, 0, 0, 0})) << "the middle stays empty";
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);

    // The midtones wheel marks the look's midtones hue.
    auto look = cc().new_cc();
    look->midtones_hue = 120;
    cc().set_current_look(look);
    draw(base + 22);
    EXPECT_EQ(at(gx, gy), (rgba{255, 255, 255, 255}));
    EXPECT_NE(at(c, 60), (rgba{255, 255, 255, 255}));
    EXPECT_EQ(cc().wheel_marker_hue(base + 17), look->shadows_hue);
    EXPECT_EQ(cc().wheel_marker_hue(base + 99), 0.0);
    cc().destroy_cc(look);
}

TEST(hue_wheel, vertices_and_preview_source)
{
    const auto ring = kesa::hue_wheel_ring(100, 100, 50, 40, 1);
    ASSERT_EQ(ring.size(), 182u);
    EXPECT_FLOAT_EQ(ring[0].y, 150);
    EXPECT_EQ(ring[181].r, 1.0f);
    EXPECT_EQ(ring[181].g, 0.0f);
    const auto& green = ring[60]; // 120 degrees, outer
    EXPECT_EQ(green.r, 0.0f);
    EXPECT_EQ(green.g, 1.0f);
    EXPECT_LT(green.x, 100);
    EXPECT_LT(green.y, 100);

    auto& cc = color_correction_interface::instance();
    cc.set_panel_base_id(7000);
    kesa::kglui::event choose(12, 7062, 1);
    cc.handle_panel_event(choose);
    EXPECT_EQ(cc.get_preview_source(), 1);
    cc.reset_panel();
    EXPECT_EQ(cc.get_preview_source(), 0);
}

} // namespace
