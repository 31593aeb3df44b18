// The toolkit's constant texts and colours: the display names of the global
// shortcut keys, the file browser's place names, and the alternating row
// greys of lists and tables.
#pragma once

#include <array>
#include <utility>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::kglui {

/// Key names shown for global shortcuts, each with its category "Global"
/// (display texts only: shortcuts match by key code).
inline constexpr std::array<std::pair<const char*, const char*>, 18> shortcut_key_constants{{
    {"Delete", "Global"}, {"Down", "Global"}, {"F1", "Global"},   {"F2", "Global"},    {"F3", "Global"},
    {"F4", "Global"},     {"F5", "Global"},   {"F6", "Global"},   {"F7", "Global"},    {"F8", "Global"},
    {"F9", "Global"},     {"F10", "Global"},  {"F11", "Global"},  {"F12", "Global"},   {"Left", "Global"},
    {"Right", "Global"},  {"Space", "Global"}, {"Up", "Global"},
}};

/// Names the file browser shows.
namespace file_browser_text {
inline constexpr const char* computer = "Computer";
inline constexpr const char* bookmarks = "Bookmarks";
inline constexpr const char* current_project_folder = "Current Project Folder";
inline constexpr const char* desktop = "Desktop";
inline constexpr const char* downloads = "Downloads";
inline constexpr const char* local_disk = "Local Disk";
inline constexpr const char* network = "Network";
inline constexpr const char* file_browser = "File browser";
inline constexpr const char* folder_tree = "Folder tree";
} // namespace file_browser_text

/// The row greys of lists and tables.
inline constexpr rgba ui_grey_dark{0.1176, 0.1176, 0.1176, 1.0};
inline constexpr rgba ui_grey_light{0.1764, 0.1764, 0.1764, 1.0};

/// Even rows dark, odd rows light; a selected row takes the accent colour.
inline const rgba& row_color(int index, bool selected, const rgba& accent)
{
    if (selected)
        return accent;
    return index % 2 == 0 ? ui_grey_dark : ui_grey_light;
}

} // namespace kesa::kglui
