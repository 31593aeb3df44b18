// The toolkit's frame on llvmpipe: panels drawn by the interface and read
// back from the window, pixel by pixel, against what the drawing rules say.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kglui_gl_fixture.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

constexpr int W = 160;
constexpr int H = 120;

/// A container that draws a flat background of `c` (RGB in 0..1, alpha 1).
container* add_box(container* parent, int x, int y, int w, int h, const kglui::rgba& c)
{
    auto* box = new widget("", invalid_id, true, false, true, {0, 0});
    box->set_draw_background(true);
    box->set_use_theme_colors(false);
    box->set_color({c[0] * 10, c[1] * 10, c[2] * 10, 1});
    box->set_size(w, h);
    parent->add_item(box);
    box->set_position(x, y);
    return box;
}

class frame_draw_test : public kglui_gl_fixture<W, H> {
protected:
    /// A panel without title bar whose body draws nothing itself.
    static widget* bare_panel(int x, int y, int w, int h)
    {
        auto* p = add_panel(1, x, y, w, h);
        p->set_fade(1.0f);
        return p;
    }
};

TEST_F(frame_draw_test, panel_draws_title_background_and_frame_and_clips_children_to_its_body)
{
    auto* panel = add_panel(1, 20, 20, 100, 80, true);
    panel->set_text("");
    panel->set_use_theme_colors(false);
    panel->set_color({0, 0, 5, 1}); // background (0, 0, 0.5)
    // A child reaching past the panel's right and bottom edges.
    add_box(panel, 50, 40, 100, 100, {0, 1, 0});
    frame();

    EXPECT_TRUE(near(at(30, 60), {0, 0, 128}));   // background
    EXPECT_TRUE(near(at(100, 80), {0, 255, 0}));  // the child inside the body
    EXPECT_TRUE(near(at(125, 80), {0, 0, 0}));    // the child cut at the panel's edge
    EXPECT_TRUE(near(at(100, 105), {0, 0, 0}));   // and at its bottom
    EXPECT_TRUE(near(at(20, 60), {128, 128, 191})); // frame: light colour at half alpha
    // Title bar: the front panel's band runs from the light to the dark colour.
    // (The title-bar buttons sit at its right end.)
    EXPECT_GT(at(25, 28)[0], 170);
    EXPECT_LT(at(84, 28)[0], 80);
    EXPECT_GT(at(50, 28)[0], at(84, 28)[0]);
}

TEST_F(frame_draw_test, disabled_child_is_drawn_at_half_alpha_and_hidden_one_not_at_all)
{
    auto* panel = bare_panel(0, 0, 150, 100);
    add_box(panel, 10, 10, 30, 30, {1, 1, 1});
    add_box(panel, 50, 10, 30, 30, {1, 1, 1})->set_enabled(false);
    add_box(panel, 90, 10, 30, 30, {1, 1, 1})->set_visible(false);
    frame();
    EXPECT_TRUE(near(at(25, 25), {255, 255, 255}));
    EXPECT_TRUE(near(at(65, 25), {128, 128, 128}));
    EXPECT_TRUE(near(at(105, 25), {0, 0, 0}));
}

TEST_F(frame_draw_test, modal_box_dims_what_lies_behind_it_step_by_step)
{
    auto* panel = bare_panel(0, 0, 150, 100);
    add_box(panel, 10, 10, 40, 40, {1, 1, 1});
    ui().set_modal_open(true);
    float dim = 0.0f;
    for (int n = 1; n <= 9; ++n) {
        if (dim < 0.7f)
            dim += 0.1f;
        frame();
        EXPECT_FLOAT_EQ(ui().modal_dim(), dim) << n;
        EXPECT_TRUE(near(at(30, 30), {std::uint8_t(std::lround(255 * (1 - dim))),
                                      std::uint8_t(std::lround(255 * (1 - dim))),
                                      std::uint8_t(std::lround(255 * (1 - dim)))}))
            << "frame " << n;
    }
    EXPECT_FLOAT_EQ(ui().modal_dim(), 0.70000005f);
    ui().set_modal_open(false);
    for (int n = 0; n < 9; ++n)
        frame();
    EXPECT_LE(ui().modal_dim(), 0.0f);
    EXPECT_GT(ui().modal_dim(), -0.11f);
    EXPECT_DOUBLE_EQ(ui().global_brightness(), 1.0);
    EXPECT_TRUE(near(at(30, 30), {255, 255, 255}));
}

