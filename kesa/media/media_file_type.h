// File type codes of media by extension (".vci" 1, ".mov" 3, ... ".cube"
// 41), the one table that the player, the library and the views share.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::media {

/// The code of an extension with its dot (compared in lower case); -1 for
/// any extension not in the table. No extension gives 2.
std::int32_t media_file_type_from_extension(const std::string& extension);

/// The extension of a code (the first in the table for codes with two);
/// empty for a code without one.
std::string media_file_type_extension(std::int32_t code);

/// The code of a path's extension (the text from its last "." on).
std::int32_t media_file_type_of_path(const std::string& path);

} // namespace kesa::media
