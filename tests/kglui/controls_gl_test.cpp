// The standard controls drawn by the toolkit on llvmpipe and read back:
// button and label looks, toggles, the slider fill, the 2D slider's cross
// hair, the colour wheel against the HSV formula, time-bar ticks, and the
// degenerate ranges drawn without GL errors.
#include <cmath>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/timing/time.h"
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class controls_gl_test : public panel_gl_fixture<200, 140> {
protected:
    /// What the UI program makes of a flat colour: mode 4 the colour, mode 3
    /// the colour times the colour brightness; the intensity scales both the
    /// GL colour and the result.
    static test::rgba flat(const kglui::rgba& c, int mode, double intensity)
    {
        const double k = intensity * intensity * (mode == 3 ? ui().color_brightness() : 1.0);
        auto channel = [k](double v) { return std::uint8_t(std::lround(std::clamp(v * k, 0.0, 1.0) * 255)); };
        return {channel(c[0]), channel(c[1]), channel(c[2]), 255};
    }
};

int luminance(const test::rgba& p) { return int(p[0]) + int(p[1]) + int(p[2]); }

} // namespace

TEST_F(controls_gl_test, button_styles_with_their_hover_and_press_intensities)
{
    struct look {
        int style;
        bool hovered;
        bool pressed;
        test::rgba inside;
    };
    const kglui::rgba white{1, 1, 1, 1};
    const look looks[] = {
        {15, false, false, flat(white, 4, 0.4)},
        {15, true, false, flat(white, 4, 0.6)},
        {15, false, true, flat(kglui_interface::accent_color(), 4, 1.0)},
        {46, false, false, flat(white, 4, 0.4)},
        {46, true, false, flat(white, 4, 0.6)},
        {46, false, true, flat(white, 3, 0.4)},
        {-1, false, false, {0, 0, 0, 255}},
        {-1, true, false, flat(white, 3, 0.6)},
        {-1, false, true, flat(white, 3, 0.48)},
    };
    for (const look& l : looks) {
        SCOPED_TRACE("style " + std::to_string(l.style) + (l.hovered ? " hovered" : "") + (l.pressed ? " pressed" : ""));
        auto* b = place(new button("", 5), 20, 20);
        b->set_style(l.style);
        b->set_size(60, 20);
        if (l.hovered)
            b->on_mouse_enter({1, 1});
        if (l.pressed)
            b->on_mouse_event(mouse_event{{}, {}, {25, 25}, {5, 5}, 0, 0});
        frame();
        EXPECT_TRUE(near(at(50, 30), l.inside));
        if (l.style == 15) {
            EXPECT_TRUE(near(at(20, 30), {0, 0, 0, 255})); // the black frame
        }
        delete b;
    }
    // Style 1 shows the skin's button picture (here tinted by its own
    // colour, so that it does not saturate), brighter under the pointer.
    auto* b = place(new button("", 6), 20, 20);
    b->set_size(80, 24);
    b->set_use_theme_colors(false);
    b->set_color({0.5, 0.5, 0.5, 1});
    frame();
    const test::rgba normal = at(60, 32);
    EXPECT_GT(luminance(normal), 0);
    b->on_mouse_enter({1, 1});
    frame();
    EXPECT_GT(luminance(at(60, 32)), luminance(normal));
}

TEST_F(controls_gl_test, button_held_with_the_hold_flag_sends_one_event_per_frame)
{
    auto* b = place(new button("hold", 8), 10, 10);
    b->send_event_on_button_hold_ = true;
    b->on_mouse_event(mouse_event{{}, {}, {15, 15}, {5, 5}, 0, 0});
    for (int i = 0; i < 3; ++i)
        frame();
    b->on_mouse_event(mouse_event{{}, {}, {15, 15}, {5, 5}, 1, 0});
    frame();
    int sent = 0;
    for (const event& e : dispatched)
        sent += e.id == 8;
    EXPECT_EQ(sent, 4); // three held frames and the release
}

TEST_F(controls_gl_test, label_styles_frame_and_fill)
{
    const kglui::rgba white{1, 1, 1, 1};
    struct look {
        int style;
        test::rgba frame;
        test::rgba inside;
    };
    const look looks[] = {
        {15, {0, 0, 0, 255}, flat({0.55, 0.55, 0.55, 1}, 4, 0.6)},
        {16, flat({0.9, 0, 0, 1}, 4, 1), flat({0.55, 0.55, 0.55, 1}, 4, 0.6)},
        {18, flat({0.89, 0.65, 0, 1}, 4, 1), flat({0.55, 0.55, 0.55, 1}, 4, 0.6)},
        {185, flat({0.4, 0.4, 0.4, 1}, 4, 1), flat({0.1176, 0.1176, 0.1176, 1}, 4, 1)},
    };
    for (const look& l : looks) {
        SCOPED_TRACE("style " + std::to_string(l.style));
        auto* lb = place(new label("", 3), 20, 20);
        lb->set_style(l.style);
        lb->set_auto_size(false);
        lb->set_size(120, 24);
        frame();
        EXPECT_TRUE(near(at(20, 30), l.frame));
        EXPECT_TRUE(near(at(40, 30), l.inside));
        delete lb;
    }
    (void)white;
}

