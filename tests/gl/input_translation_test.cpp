// The SDL event translation table, fed with events built in memory: no
// display and no SDL initialisation are needed.
#include "kesa/gl/platform/sdl_input.h"

#include <SDL2/SDL_events.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace kesa::gl;
using platform::translation_context;

namespace {

std::vector<window_message> translate(const SDL_Event& e, translation_context c = {})
{
    if (c.window == 0)
        c.window = 7;
    std::vector<window_message> out;
    platform::translate_sdl_event(e, c, out);
    return out;
}

SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = 0, SDL_Scancode scan = SDL_SCANCODE_UNKNOWN, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event button(Uint32 type, Uint8 which, Uint8 clicks, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = which;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

TEST(input_translation, keys_become_virtual_keys_with_the_characters_they_type)
{
    struct row {
        const char* what;
        SDL_Event event;
        std::uint32_t message;
        std::uint64_t virtual_key;
        int character; // -1: no character message follows
    };
    const row rows[] = {
        {"letter", key(SDL_KEYDOWN, SDLK_q), wm_keydown, 'Q', -1},
        {"digit", key(SDL_KEYDOWN, SDLK_7), wm_keydown, '7', -1},
        {"right shift", key(SDL_KEYDOWN, SDLK_RSHIFT, KMOD_RSHIFT), wm_keydown, vk::shift, -1},
        {"F11", key(SDL_KEYDOWN, SDLK_F11), wm_keydown, vk::f11, -1},
        {"F13", key(SDL_KEYDOWN, SDLK_F13), wm_keydown, vk::f1 + 12, -1},
        {"keypad 5", key(SDL_KEYDOWN, SDLK_KP_5), wm_keydown, vk::numpad0 + 5, -1},
        {"page down", key(SDL_KEYDOWN, SDLK_PAGEDOWN), wm_keydown, vk::next, -1},
        {"semicolon", key(SDL_KEYDOWN, SDLK_SEMICOLON), wm_keydown, vk::oem_1, -1},
        {"enter types CR", key(SDL_KEYDOWN, SDLK_RETURN), wm_keydown, vk::return_key, 13},
        {"keypad enter types CR", key(SDL_KEYDOWN, SDLK_KP_ENTER), wm_keydown, vk::return_key, 13},
        {"backspace types BS", key(SDL_KEYDOWN, SDLK_BACKSPACE), wm_keydown, vk::back, 8},
        {"tab", key(SDL_KEYDOWN, SDLK_TAB), wm_keydown, vk::tab, 9},
        {"escape", key(SDL_KEYDOWN, SDLK_ESCAPE), wm_keydown, vk::escape, 27},
        {"ctrl+C types 3", key(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL), wm_keydown, 'C', 3},
        {"ctrl+backspace types DEL", key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_RCTRL), wm_keydown, vk::back, 127},
        {"alt+F is a system key", key(SDL_KEYDOWN, SDLK_f, KMOD_LALT), wm_syskeydown, 'F', -1},
        {"ctrl+alt is not", key(SDL_KEYDOWN, SDLK_f, KMOD_LALT | KMOD_LCTRL), wm_keydown, 'F', -1},
        {"F10 is a system key", key(SDL_KEYDOWN, SDLK_F10), wm_syskeydown, vk::f10, -1},
        {"release", key(SDL_KEYUP, SDLK_RETURN), wm_keyup, vk::return_key, -1},
        {"alt release", key(SDL_KEYUP, SDLK_x, KMOD_RALT), wm_syskeyup, 'X', -1},
        // A layout's own letter (Cyrillic) is the key at that place on a US keyboard.
        {"other script", key(SDL_KEYDOWN, 0x0444, 0, SDL_SCANCODE_A), wm_keydown, 'A', -1},
        {"accented key", key(SDL_KEYDOWN, 0x00E9, 0, SDL_SCANCODE_2), wm_keydown, '2', -1},
    };
    for (const auto& r : rows) {
        const auto out = translate(r.event);
        ASSERT_EQ(out.size(), r.character < 0 ? 1u : 2u) << r.what;
        EXPECT_EQ(out[0].message, r.message) << r.what;
        EXPECT_EQ(out[0].wparam, r.virtual_key) << r.what;
        EXPECT_EQ(out[0].window, 7u) << r.what;
        if (r.character >= 0) {
            EXPECT_EQ(out[1].message, wm_char) << r.what;
            EXPECT_EQ(out[1].wparam, static_cast<std::uint64_t>(r.character)) << r.what;
        }
    }
    EXPECT_TRUE(translate(key(SDL_KEYDOWN, SDLK_UNKNOWN)).empty());
}

TEST(input_translation, key_state_and_transition_bits)
{
    const auto chord = translate(key(SDL_KEYDOWN, SDLK_F11, KMOD_LCTRL | KMOD_RSHIFT | KMOD_LALT));
    ASSERT_EQ(chord.size(), 1u);
    EXPECT_EQ(chord[0].key_state, key_control | key_shift | key_alt);
    EXPECT_EQ(chord[0].message, wm_keydown); // Ctrl cancels the system key

    const auto first = translate(key(SDL_KEYDOWN, SDLK_a));
    const auto repeat = translate(key(SDL_KEYDOWN, SDLK_a, 0, SDL_SCANCODE_UNKNOWN, 1));
    const auto up = translate(key(SDL_KEYUP, SDLK_a));
    EXPECT_EQ(first[0].lparam, 1);
    EXPECT_EQ(repeat[0].lparam, 1 | (std::int64_t{1} << 30));
    EXPECT_EQ(up[0].lparam, 1 | (std::int64_t{1} << 30) | (std::int64_t{1} << 31));
}

TEST(input_translation, text_input_becomes_windows_1252_characters)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"); // a, e acute, euro, CJK
    const auto out = translate(e);
    ASSERT_EQ(out.size(), 4u);
    const std::uint64_t expected[] = {'a', 0xE9, 0x80, '?'};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].message, wm_char);
        EXPECT_EQ(out[i].wparam, expected[i]);
    }
}

