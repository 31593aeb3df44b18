// The 3D viewer's own drawing read back on llvmpipe: the ground grid and the
// axis tripod seen from above, the magnifier lens over a thin stripe in zoom
// mode and during a drag (with the matrices a drop receives), and no lens
// with the pointer on the view's edge.
#include <GL/glew.h>

#include "kesa/gl/gfx.h"
#include "kesa/gl/ui/kglui/viewer_3d_widget.h"
#include "tests/kglui/kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class viewer_3d_gl : public panel_gl_fixture<200, 160> {
protected:
    void SetUp() override
    {
        panel_gl_fixture::SetUp();
        v = place(new viewer_3d_widget("view", 36), 0, 0);
        v->set_size(W, H);
        v->draw_callback_ = [](viewer_3d_widget&, const point&, double) {};
    }
    /// The view's pixel at its local point (x, y).
    test::rgba view_at(int x, int y) const
    {
        const point o = v->get_absolute_position();
        return at(o.x + x, o.y + y);
    }
    /// A white stripe two pixels wide down the middle of the view.
    void draw_stripe()
    {
        v->draw_callback_ = [](viewer_3d_widget&, const point&, double) {
            auto& gfx = gl::GFX::instance();
            gfx.push_ortho(0, W, 0, H, -1, 1);
            gfx.set_color(1, 1, 1, 1);
            gfx.fill_rect(W / 2 - 1, 0, 2, H);
            gl::pop_matrices();
        };
    }
    int count_in_row(int y, int from, int to, const test::rgba& want, int tolerance = 8) const
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            n += static_cast<bool>(near(view_at(x, y), want, tolerance));
        return n;
    }
    int count_red() const
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            n += count_in_row(y, 0, W, {255, 0, 0, 255}, 40);
        return n;
    }

    viewer_3d_widget* v = nullptr;
};

const test::rgba background{102, 102, 102, 255};

} // namespace

TEST_F(viewer_3d_gl, ground_grid_and_axes_seen_from_above)
{
    // From straight above: +X to the right, +Z down the screen, one grid unit
    // about 14 pixels.
    v->look_at({0, 10, 0.001}, {0, 0, 0});
    v->show_grid_ = true;
    frame();
    EXPECT_TRUE(near(view_at(100, 80), {0, 0, 0}, 4)) << "the centre lines cross in black";
    EXPECT_TRUE(near(view_at(100, 20), {0, 0, 0}, 4)) << "the line x = 0 in black";
    // A row half a unit off the centre line crosses the lines x = -6 .. 6.
    const int grey = count_in_row(87, 0, W, {26, 26, 26, 255}, 10);
    EXPECT_GE(grey, 10) << "thin dark grey grid lines";
    EXPECT_GE(count_in_row(87, 0, W, background, 4), W / 2) << "the view's grey between them";

    v->show_grid_ = false;
    v->show_axes_ = true;
    frame();
    EXPECT_TRUE(near(view_at(108, 80), {255, 0, 0, 255}, 8)) << "+X in red to the right";
    EXPECT_TRUE(near(view_at(100, 88), {0, 0, 255, 255}, 8)) << "+Z in blue towards the bottom";
    EXPECT_TRUE(near(view_at(92, 80), background, 4)) << "nothing along -X";
    EXPECT_TRUE(near(view_at(100, 20), background, 4)) << "no grid";
}

TEST_F(viewer_3d_gl, zoom_mode_magnifies_under_the_pointer)
{
    draw_stripe();
    v->control_mode_ = 6;
    mouse_event move;
    move.state = 3;
    move.button = 0;
    move.position = move.local = move.press_position = move.press_local = {W / 2, H / 2};
    v->on_mouse_event(move);
    frame();
    // Outside the lens the stripe keeps its two pixels; under the lens its
    // centre is pulled wide.
    EXPECT_EQ(count_in_row(30, 0, W, {255, 255, 255, 255}), 2);
    EXPECT_GE(count_in_row(H / 2, 90, 110, {255, 255, 255, 255}), 6);
    // The red outline: the lens is 0.12 of the width wide and square, centred
    // on the pointer (88 .. 112 on both axes here).
    EXPECT_GT(count_in_row(H / 2, 86, 91, {255, 0, 0, 255}, 40), 0) << "left edge";
    EXPECT_GT(count_in_row(H / 2, 110, 115, {255, 0, 0, 255}, 40), 0) << "right edge";
    EXPECT_GE(count_in_row(69, 88, 112, {255, 0, 0, 255}, 40) + count_in_row(68, 88, 112, {255, 0, 0, 255}, 40),
              20)
        << "top edge";
    EXPECT_EQ(count_in_row(60, 0, W, {255, 0, 0, 255}, 40), 0);

    // A pointer on the view's left edge shows no lens.
    move.position = move.local = {0, H / 2};
    v->on_mouse_event(move);
    frame();
    EXPECT_EQ(count_red(), 0);
    EXPECT_EQ(count_in_row(H / 2, 0, W, {255, 255, 255, 255}), 2);
}

TEST_F(viewer_3d_gl, a_drag_over_the_view_shows_the_lens_and_the_drop_gets_the_matrices)
{
    draw_stripe();
    v->set_drop_acceptance(true, {5}, {});
    drag_payload drag;
    drag.source_id = 5;
    v->on_drag_over(drag, {W / 2, H / 2});
    frame();
    EXPECT_GE(count_in_row(H / 2, 90, 110, {255, 255, 255, 255}), 6) << "the lens follows the drag";
    EXPECT_GT(count_red(), 0);

    kglui::viewer_3d_widget::matrix model_view{};
    kglui::viewer_3d_widget::matrix projection{};
    std::array<int, 4> viewport{};
    point dropped{-1, -1};
    v->drop_callback_ = [&](viewer_3d_widget&, const drag_payload&, const point& p,
                            const kglui::viewer_3d_widget::matrix& m, const kglui::viewer_3d_widget::matrix& pr,
                            const std::array<int, 4>& vp) {
        dropped = p;
        model_view = m;
        projection = pr;
        viewport = vp;
    };
    v->on_drop(drag, {30, 40});
    EXPECT_EQ(dropped, (point{30, 40}));
    // The default camera: the eye one unit in front of the origin.
    EXPECT_FLOAT_EQ(model_view[0], 1.0f);
    EXPECT_FLOAT_EQ(model_view[14], -1.0f);
    // 60 degrees vertically over a 200 x 160 view: cot(30°) / (200 / 160).
    EXPECT_NEAR(projection[5], 1.7320508f, 1e-5);
    EXPECT_NEAR(projection[0], 1.7320508f * 160 / 200, 1e-5);
    EXPECT_EQ(viewport, (std::array<int, 4>{0, 0, W, H}));

    // After the drop the lens is gone (not in zoom mode).
    frame();
    EXPECT_EQ(count_red(), 0);
}

} // namespace kesa::test
