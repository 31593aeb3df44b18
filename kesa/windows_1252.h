// Conversion between UTF-8 (the text of the platform: paths, window-system
// text input, the clipboard) and Windows-1252 (the 8-bit text the font atlas
// draws and the toolkit's character input takes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesa {

/// The character substituted for text that Windows-1252 cannot hold.
inline constexpr char windows_1252_default_char = '?';

/// The Windows-1252 byte of Unicode code point `code_point`, or -1 when the
/// code page has none. The five bytes the code page leaves undefined map to
/// the control points of the same value, as the Windows conversion does.
int to_windows_1252(std::uint32_t code_point);

/// The Unicode code point of Windows-1252 byte `c`.
std::uint32_t from_windows_1252(unsigned char c);

/// UTF-8 text as Windows-1252. Each character the code page cannot hold, and
/// each malformed UTF-8 sequence, becomes `windows_1252_default_char`.
std::string utf8_to_windows_1252(std::string_view utf8);

/// Windows-1252 text as UTF-8.
std::string windows_1252_to_utf8(std::string_view text);

} // namespace kesa
