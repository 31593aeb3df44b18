#include "kesa/gl/platform/sdl_input.h"

#include <SDL2/SDL.h>

#include <string>

#include "kesa/windows_1252.h"

namespace kesa::gl::platform {

namespace {

struct key_pair {
    SDL_Keycode key;
    std::uint32_t vk;
};

// Keys whose virtual key follows their meaning. Letters and digits are
// computed; the rest is listed.
constexpr key_pair named_keys[] = {
    {SDLK_BACKSPACE, vk::back},
    {SDLK_TAB, vk::tab},
    {SDLK_CLEAR, vk::clear},
    {SDLK_RETURN, vk::return_key},
    {SDLK_KP_ENTER, vk::return_key},
    {SDLK_LSHIFT, vk::shift},
    {SDLK_RSHIFT, vk::shift},
    {SDLK_LCTRL, vk::control},
    {SDLK_RCTRL, vk::control},
    {SDLK_LALT, vk::menu},
    {SDLK_RALT, vk::menu},
    {SDLK_PAUSE, vk::pause},
    {SDLK_CAPSLOCK, vk::capital},
    {SDLK_ESCAPE, vk::escape},
    {SDLK_SPACE, vk::space},
    {SDLK_PAGEUP, vk::prior},
    {SDLK_PAGEDOWN, vk::next},
    {SDLK_END, vk::end},
    {SDLK_HOME, vk::home},
    {SDLK_LEFT, vk::left},
    {SDLK_UP, vk::up},
    {SDLK_RIGHT, vk::right},
    {SDLK_DOWN, vk::down},
    {SDLK_PRINTSCREEN, vk::snapshot},
    {SDLK_INSERT, vk::insert},
    {SDLK_DELETE, vk::delete_key},
    {SDLK_HELP, vk::help},
    {SDLK_LGUI, vk::lwin},
    {SDLK_RGUI, vk::rwin},
    {SDLK_APPLICATION, vk::apps},
    {SDLK_KP_MULTIPLY, vk::multiply},
    {SDLK_KP_PLUS, vk::add},
    {SDLK_KP_COMMA, vk::separator},
    {SDLK_KP_MINUS, vk::subtract},
    {SDLK_KP_PERIOD, vk::decimal},
    {SDLK_KP_DIVIDE, vk::divide},
    {SDLK_NUMLOCKCLEAR, vk::numlock},
    {SDLK_SCROLLLOCK, vk::scroll},
    {SDLK_SEMICOLON, vk::oem_1},
    {SDLK_EQUALS, vk::oem_plus},
    {SDLK_COMMA, vk::oem_comma},
    {SDLK_MINUS, vk::oem_minus},
    {SDLK_PERIOD, vk::oem_period},
    {SDLK_SLASH, vk::oem_2},
    {SDLK_BACKQUOTE, vk::oem_3},
    {SDLK_LEFTBRACKET, vk::oem_4},
    {SDLK_BACKSLASH, vk::oem_5},
    {SDLK_RIGHTBRACKET, vk::oem_6},
    {SDLK_QUOTE, vk::oem_7},
};

struct scan_pair {
    SDL_Scancode scan;
    std::uint32_t vk;
};

// Keys a layout gives characters that have no virtual key of their own:
// the virtual key of the key at that position on a US keyboard.
constexpr scan_pair positional_keys[] = {
    {SDL_SCANCODE_SEMICOLON, vk::oem_1},    {SDL_SCANCODE_EQUALS, vk::oem_plus},
    {SDL_SCANCODE_COMMA, vk::oem_comma},    {SDL_SCANCODE_MINUS, vk::oem_minus},
    {SDL_SCANCODE_PERIOD, vk::oem_period},  {SDL_SCANCODE_SLASH, vk::oem_2},
    {SDL_SCANCODE_GRAVE, vk::oem_3},        {SDL_SCANCODE_LEFTBRACKET, vk::oem_4},
    {SDL_SCANCODE_BACKSLASH, vk::oem_5},    {SDL_SCANCODE_RIGHTBRACKET, vk::oem_6},
    {SDL_SCANCODE_APOSTROPHE, vk::oem_7},   {SDL_SCANCODE_NONUSBACKSLASH, vk::oem_102},
};

std::uint64_t mouse_flags(std::uint32_t buttons, std::uint32_t key_state)
{
    std::uint64_t flags = 0;
    if (buttons & SDL_BUTTON_LMASK)
        flags |= mk_lbutton;
    if (buttons & SDL_BUTTON_RMASK)
        flags |= mk_rbutton;
    if (buttons & SDL_BUTTON_MMASK)
        flags |= mk_mbutton;
    if (buttons & SDL_BUTTON_X1MASK)
        flags |= mk_xbutton1;
    if (buttons & SDL_BUTTON_X2MASK)
        flags |= mk_xbutton2;
    if (key_state & key_shift)
        flags |= mk_shift;
    if (key_state & key_control)
        flags |= mk_control;
    return flags;
}

// Message codes of one button: down, up, double click.
struct button_messages {
    std::uint32_t down, up, double_click;
};

bool messages_of_button(std::uint8_t button, button_messages& out)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        out = {wm_lbuttondown, wm_lbuttonup, wm_lbuttondblclk};
        return true;
    case SDL_BUTTON_RIGHT:
        out = {wm_rbuttondown, wm_rbuttonup, wm_rbuttondblclk};
        return true;
    case SDL_BUTTON_MIDDLE:
        out = {wm_mbuttondown, wm_mbuttonup, wm_mbuttondblclk};
        return true;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        out = {wm_xbuttondown, wm_xbuttonup, wm_xbuttondblclk};
        return true;
    default:
        return false;
    }
}

