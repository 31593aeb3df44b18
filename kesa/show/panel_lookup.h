// Whether a toolkit container of the show's panels is shown.
#pragma once

#include <cstdint>

namespace kesa::show {

/// The container with that id exists (a widget or inside one) and is shown with all its parents.
bool is_container_shown(std::int32_t id);

} // namespace kesa::show