TEST_F(controls_gl_test, search_field_zones_follow_its_icons)
{
    auto* lb = place(new label("", 3), 10, 10);
    lb->set_style(185);
    lb->set_auto_size(false);
    lb->set_size(150, 20);
    gl::texture* search = nullptr;
    gl::texture* clear = nullptr;
    ASSERT_TRUE(ui().get_skin().get_texture(184, 1, 0, search));
    ASSERT_TRUE(ui().get_skin().get_texture(183, 1, 0, clear));
    const int ws = search->width();
    const int wc = clear->width();
    EXPECT_EQ(lb->search_zone_at({150 - 1, 10}), 2);
    EXPECT_EQ(lb->search_zone_at({150 - ws - 1, 10}), 1);
    EXPECT_EQ(lb->search_zone_at({150 - 3 - 5 - ws - wc, 10}), 3);
    EXPECT_EQ(lb->search_zone_at({10, 10}), 3);
    EXPECT_EQ(lb->search_zone_at({150 - 1, 0}), 3);
    // A press on the clear button empties the text and says so.
    lb->set_text("abc");
    EXPECT_TRUE(lb->on_mouse_event(mouse_event{{}, {}, {}, {150 - ws - 2, 10}, 0, 0}));
    EXPECT_EQ(lb->get_text(), "");
    ui().execute_queued_events();
    ASSERT_FALSE(dispatched.empty());
    EXPECT_EQ(dispatched.back().event_type, 7);
    // A press in the text field starts editing; on the icon it is not taken.
    EXPECT_TRUE(lb->on_mouse_event(mouse_event{{}, {}, {}, {10, 10}, 0, 0}));
    EXPECT_TRUE(lb->is_editing());
    // While editing, a press anywhere in the field places the caret.
    EXPECT_TRUE(lb->on_mouse_event(mouse_event{{}, {}, {}, {149, 10}, 0, 0}));
    lb->set_editing(false);
    EXPECT_FALSE(lb->on_mouse_event(mouse_event{{}, {}, {}, {149, 10}, 0, 0}));
}

TEST_F(controls_gl_test, toggle_on_and_off)
{
    auto* t = place(new toggle("", 4, false), 20, 20);
    t->set_size(40, 20);
    frame();
    // Off: the darker frame grey around the 0.16 fill.
    EXPECT_TRUE(near(at(20, 30), flat({0.1, 0.1, 0.1, 1}, 4, 1)));
    EXPECT_TRUE(near(at(40, 30), flat({0.16, 0.16, 0.16, 1}, 4, 1)));
    t->dark_ = false;
    frame();
    EXPECT_TRUE(near(at(20, 30), flat({0.16, 0.16, 0.16, 1}, 4, 1)));
    t->state_ = true;
    frame();
    EXPECT_GT(luminance(at(20, 30)), 3 * 240); // the frame runs from the light colour
    EXPECT_LT(luminance(at(59, 30)), 3 * 15);  // to the dark one
    EXPECT_TRUE(near(at(40, 30), flat({0.4, 0.4, 0.4, 1}, 3, 1)));
    // A list row draws its body in the row colour (index -1 counts as odd).
    auto* row = place(new list_item("", 9), 20, 60);
    row->set_size(60, 16);
    row->state_ = false;
    frame();
    EXPECT_TRUE(near(at(40, 68), flat({0.1764, 0.1764, 0.1764, 1}, 4, 1)));
}

TEST_F(controls_gl_test, slider_of_style_4_fills_to_its_value)
{
    auto* s = place(new slider("", 5, 0.5, 0, 1), 10, 10);
    s->show_value_ = false;
    s->set_size(100, 16);
    frame();
    // The fill runs from x 11 to 11 + 98 * 0.5 = 60.
    EXPECT_TRUE(near(at(59, 18), flat({0.32, 0.32, 0.32, 1}, 4, 1)));
    EXPECT_TRUE(near(at(61, 18), flat({0.1176, 0.1176, 0.1176, 1}, 4, 1)));
    EXPECT_TRUE(near(at(10, 18), {0, 0, 0, 255}));
}

