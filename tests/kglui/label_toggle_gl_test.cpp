// Editable labels and toggles drawn on llvmpipe and read back (the caret,
// the selection highlight, the flat toggle looks on and off), and a label's
// copy and paste through SDL's own clipboard.
#include <SDL.h>

#include <cstdlib>

#include "kesa/clipboard.h"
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
