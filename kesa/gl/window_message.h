// Window messages: the form in which window-system events reach the GL
// windows' procedures, with the message, key, button and show codes that
// the procedures and the UI toolkit work with.
#pragma once

#include <cstdint>

namespace kesa::gl {

/// One message for a window (or, with window 0, for the thread's loop).
struct window_message {
    std::uint32_t window = 0;  ///< id of the native window it is for
    std::uint32_t message = 0; ///< one of the `wm_` codes
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
    /// Modifier keys down when the event happened (`key_` bits): what a
    /// procedure reads as the key state of its message.
    std::uint32_t key_state = 0;
};

/// Builds an lparam from two signed 16-bit coordinates, and reads them back.
constexpr std::int64_t make_lparam(int low, int high)
{
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(low) & 0xFFFFu) |
                                     ((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16));
}
constexpr int lparam_x(std::int64_t lparam) { return static_cast<std::int16_t>(lparam & 0xFFFF); }
constexpr int lparam_y(std::int64_t lparam) { return static_cast<std::int16_t>((lparam >> 16) & 0xFFFF); }
/// The signed wheel delta in the high word of a wheel message's wparam.
constexpr int wheel_delta(std::uint64_t wparam) { return static_cast<std::int16_t>((wparam >> 16) & 0xFFFF); }

// Message codes.
inline constexpr std::uint32_t wm_destroy = 0x0002;
inline constexpr std::uint32_t wm_setfocus = 0x0007;
inline constexpr std::uint32_t wm_killfocus = 0x0008;
inline constexpr std::uint32_t wm_close = 0x0010;
inline constexpr std::uint32_t wm_quit = 0x0012;
inline constexpr std::uint32_t wm_keydown = 0x0100;
inline constexpr std::uint32_t wm_keyup = 0x0101;
inline constexpr std::uint32_t wm_char = 0x0102;
inline constexpr std::uint32_t wm_syskeydown = 0x0104;
inline constexpr std::uint32_t wm_syskeyup = 0x0105;
inline constexpr std::uint32_t wm_mousemove = 0x0200;
inline constexpr std::uint32_t wm_lbuttondown = 0x0201;
inline constexpr std::uint32_t wm_lbuttonup = 0x0202;
inline constexpr std::uint32_t wm_lbuttondblclk = 0x0203;
inline constexpr std::uint32_t wm_rbuttondown = 0x0204;
inline constexpr std::uint32_t wm_rbuttonup = 0x0205;
inline constexpr std::uint32_t wm_rbuttondblclk = 0x0206;
inline constexpr std::uint32_t wm_mbuttondown = 0x0207;
inline constexpr std::uint32_t wm_mbuttonup = 0x0208;
inline constexpr std::uint32_t wm_mbuttondblclk = 0x0209;
inline constexpr std::uint32_t wm_mousewheel = 0x020A;
inline constexpr std::uint32_t wm_xbuttondown = 0x020B;
inline constexpr std::uint32_t wm_xbuttonup = 0x020C;
inline constexpr std::uint32_t wm_xbuttondblclk = 0x020D;
inline constexpr std::uint32_t wm_mousehover = 0x02A1;

// Button and modifier flags in the wparam of mouse messages.
inline constexpr std::uint64_t mk_lbutton = 0x0001;
inline constexpr std::uint64_t mk_rbutton = 0x0002;
inline constexpr std::uint64_t mk_shift = 0x0004;
inline constexpr std::uint64_t mk_control = 0x0008;
inline constexpr std::uint64_t mk_mbutton = 0x0010;
inline constexpr std::uint64_t mk_xbutton1 = 0x0020;
inline constexpr std::uint64_t mk_xbutton2 = 0x0040;
/// One notch of a mouse wheel.
inline constexpr int wheel_notch = 120;

// Key-state bits of `window_message::key_state`.
inline constexpr std::uint32_t key_control = 1;
inline constexpr std::uint32_t key_shift = 2;
inline constexpr std::uint32_t key_alt = 4;

// Show commands of `gl_window::show`.
inline constexpr int sw_hide = 0;
inline constexpr int sw_shownormal = 1;
inline constexpr int sw_showminimized = 2;
inline constexpr int sw_showmaximized = 3;
inline constexpr int sw_shownoactivate = 4;
inline constexpr int sw_show = 5;
inline constexpr int sw_minimize = 6;
inline constexpr int sw_showminnoactive = 7;
inline constexpr int sw_showna = 8;
inline constexpr int sw_restore = 9;