TEST_F(frame_draw_test, rounded_background_cuts_its_corners)
{
    auto* panel = bare_panel(0, 0, 150, 100);
    container* round = add_box(panel, 20, 20, 100, 60, {1, 1, 1});
    round->set_style(207);
    // The headless window has no stencil buffer: draw into one that has.
    GLuint fbo = 0, buffers[2] = {};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    frame();
    // Corner radius 15: the very corner stays empty, the cross and the quarter discs are painted.
    EXPECT_TRUE(near(at(21, 21), {0, 0, 0}));
    EXPECT_TRUE(near(at(118, 78), {0, 0, 0}));
    EXPECT_TRUE(near(at(36, 22), {255, 255, 255}));
    EXPECT_TRUE(near(at(27, 27), {255, 255, 255}));
    EXPECT_TRUE(near(at(70, 50), {255, 255, 255}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(2, buffers);
}

TEST_F(frame_draw_test, panel_fades_in_over_300_ms_after_it_is_shown)
{
    auto* panel = bare_panel(0, 0, 150, 100);
    container* box = add_box(panel, 10, 10, 40, 40, {1, 1, 1});
    panel->set_visible(false);
    frame();
    EXPECT_TRUE(near(at(30, 30), {0, 0, 0}));
    panel->show();
    frame();
    EXPECT_TRUE(near(at(30, 30), {0, 0, 0}));
    now_ += 150;
    frame();
    EXPECT_NEAR(panel->get_fade(), 0.5f, 1e-6);
    EXPECT_TRUE(near(at(30, 30), {128, 128, 128}));
    now_ += 150;
    frame();
    EXPECT_TRUE(near(at(30, 30), {255, 255, 255}));
    EXPECT_FLOAT_EQ(box->get_fade(), 1.0f);
}

TEST_F(frame_draw_test, gl_widget_shows_what_was_rendered_between_begin_and_end)
{
    auto* panel = bare_panel(0, 0, 150, 100);
    auto* view = new widget_gl("view", 6, true, false, true, {0, 0});
    panel->add_item(view);
    view->set_position(20, 10);
    view->set_size(60, 40);
    ASSERT_TRUE(ui().begin_gl_widget_render(1, 6));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 10); // GL's bottom-left corner of the content
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(ui().end_gl_widget_render(1, 6));
    frame();
    EXPECT_TRUE(near(at(24, 46), {255, 0, 0}));  // bottom-left of the widget
    EXPECT_TRUE(near(at(24, 14), {0, 255, 0}));  // top-left
    EXPECT_TRUE(near(at(75, 46), {0, 255, 0}));  // bottom-right
    EXPECT_TRUE(near(at(78, 48), {0, 255, 0}));  // its far corner
    EXPECT_TRUE(near(at(85, 46), {0, 0, 0}));    // beside the widget
}

TEST_F(frame_draw_test, suspended_frame_runs_queued_actions_and_counts_but_draws_nothing)
{
    bare_panel(0, 0, 150, 100)->set_draw_background(true);
    int ran = 0;
    // Queued outside the runner: reported, but still run.
    ui().queue_action(event(), [&](event) { ++ran; });
    ui().set_drawing_suspended(true);
    const auto before = ui().frame_count();
    frame();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ui().frame_count(), before + 1);
    EXPECT_TRUE(near(at(30, 30), {0, 0, 0}));
}