// The character a key press types besides printable text: the control
// characters of Backspace, Tab, Enter, Escape and Ctrl with a letter.
int control_character(std::uint32_t virtual_key, std::uint32_t key_state)
{
    const bool ctrl = (key_state & key_control) != 0;
    switch (virtual_key) {
    case vk::back:
        return ctrl ? 127 : 8;
    case vk::tab:
        return ctrl ? -1 : 9;
    case vk::return_key:
        return ctrl ? 10 : 13;
    case vk::escape:
        return 27;
    default:
        break;
    }
    if (ctrl && virtual_key >= 'A' && virtual_key <= 'Z')
        return static_cast<int>(virtual_key - 'A' + 1);
    return -1;
}

void translate_key(const SDL_KeyboardEvent& key, const translation_context& context, std::vector<window_message>& out)
{
    const std::uint32_t virtual_key = virtual_key_of(key.keysym.sym, key.keysym.scancode);
    if (virtual_key == 0)
        return;
    const std::uint32_t key_state = key_state_of(key.keysym.mod);
    const bool alt = (key_state & key_alt) != 0;
    const bool ctrl = (key_state & key_control) != 0;
    const bool down = key.type == SDL_KEYDOWN;
    // Alt without Ctrl (and F10) makes system keys, as the menu keys do.
    const bool system_key = (alt && !ctrl) || virtual_key == vk::f10;

    window_message m;
    m.window = context.window;
    m.wparam = virtual_key;
    m.key_state = key_state;
    std::int64_t lparam = 1; // repeat count
    if (alt)
        lparam |= std::int64_t{1} << 29;
    if (!down || key.repeat)
        lparam |= std::int64_t{1} << 30; // previous key state
    if (!down)
        lparam |= std::int64_t{1} << 31; // transition
    m.lparam = lparam;
    if (down)
        m.message = system_key ? wm_syskeydown : wm_keydown;
    else
        m.message = system_key ? wm_syskeyup : wm_keyup;
    out.push_back(m);

    if (!down || alt)
        return;
    const int c = control_character(virtual_key, key_state);
    if (c < 0)
        return;
    window_message ch = m;
    ch.message = wm_char;
    ch.wparam = static_cast<std::uint64_t>(c);
    out.push_back(ch);
}

void translate_text(const SDL_TextInputEvent& text, const translation_context& context,
                    std::vector<window_message>& out)
{
    for (char c : utf8_to_windows_1252(text.text)) {
        window_message m;
        m.window = context.window;
        m.message = wm_char;
        m.wparam = static_cast<unsigned char>(c);
        m.lparam = 1;
        m.key_state = context.key_state;
        out.push_back(m);
    }
}

void translate_button(const SDL_MouseButtonEvent& button, const translation_context& context,
                      std::vector<window_message>& out)
{
    button_messages codes;
    if (!messages_of_button(button.button, codes))
        return;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    std::uint32_t buttons = context.buttons;
    if (down)
        buttons |= SDL_BUTTON(button.button);
    else
        buttons &= ~SDL_BUTTON(button.button);

    window_message m;
    m.window = context.window;
    // Every second click of a series is a double click; the third starts a
    // new pair, as the window classes with double clicks count them.
    if (down)
        m.message = (button.clicks >= 2 && button.clicks % 2 == 0) ? codes.double_click : codes.down;
    else
        m.message = codes.up;
    m.wparam = mouse_flags(buttons, context.key_state);
    if (button.button == SDL_BUTTON_X1)
        m.wparam |= std::uint64_t{1} << 16;
    else if (button.button == SDL_BUTTON_X2)
        m.wparam |= std::uint64_t{2} << 16;
    m.lparam = make_lparam(button.x, button.y);
    m.key_state = context.key_state;
    out.push_back(m);
}

void translate_wheel(const SDL_MouseWheelEvent& wheel, const translation_context& context,
                     std::vector<window_message>& out)
{
    int notches = wheel.y;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    if (notches == 0)
        return; // a horizontal scroll
    window_message m;
    m.window = context.window;
    m.message = wm_mousewheel;
    const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(notches * wheel_notch));
    m.wparam = (std::uint64_t{delta} << 16) | mouse_flags(context.buttons, context.key_state);
    // Wheel messages carry screen coordinates.
    m.lparam = make_lparam(context.screen_x + wheel.mouseX, context.screen_y + wheel.mouseY);
    m.key_state = context.key_state;
    out.push_back(m);
}