// Window styles given to the `gl_window` constructor.
inline constexpr std::uint32_t ws_popup = 0x80000000u;
inline constexpr std::uint32_t ws_clipsiblings = 0x04000000u;
inline constexpr std::uint32_t ws_clipchildren = 0x02000000u;
inline constexpr std::uint32_t ws_caption = 0x00C00000u;
inline constexpr std::uint32_t ws_thickframe = 0x00040000u;
inline constexpr std::uint32_t ws_overlappedwindow = 0x00CF0000u;

// Flags of `gl_window::set_position`.
inline constexpr std::uint32_t swp_nosize = 0x0001;
inline constexpr std::uint32_t swp_nomove = 0x0002;
inline constexpr std::uint32_t swp_nozorder = 0x0004;
inline constexpr std::uint32_t swp_noactivate = 0x0010;
inline constexpr std::uint32_t swp_showwindow = 0x0040;
inline constexpr std::uint32_t swp_hidewindow = 0x0080;

/// Virtual-key codes of key messages.
namespace vk {
inline constexpr std::uint32_t back = 0x08;
inline constexpr std::uint32_t tab = 0x09;
inline constexpr std::uint32_t clear = 0x0C;
inline constexpr std::uint32_t return_key = 0x0D;
inline constexpr std::uint32_t shift = 0x10;
inline constexpr std::uint32_t control = 0x11;
inline constexpr std::uint32_t menu = 0x12; ///< Alt
inline constexpr std::uint32_t pause = 0x13;
inline constexpr std::uint32_t capital = 0x14;
inline constexpr std::uint32_t escape = 0x1B;
inline constexpr std::uint32_t space = 0x20;
inline constexpr std::uint32_t prior = 0x21; ///< Page Up
inline constexpr std::uint32_t next = 0x22;  ///< Page Down
inline constexpr std::uint32_t end = 0x23;
inline constexpr std::uint32_t home = 0x24;
inline constexpr std::uint32_t left = 0x25;
inline constexpr std::uint32_t up = 0x26;
inline constexpr std::uint32_t right = 0x27;
inline constexpr std::uint32_t down = 0x28;
inline constexpr std::uint32_t snapshot = 0x2C;
inline constexpr std::uint32_t insert = 0x2D;
inline constexpr std::uint32_t delete_key = 0x2E;
inline constexpr std::uint32_t help = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
inline constexpr std::uint32_t lwin = 0x5B;
inline constexpr std::uint32_t rwin = 0x5C;
inline constexpr std::uint32_t apps = 0x5D;
inline constexpr std::uint32_t numpad0 = 0x60; ///< to numpad9 = 0x69
inline constexpr std::uint32_t multiply = 0x6A;
inline constexpr std::uint32_t add = 0x6B;
inline constexpr std::uint32_t separator = 0x6C;
inline constexpr std::uint32_t subtract = 0x6D;
inline constexpr std::uint32_t decimal = 0x6E;
inline constexpr std::uint32_t divide = 0x6F;
inline constexpr std::uint32_t f1 = 0x70; ///< to f24 = 0x87
inline constexpr std::uint32_t f10 = 0x79;
inline constexpr std::uint32_t f11 = 0x7A;
inline constexpr std::uint32_t numlock = 0x90;
inline constexpr std::uint32_t scroll = 0x91;
inline constexpr std::uint32_t oem_1 = 0xBA; ///< ;:
inline constexpr std::uint32_t oem_plus = 0xBB;
inline constexpr std::uint32_t oem_comma = 0xBC;
inline constexpr std::uint32_t oem_minus = 0xBD;
inline constexpr std::uint32_t oem_period = 0xBE;
inline constexpr std::uint32_t oem_2 = 0xBF; ///< /?
inline constexpr std::uint32_t oem_3 = 0xC0; ///< `~
inline constexpr std::uint32_t oem_4 = 0xDB; ///< [{
inline constexpr std::uint32_t oem_5 = 0xDC; ///< \|
inline constexpr std::uint32_t oem_6 = 0xDD; ///< ]}
inline constexpr std::uint32_t oem_7 = 0xDE; ///< '"
inline constexpr std::uint32_t oem_102 = 0xE2;
} // namespace vk

} // namespace kesa::gl