TEST(input_translation, mouse_buttons_double_clicks_and_motion)
{
    struct row {
        const char* what;
        SDL_Event event;
        std::uint32_t message;
    };
    const row rows[] = {
        {"left down", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 3, 4), wm_lbuttondown},
        {"left second click", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 3, 4), wm_lbuttondblclk},
        {"left third click starts again", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 3, 4), wm_lbuttondown},
        {"left up", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 3, 4), wm_lbuttonup},
        {"right second click", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 3, 4), wm_rbuttondblclk},
        {"right up", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 3, 4), wm_rbuttonup},
        {"middle down", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 3, 4), wm_mbuttondown},
        {"side button", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 3, 4), wm_xbuttondown},
    };
    for (const auto& r : rows) {
        const auto out = translate(r.event);
        ASSERT_EQ(out.size(), 1u) << r.what;
        EXPECT_EQ(out[0].message, r.message) << r.what;
        EXPECT_EQ(lparam_x(out[0].lparam), 3) << r.what;
        EXPECT_EQ(lparam_y(out[0].lparam), 4) << r.what;
    }

    // The button state: the pressed button is held in its own down message,
    // released in its up message; Shift shows as a flag.
    translation_context shift;
    shift.key_state = key_shift;
    shift.buttons = SDL_BUTTON_RMASK;
    EXPECT_EQ(translate(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 0, 0), shift)[0].wparam,
              mk_lbutton | mk_rbutton | mk_shift);
    translation_context held;
    held.buttons = SDL_BUTTON_LMASK;
    EXPECT_EQ(translate(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 0, 0), held)[0].wparam, 0u);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = -5; // outside the window while captured
    motion.motion.y = 600;
    motion.motion.state = SDL_BUTTON_MMASK;
    const auto moved = translate(motion);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].message, wm_mousemove);
    EXPECT_EQ(moved[0].wparam, mk_mbutton);
    EXPECT_EQ(lparam_x(moved[0].lparam), -5);
    EXPECT_EQ(lparam_y(moved[0].lparam), 600);
}

TEST(input_translation, wheel_carries_screen_coordinates_and_notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    e.wheel.mouseX = 30;
    e.wheel.mouseY = 40;
    translation_context c;
    c.screen_x = 100;
    c.screen_y = 50;
    auto out = translate(e, c);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, wm_mousewheel);
    EXPECT_EQ(wheel_delta(out[0].wparam), 240);
    EXPECT_EQ(lparam_x(out[0].lparam), 130);
    EXPECT_EQ(lparam_y(out[0].lparam), 90);

    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED; // natural scrolling reports the other sign
    EXPECT_EQ(wheel_delta(translate(e, c)[0].wparam), -240);

    e.wheel.y = 0; // a horizontal scroll
    e.wheel.x = 1;
    EXPECT_TRUE(translate(e, c).empty());
}

TEST(input_translation, window_events_and_quit)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    const std::pair<Uint8, std::uint32_t> rows[] = {
        {SDL_WINDOWEVENT_FOCUS_GAINED, wm_setfocus},
        {SDL_WINDOWEVENT_FOCUS_LOST, wm_killfocus},
        {SDL_WINDOWEVENT_CLOSE, wm_close},
    };
    for (auto [event, message] : rows) {
        e.window.event = event;
        const auto out = translate(e);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].message, message);
    }
    e.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_TRUE(translate(e).empty());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    const auto out = translate(quit);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, wm_quit);
    EXPECT_EQ(out[0].window, 0u);
}

TEST(input_translation, virtual_keys_map_back_to_sdl_keys)
{
    for (std::uint32_t vk_code : {std::uint32_t{'A'}, std::uint32_t{'Z'}, std::uint32_t{'0'}, vk::f1, vk::f11,
                                  vk::f1 + 23, vk::numpad0, vk::numpad0 + 9, vk::return_key, vk::oem_7, vk::delete_key})
        EXPECT_EQ(platform::virtual_key_of(platform::sdl_keycode_of(vk_code), SDL_SCANCODE_UNKNOWN), vk_code)
            << vk_code;
    EXPECT_EQ(platform::sdl_keycode_of(0xFF), 0);
}

} // namespace