void translate_window_event(const SDL_WindowEvent& event, const translation_context& context,
                            std::vector<window_message>& out)
{
    window_message m;
    m.window = context.window;
    m.key_state = context.key_state;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m.message = wm_setfocus;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m.message = wm_killfocus;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        m.message = wm_close;
        break;
    default:
        return;
    }
    out.push_back(m);
}

} // namespace

std::uint32_t key_state_of(std::uint32_t sdl_modifiers)
{
    std::uint32_t state = 0;
    if (sdl_modifiers & KMOD_CTRL)
        state |= key_control;
    if (sdl_modifiers & KMOD_SHIFT)
        state |= key_shift;
    if (sdl_modifiers & KMOD_ALT)
        state |= key_alt;
    return state;
}

std::uint32_t virtual_key_of(std::int32_t sdl_keycode, std::int32_t sdl_scancode)
{
    if (sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z)
        return static_cast<std::uint32_t>('A' + (sdl_keycode - SDLK_a));
    if (sdl_keycode >= SDLK_0 && sdl_keycode <= SDLK_9)
        return static_cast<std::uint32_t>('0' + (sdl_keycode - SDLK_0));
    if (sdl_keycode >= SDLK_KP_1 && sdl_keycode <= SDLK_KP_9)
        return vk::numpad0 + 1 + static_cast<std::uint32_t>(sdl_keycode - SDLK_KP_1);
    if (sdl_keycode == SDLK_KP_0)
        return vk::numpad0;
    if (sdl_keycode >= SDLK_F1 && sdl_keycode <= SDLK_F12)
        return vk::f1 + static_cast<std::uint32_t>(sdl_keycode - SDLK_F1);
    if (sdl_keycode >= SDLK_F13 && sdl_keycode <= SDLK_F24)
        return vk::f1 + 12 + static_cast<std::uint32_t>(sdl_keycode - SDLK_F13);
    for (const auto& k : named_keys)
        if (k.key == sdl_keycode)
            return k.vk;
    // A layout's own characters (accented letters, other scripts): the key
    // at the same place on a US keyboard.
    if (sdl_scancode >= SDL_SCANCODE_A && sdl_scancode <= SDL_SCANCODE_Z)
        return static_cast<std::uint32_t>('A' + (sdl_scancode - SDL_SCANCODE_A));
    if (sdl_scancode >= SDL_SCANCODE_1 && sdl_scancode <= SDL_SCANCODE_9)
        return static_cast<std::uint32_t>('1' + (sdl_scancode - SDL_SCANCODE_1));
    if (sdl_scancode == SDL_SCANCODE_0)
        return '0';
    for (const auto& k : positional_keys)
        if (k.scan == sdl_scancode)
            return k.vk;
    return 0;
}

std::int32_t sdl_keycode_of(std::uint32_t virtual_key)
{
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        return SDLK_a + static_cast<std::int32_t>(virtual_key - 'A');
    if (virtual_key >= '0' && virtual_key <= '9')
        return SDLK_0 + static_cast<std::int32_t>(virtual_key - '0');
    if (virtual_key == vk::numpad0)
        return SDLK_KP_0;
    if (virtual_key > vk::numpad0 && virtual_key <= vk::numpad0 + 9)
        return SDLK_KP_1 + static_cast<std::int32_t>(virtual_key - vk::numpad0 - 1);
    if (virtual_key >= vk::f1 && virtual_key < vk::f1 + 12)
        return SDLK_F1 + static_cast<std::int32_t>(virtual_key - vk::f1);
    if (virtual_key >= vk::f1 + 12 && virtual_key < vk::f1 + 24)
        return SDLK_F13 + static_cast<std::int32_t>(virtual_key - vk::f1 - 12);
    for (const auto& k : named_keys)
        if (k.vk == virtual_key)
            return k.key;
    return 0;
}

void translate_sdl_event(const SDL_Event& event, const translation_context& context, std::vector<window_message>& out)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(event.key, context, out);
        break;
    case SDL_TEXTINPUT:
        translate_text(event.text, context, out);
        break;
    case SDL_MOUSEMOTION: {
        window_message m;
        m.window = context.window;
        m.message = wm_mousemove;
        m.wparam = mouse_flags(event.motion.state, context.key_state);
        m.lparam = make_lparam(event.motion.x, event.motion.y);
        m.key_state = context.key_state;
        out.push_back(m);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate_button(event.button, context, out);
        break;
    case SDL_MOUSEWHEEL:
        translate_wheel(event.wheel, context, out);
        break;
    case SDL_WINDOWEVENT:
        translate_window_event(event.window, context, out);
        break;
    case SDL_QUIT: {
        window_message m;
        m.message = wm_quit;
        out.push_back(m);
        break;
    }
    default:
        break;
    }
}

} // namespace kesa::gl::platform
