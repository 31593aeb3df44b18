// The built-in workspace layouts of the five slots.
#pragma once

#include <array>
#include <string>

namespace kesa::kglui {

/// Slot 0 empty, slots 1 to 4 the built-in layouts of the application's panels.
const std::array<std::string, 5>& default_workspaces();

} // namespace kesa::kglui
