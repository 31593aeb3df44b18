// The toolkit's item type numbers and "no panel" id that the profiler's
// panels look their items up by.
#pragma once

#include "kesa/gl/ui/kglui/event.h"

namespace kesa::monitoring::panel_items {

inline constexpr int no_id = kglui::invalid_id;
inline constexpr int type_button = 2;
inline constexpr int type_toggle = 3;
inline constexpr int type_slider = 4;
inline constexpr int type_widget = 9;
inline constexpr int type_list = 13;
inline constexpr int type_label = 21;
inline constexpr int type_menu = 24;
inline constexpr int type_custom = 42;

} // namespace kesa::monitoring::panel_items