TEST_F(frame_draw_test, later_layers_and_entries_draw_over_earlier_ones)
{
    auto* front = bare_panel(0, 0, 100, 100);
    add_box(front, 0, 0, 100, 100, {1, 0, 0});
    front->set_layer(2);
    auto* back = add_panel(2, 0, 0, 100, 100);
    add_box(back, 0, 0, 100, 100, {0, 1, 0});
    back->set_layer(0);
    auto* never = add_panel(3, 0, 0, 100, 100);
    add_box(never, 0, 0, 100, 100, {0, 0, 1});
    never->set_layer(3);
    frame();
    // The layer-2 panel wins although it is first in the list; layer 3 is never drawn.
    EXPECT_TRUE(near(at(50, 50), {255, 0, 0}));
}

TEST_F(frame_draw_test, cached_panel_is_drawn_upright_from_its_picture_until_it_changes)
{
    auto* panel = bare_panel(10, 10, 100, 80);
    panel->set_geometry_cacheable(true);
    // Inside the edge offset, so that no scroll bar takes room.
    add_box(panel, 2, 2, 96, 38, {1, 0, 0});
    container* bottom = add_box(panel, 2, 40, 96, 38, {0, 1, 0});
    frame(); // draws and captures
    ASSERT_NE(panel->cached_picture(), nullptr);
    ASSERT_TRUE(panel->cached_picture()->is_valid());
    EXPECT_EQ(panel->cached_picture()->get_width(), 100);
    frame(); // from the picture
    EXPECT_TRUE(near(at(50, 20), {255, 0, 0}));
    EXPECT_TRUE(near(at(50, 80), {0, 255, 0}));
    EXPECT_TRUE(near(at(106, 86), {0, 255, 0})); // the far corner too
    // A change that dirties the panel makes the next frame capture again.
    bottom->set_color({0, 0, 10, 1});
    panel->on_draw_overlay({10, 10});
    EXPECT_FALSE(panel->cached_picture()->is_valid());
    frame();
    frame();
    EXPECT_TRUE(near(at(50, 80), {0, 0, 255}));
}

TEST_F(frame_draw_test, text_is_rendered_once_and_then_drawn_from_its_cache)
{
    text_cache_record cache;
    ui().push_ui_projection(W, H, false);
    const auto before = ui().text_renders();
    ui().draw_text(cache, 10, 30, "Hello", 1.0f, ui().default_font());
    ui().draw_text(cache, 10, 60, "Hello", 1.0f, ui().default_font());
    EXPECT_EQ(ui().text_renders(), before + 1);
    ui().draw_text(cache, 10, 90, "World", 1.0f, ui().default_font());
    EXPECT_EQ(ui().text_renders(), before + 2);
    gl::pop_matrices();
    ui().end_shader_mode();
}

TEST_F(frame_draw_test, tooltip_stays_inside_the_visible_ui_area)
{
    auto* panel = bare_panel(0, 0, W, H);
    auto* tip = add_probe(panel, "tip", 7, 100, 40);
    tip->set_tooltip("a tooltip text that is wide");
    ui().set_zoom(2.0f);
    // The pointer rests on the item near the right and bottom edges of the view.
    const point window{W - 6, H - 4};
    const point at_ui = ui().to_ui_point(window);
    tip->set_position(at_ui.x - 5, at_ui.y - 5);
    ui().on_mouse_move(window.x, window.y);
    frame(); // builds the tooltip; the pointer has not rested yet
    now_ += 600;
    frame();
    container* w = ui().tooltip_widget();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->is_visible());
    const point top_left = ui().to_ui_point({0, 0});
    const point bottom_right = ui().to_ui_point({W, H});
    const point p = w->get_position();
    EXPECT_GE(p.x, std::max(0, top_left.x));
    EXPECT_GE(p.y, std::max(0, top_left.y));
    EXPECT_LE(p.y + w->get_height(), bottom_right.y);
    if (w->get_width() <= bottom_right.x - top_left.x) {
        EXPECT_LE(p.x + w->get_width(), bottom_right.x);
    }
}

} // namespace

} // namespace kesa::test
