// Editable labels and toggles drawn on llvmpipe and read back (the caret,
// the selection highlight, the flat, rounded and framed toggle looks, the
// icon, the marks and the side icon), and a label's copy and paste through
// SDL's own clipboard.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kesa/clipboard.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kglui_gl_fixture.h"

namespace kesa::test {

namespace {

class label_toggle_gl_test : public panel_gl_fixture<200, 120> {
protected:
    static bool white(const test::rgba& p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }
    static bool bluish(const test::rgba& p) { return p[2] > p[0] + 40 && !white(p); }
};

} // namespace

TEST_F(label_toggle_gl_test, edit_mode_shows_the_selection_and_a_blinking_caret)
{
    ui().set_theme_colors({0.1, 0.3, 0.9, 1}, {0.1, 0.3, 0.9, 1}, {0, 0, 0, 1});
    auto* l = place(new label("aaaaaaaa", 3), 10, 10);
    l->set_text_alignment(1, 1);
    l->set_auto_size(false);
    l->set_size(150, 24);
    l->set_editable(true);
    l->set_editing(true);
    auto& fonts = font_manager::instance();
    const int o = l->line_offset_x(l->lines()[0].label_width);
    const int w3 = fonts.text_width("aaa", l->get_font());
    const int w8 = fonts.text_width("aaaaaaaa", l->get_font());
    ASSERT_GT(w3, 4);
    const int row = 10 + 2; // inside the highlight, above the lower-case glyphs

    l->selection_anchor_ = 0;
    l->caret_pos_ = 3;
    frame();
    EXPECT_TRUE(bluish(at(10 + o + 1, row)));
    EXPECT_TRUE(bluish(at(10 + o + w3 - 2, row)));
    EXPECT_TRUE(white(at(10 + o + w3 + 3, row)));
    EXPECT_TRUE(white(at(10 + o + w8 + 6, row)));

    // No selection: a 1-pixel caret, shown for 30 frames out of 60.
    l->selection_anchor_ = l->caret_pos_ = 3;
    l->blink_counter_ = 0;
    frame();
    EXPECT_TRUE(bluish(at(10 + o + w3, row)));
    EXPECT_TRUE(white(at(10 + o + w3 + 3, row)));
    l->blink_counter_ = 40;
    frame();
    EXPECT_TRUE(white(at(10 + o + w3, row)));
    l->set_editing(false);
}

TEST_F(label_toggle_gl_test, flat_toggles_on_and_off)
{
    ui().set_theme_colors({0.2, 0.4, 0.8, 1}, {1, 1, 1, 1}, {0, 0, 0, 1});
    struct look {
        int style;
        bool framed; ///< a frame of the style colour around the fill
        kglui::rgba frame;
    };
    const look looks[] = {
        {15, false, {}},
        {16, true, {0.9, 0, 0, 1}},
        {18, true, {0.89, 0.65, 0, 1}},
        {108, true, {0.32, 0.68, 0.45, 1}},
    };
    for (const look& lk : looks) {
        for (bool on : {false, true}) {
            SCOPED_TRACE("style " + std::to_string(lk.style) + (on ? " on" : " off"));
            auto* t = place(new toggle("", 4, on), 20, 20);
            t->set_style(lk.style);
            t->set_size(60, 20);
            frame();
            const test::rgba inside = at(50, 30);
            if (on)
                EXPECT_TRUE(inside[2] > inside[0] + 20) << int(inside[0]) << " " << int(inside[2]);
            else
                EXPECT_TRUE(near(inside, {41, 41, 41, 255}, 2)) << int(inside[0]);
            if (lk.framed) {
                const test::rgba edge = at(20, 30);
                EXPECT_TRUE(near(edge, {std::uint8_t(std::lround(lk.frame[0] * 255)),
                                        std::uint8_t(std::lround(lk.frame[1] * 255)),
                                        std::uint8_t(std::lround(lk.frame[2] * 255)), 255},
                                 2));
            }
            delete t;
        }
    }
}

TEST_F(label_toggle_gl_test, each_toggle_look_draws_its_own_shape_and_colours)
{
    ui().set_theme_colors({0.2, 0.4, 0.8, 1}, {0.9, 0.5, 0.1, 1}, {0.4, 0, 0.4, 1});
    // Over mid grey, so that the near-black looks stand out from what lies under the toggle.
    const auto grey_frame = [] {
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ui().draw();
        glFinish();
    };
    grey_frame();
    const test::rgba bg = at(10, 10);
    const test::rgba grey16{41, 41, 41, 255};
    const test::rgba grey10{26, 26, 26, 255}; // the off frame of a (default) dark toggle
    const test::rgba light{230, 128, 26, 255};
    ASSERT_FALSE(near(bg, grey16, 6));
    ASSERT_FALSE(near(bg, {3, 3, 3, 255}, 6));
    // The toggle covers (20, 20) to (80, 40); probes at its two top corners and inside.
    struct look {
        int style;
        int look;
        bool on;
        test::rgba left_corner, inside, right_corner; ///< {0, 0, 0, 0}: the background shows
    };
    const test::rgba none{0, 0, 0, 0};
    const look looks[] = {
        {15, 0, false, grey10, grey16, grey10},
        {15, 0, true, light, {20, 41, 82, 255}, {102, 0, 102, 255}}, // the frame's gradient ends dark
        {181, 0, false, none, grey16, grey10},
        {182, 0, false, grey10, grey16, none},
        {181, 0, true, none, {20, 41, 82, 255}, light},
        {182, 0, true, light, {20, 41, 82, 255}, none},
        {15, 2, false, none, grey16, grey10},
        {15, 3, false, grey10, grey16, none},
        {46, 0, false, {3, 3, 3, 255}, {3, 3, 3, 255}, {3, 3, 3, 255}},
        {46, 0, true, {4, 8, 16, 255}, {4, 8, 16, 255}, {4, 8, 16, 255}},
        {57, 0, false, none, none, none},
        {57, 0, true, {8, 16, 33, 255}, {8, 16, 33, 255}, {8, 16, 33, 255}},
        {78, 0, false, {0, 0, 0, 255}, {51, 51, 51, 255}, {0, 0, 0, 255}},
        {78, 0, true, {0, 0, 0, 255}, {20, 41, 82, 255}, {0, 0, 0, 255}},
        {46, 1, false, grey10, grey16, grey10},
    };
    for (const look& lk : looks) {
        SCOPED_TRACE("style " + std::to_string(lk.style) + " look " + std::to_string(lk.look) +
                     (lk.on ? " on" : " off"));
        auto* t = place(new toggle("", 4, lk.on), 20, 20);
        t->set_style(lk.style);
        t->look_ = lk.look;
        t->set_size(60, 20);
        grey_frame();
        const auto expect = [&](int x, int y, const test::rgba& want) {
            EXPECT_TRUE(near(at(x, y), want[3] ? want : bg, 3)) << "at " << x << "," << y;
        };
        expect(20, 20, lk.left_corner);
        expect(50, 30, lk.inside);
        expect(79, 20, lk.right_corner);
        delete t;
    }
    // Without the darker grey the off frame is the fill's 0.16, rounded ends included.
    for (int style : {15, 182}) {
        SCOPED_TRACE("light off frame, style " + std::to_string(style));
        auto* t = place(new toggle("", 4, false), 20, 20);
        t->set_style(style);
        t->dark_ = false;
        t->set_size(60, 20);
        grey_frame();
        EXPECT_TRUE(near(at(20, 20), grey16, 3));
        delete t;
    }
}

TEST_F(label_toggle_gl_test, icon_marks_and_side_icon_are_drawn_over_the_body)
{
    ui().set_theme_colors({0.2, 0.4, 0.8, 1}, {1, 1, 1, 1}, {0, 0, 0, 1});
    const test::rgba grey16{41, 41, 41, 255};
    auto draw_at = [&](toggle* t, int x, int y) {
        place(t, 20, 20);
        t->set_size(60, 20);
        frame();
        const test::rgba p = at(x, y);
        delete t;
        return p;
    };

    // An icon of the full height less 2 pixels, 4 pixels in from the left.
    gl::texture_ui red(true);
    std::vector<std::uint8_t> rgba(8 * 8 * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = rgba[i + 3] = 255;
    red.put_data(8, 8, rgba.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    {
        auto* t = new toggle("", 4, false);
        t->set_icon_texture(red, 1.0);
        EXPECT_TRUE(t->has_icon());
        EXPECT_TRUE(near(draw_at(t, 34, 30), {255, 0, 0, 255}, 3));
        EXPECT_TRUE(near(draw_at(new toggle("", 4, false), 34, 30), grey16, 3));
        auto* half = new toggle("", 4, false);
        half->set_icon_texture(red, 0.5);
        EXPECT_FLOAT_EQ(half->icon_scale_, 0.5f);
        half->set_icon_texture(red, 7.0);
        EXPECT_FLOAT_EQ(half->icon_scale_, 1.0f);
        half->set_icon_texture(gl::texture_ui(false), 0.5);
        EXPECT_FALSE(half->has_icon());
        EXPECT_TRUE(near(draw_at(half, 34, 30), grey16, 3));
        // A list row's own bodies get the icon too.
        for (int style : {46, 57, 123}) {
            SCOPED_TRACE("row style " + std::to_string(style));
            auto* row = new list_item("", 1);
            row->set_style(style);
            row->set_icon_texture(red, 1.0);
            EXPECT_TRUE(near(draw_at(row, 34, 30), {255, 0, 0, 255}, 3));
        }
    }

    // The error, warning and lock marks: their skin picture at the right end.
    for (int style : {16, 18, 108, 171}) {
        SCOPED_TRACE("mark " + std::to_string(style));
        gl::texture* mark = kglui::draw::skin_picture(style, 1);
        ASSERT_NE(mark, nullptr);
        const int mx = 80 - 5 - mark->width() / 2;
        auto* t = new toggle("", 4, false);
        t->set_style(style);
        const test::rgba with_mark = draw_at(t, mx, 30);
        auto* plain = new toggle("", 4, false);
        plain->set_style(15);
        EXPECT_TRUE(near(draw_at(plain, mx, 30), grey16, 3));
        EXPECT_FALSE(near(with_mark, grey16, 6));
    }

    // Any other style draws its skin picture: the selected one when on.
    {
        auto* off = new toggle("", 4, false);
        off->set_style(101);
        auto* on = new toggle("", 4, true);
        on->set_style(101);
        const test::rgba free_edge = draw_at(off, 20, 20);
        const test::rgba selected_edge = draw_at(on, 20, 20);
        EXPECT_GT(int(selected_edge[0]), int(free_edge[0]) + 60);
    }

    // The side icon shows while on or hovered, in its zone at the right end.
    gl::texture* pin = kglui::draw::skin_picture(101, 1);
    ASSERT_NE(pin, nullptr);
    const int zw = std::min(60 - 8, pin->width());
    const int sx = 80 - 4 - zw / 2;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "side icon, on" : "side icon, off");
        auto* t = new toggle("", 4, on);
        t->set_icon(true, 101);
        const test::rgba with_icon = draw_at(t, sx, 30);
        auto* plain = new toggle("", 4, on);
        const test::rgba without = draw_at(plain, sx, 30);
        EXPECT_EQ(static_cast<bool>(near(with_icon, without, 6)), !on);
    }
}

TEST(label_sdl_clipboard, copy_and_paste_through_sdl)
{
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display for SDL's clipboard";
    kglui::kglui_interface::destroy_instance();
    system::set_modifier_keys(false, false, false);
    kglui::kglui_interface::instance().resize(400, 300);
    clipboard::instance().set_system_clipboard(make_sdl_clipboard());
    {
        kglui::label l("caf\xE9 au lait", 2);
        l.set_editable(true);
        l.set_editing(true);
        l.selection_anchor_ = 0;
        l.caret_pos_ = 4;
        system::set_modifier_keys(true, false, false);
        l.on_key('C', 1);
        system::set_modifier_keys(false, false, false);
        char* text = SDL_GetClipboardText();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "caf\xC3\xA9");
        SDL_free(text);

        ASSERT_EQ(SDL_SetClipboardText("x\ty\xC3\xA9\r\nz\x01"), 0);
        l.selection_anchor_ = 0;
        l.caret_pos_ = static_cast<int>(l.get_text().size());
        system::set_modifier_keys(true, false, false);
        l.on_key('V', 1);
        system::set_modifier_keys(false, false, false);
        EXPECT_EQ(l.get_text(), "xy\xE9 z");
        l.set_editable(false);
        l.set_editing(false);
    }
    clipboard::instance().set_system_clipboard(nullptr);
    kglui::kglui_interface::destroy_instance();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace kesa::test
