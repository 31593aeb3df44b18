// The system's installed fonts (fontconfig): where the font manager looks for
// a font that is not in the program's fonts folder.
#pragma once

#include <string>

namespace kesa::font {

/// Path of an installed font whose file name is exactly `file_name`; empty
/// when there is none.
std::string find_system_font_file(const std::string& file_name);

/// Path of the fallback font, DejaVu Sans, or DejaVu Sans Bold for a bold
/// face (not checked).
std::string fallback_font_path(bool bold = false);

} // namespace kesa::font