TEST_F(controls_gl_test, slider_2d_leaves_a_gap_around_its_point)
{
    auto* s = place(new slider_2d("", 6, {50, 50}, {0, 0}, {100, 100}), 10, 10);
    s->show_value_ = false;
    s->set_size(103, 103);
    frame();
    // The point: 10 + 1 + 100 * 0.5 = 61 on both axes.
    const auto [px, py] = s->point_at({10, 10});
    EXPECT_DOUBLE_EQ(px, 61);
    EXPECT_DOUBLE_EQ(py, 61);
    const test::rgba body = at(30, 30);
    EXPECT_TRUE(near(at(61, 58), body));   // inside the gap
    EXPECT_TRUE(near(at(64, 61), body));
    EXPECT_GT(luminance(at(61, 50)), luminance(body) + 30); // the arm above
    EXPECT_GT(luminance(at(75, 61)), luminance(body) + 30); // the arm to the right
    // Within 4 pixels of the left edge there is no left arm.
    s->value_ = {1, 50};
    EXPECT_FALSE(s->arms({10, 10})[2]);
    EXPECT_TRUE(s->arms({10, 10})[3]);
}

TEST_F(controls_gl_test, colour_wheel_matches_the_hsv_formula)
{
    auto* c = place(new color_picker("", 7), 0, 0);
    c->set_size(140, 200);
    frame();
    // Radius 60, centre (70, 100); the point at 30 degrees, half way out.
    const double a = 30 * M_PI / 180;
    const int x = static_cast<int>(std::lround(70 - 30 * std::sin(a)));
    const int y = static_cast<int>(std::lround(100 + 30 * std::cos(a)));
    // HSV (30, 0.5, 1): v = 1, p = v (1 - s) = 0.5, t = v (1 - (1 - f) s) = 0.75.
    EXPECT_TRUE(near(at(x, y), {255, 191, 128, 255}, 4));
    // The swatch shows the picker's colour (white at construction).
    EXPECT_TRUE(near(at(70, 20), {255, 255, 255, 255}));
}

TEST_F(controls_gl_test, time_bar_ticks_every_division)
{
    auto* t = place(new time_bar_widget(8), 0, 20);
    t->set_size(200, 30);
    t->max_time_frame_ = 50;
    t->show_current_ = false;
    const auto rate = timing::set_default_frame_rate(25000);
    int frames = 0;
    double pixels = 0;
    t->division(frames, pixels);
    // 160 / 200 x 50 = 40 frames: one second of 25 frames, 100 pixels.
    EXPECT_EQ(frames, 25);
    EXPECT_DOUBLE_EQ(pixels, 100);
    frame();
    EXPECT_TRUE(near(at(100, 48), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(99, 48), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(150, 48), {255, 255, 255, 255})); // the half tick
    EXPECT_TRUE(near(at(150, 38), {0, 0, 0, 255}));       // which is lower
    timing::set_default_frame_rate(rate);
}

TEST_F(controls_gl_test, degenerate_ranges_draw_without_gl_errors)
{
    auto* flat2d = place(new slider_2d("", 1, {5, 5}, {3, 3}, {3, 3}), 0, 0);
    auto* reversed = place(new slider_2d("", 2, {5, 5}, {9, 9}, {1, 1}), 0, 0);
    auto* pan = place(new pan_zoom_slider(3, 0.2, 0.8, 1, 1), 0, 50);
    pan->set_mark({1, 0.2, 0.4, {1, 0, 0, 1}, true});
    auto* nan_pan = place(new pan_zoom_slider(4, std::nan(""), 0.8, 0, 1), 0, 60);
    auto* empty_bar = place(new time_bar_widget(5), 0, 70);
    auto* zero_width = place(new time_bar_widget(6), 0, 100);
    zero_width->set_size(0, 30);
    zero_width->max_time_frame_ = 100;
    auto* tiny_picker = place(new color_picker("", 7), 100, 0);
    tiny_picker->set_size(10, 10);
    auto* flat_slider = place(new slider("", 8, 1, 2, 2), 100, 50);
    for (auto* s : {flat2d, reversed}) {
        const auto [px, py] = s->point_at({0, 0});
        EXPECT_TRUE(std::isfinite(px) && std::isfinite(py));
    }
    EXPECT_EQ(pan->position_of(0.5), -1);
    EXPECT_EQ(nan_pan->position_of(nan_pan->low_), -1);
    EXPECT_EQ(flat_slider->fill_fraction(), 0);
    for (auto* bar : {empty_bar, zero_width}) {
        int frames = 0;
        double pixels = 0;
        bar->division(frames, pixels);
        EXPECT_GE(frames, 4);
        EXPECT_GE(pixels, 1);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    frame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(controls_gl_test, closed_message_box_is_removed_after_its_fade)
{
    ui().show_information_box("Done", false, true);
    ASSERT_EQ(ui().message_boxes().size(), 1u);
    frame();
    ui().on_key(13, 1);
    for (int i = 0; i < 60 && !ui().message_boxes().empty(); ++i) {
        now_ += 50;
        frame();
    }
    EXPECT_TRUE(ui().message_boxes().empty());
    EXPECT_FALSE(ui().modal_open());
}

} // namespace kesa::test
