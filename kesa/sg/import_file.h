// The first step of importing primitives from a file: its whole text.
#pragma once

#include <string>

namespace kesa::sg {

/// The whole content of the file; empty for a path of three characters or
/// fewer (nothing opened, nothing logged) and for a file that cannot be
/// opened (logged as a warning on "sg.sg_ui").
std::string read_import_file(const std::string& path);

} // namespace kesa::sg
