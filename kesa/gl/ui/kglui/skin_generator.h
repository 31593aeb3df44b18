// The project's default skin: one flat picture per file of the skin table,
// coloured by skin type and shaded by state, with the type number on it.
#pragma once

#include <string>

namespace kesa::kglui {

/// Side in pixels of a generated picture; the skin's default variant draws
/// them at a quarter of that.
constexpr int default_skin_picture_side = 64;

/// Writes every picture of the skin table into `folder` (created when
/// missing). Returns the number of files written; errors are logged.
int write_default_skin(const std::string& folder);

} // namespace kesa::kglui
