// The desktop on behalf of a full-screen show server: taskbar and desktop
// composition (no counterpart here: they succeed and change nothing), the
// desktop colour, the mouse cursor (position, visibility, shape), simulated
// clicks and key presses, the modifier keys, opening a URL with the
// desktop's handler, and the open-files dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kesa::gl::platform {
class native_window;
}

namespace kesa::system {

/// The event record of simulated clicks: the button flags last sent.
struct input_record {
    std::uint32_t type = 0;        ///< 0: a mouse event
    std::uint32_t mouse_flags = 0; ///< `mouse_left_down`...
};

inline constexpr std::uint32_t mouse_left_down = 0x0002;
inline constexpr std::uint32_t mouse_left_up = 0x0004;
inline constexpr std::uint32_t mouse_right_down = 0x0008;
inline constexpr std::uint32_t mouse_right_up = 0x0010;
inline constexpr std::uint32_t mouse_middle_down = 0x0020;
inline constexpr std::uint32_t mouse_middle_up = 0x0040;

/// The process-wide mouse record (created on first use, by the UI thread).
struct mouse {
    input_record input;
};

/// Standard cursor ids (other ids name the program's own cursors).
inline constexpr std::uint32_t cursor_arrow = 32512;
inline constexpr std::uint32_t cursor_ibeam = 32513;
inline constexpr std::uint32_t cursor_wait = 32514;
inline constexpr std::uint32_t cursor_cross = 32515;
inline constexpr std::uint32_t cursor_up_arrow = 32516;
inline constexpr std::uint32_t cursor_size_nwse = 32642;
inline constexpr std::uint32_t cursor_size_nesw = 32643;
inline constexpr std::uint32_t cursor_size_we = 32644;
inline constexpr std::uint32_t cursor_size_ns = 32645;
inline constexpr std::uint32_t cursor_size_all = 32646;
inline constexpr std::uint32_t cursor_no = 32648;
inline constexpr std::uint32_t cursor_hand = 32649;
inline constexpr std::uint32_t cursor_app_starting = 32650;
inline constexpr std::uint32_t cursor_help = 32651;

/// Control, alt and shift, in this order.
struct modifier_keys {
    bool control = false;
    bool alt = false;
    bool shift = false;
};

void hide_taskbar();
void show_taskbar();
/// Whether desktop composition is on: never, here.
bool is_aero_enabled();
/// The status of the composition call: 0, nothing to switch here.
int set_aero_enabled(bool on);
/// Sets the desktop background colour; accepted and left as it is here.
bool set_desktop_color(int red, int green, int blue);

mouse& get_mouse();
/// Screen coordinates of the pointer.
void get_cursor_position(mouse& m, std::int32_t& x, std::int32_t& y);
bool set_cursor_position(mouse& m, std::int32_t x, std::int32_t y);
/// Moves the pointer to client coordinates of `window`.
void set_cursor_position_in_window(mouse& m, std::int32_t x, std::int32_t y, gl::platform::native_window* window);
/// Hides the pointer (once, however often called) and shows it again.
void hide_cursor(mouse& m);
void show_cursor(mouse& m);
/// Makes cursor `id` the current one; returns the previous cursor's id.
std::uint32_t set_cursor(mouse& m, std::uint32_t id);
/// True for the ids of the standard system cursors.
bool is_system_cursor(std::uint32_t id);

/// Presses and releases `button` (0 left, 1 middle, 2 right) where the
/// pointer stands; another number sends the record's flags as they are.
void click_mouse(input_record& record, int button);
/// Sends one key event of virtual key `virtual_key` (action 3 releases, any
/// other presses) to the focused window; returns the events accepted.
std::uint32_t send_key(std::uint16_t virtual_key, std::int32_t action);
/// Sets the program's view of the modifier keys.
bool set_modifier_keys(bool control, bool shift, bool alt);
modifier_keys get_modifier_keys();

/// Opens `url` with the desktop's handler, passed as one argument (never
/// through a command interpreter); false (with an error logged for an
/// empty URL) when it cannot be started.
bool open_url(const std::string& url);

/// What a files dialog is asked for.
struct files_dialog_request {
    std::vector<std::pair<std::string, std::string>> filters; ///< (description, patterns)
    std::string initial_folder;
    std::string title;
    /// A save dialog: one path, which need not exist yet.
    bool save = false;
};
/// Shows a files dialog: fills the folder and the names chosen in it;
/// false when cancelled.
using files_dialog_handler =
    std::function<bool(const files_dialog_request&, std::string& folder, std::vector<std::string>& names)>;
/// The dialog `open_files_dialog` shows (the UI toolkit's file dialog sets
/// it); with none, the dialog counts as cancelled.
void set_files_dialog_handler(files_dialog_handler handler);

/// Lets the user pick existing files. `filter` is a list of pairs of
/// zero-terminated texts ending with an empty text. Returns the full paths,
/// in the dialog's order (names of three characters or fewer are skipped);
/// empty when cancelled. The working directory is kept.
std::vector<std::string> open_files_dialog(const std::string& filter, const std::string& initial_folder,
                                           gl::platform::native_window* owner, const std::string& title);

/// One existing file, picked through the same dialog; `filters` are pairs of
/// a description and patterns separated by ';', the first preselected; no
/// start folder when `initial_folder` is empty. Empty when cancelled. The
/// working directory is kept.
std::string open_file_dialog(const std::vector<std::pair<std::string, std::string>>& filters,
                             const std::string& initial_folder, gl::platform::native_window* owner);
/// The path to save to, which need not exist; otherwise as open_file_dialog.
std::string save_file_dialog(const std::vector<std::pair<std::string, std::string>>& filters,
                             const std::string& initial_folder, gl::platform::native_window* owner);

} // namespace kesa::system
