// What the show does with the media system's notices: its toolkit events
// and the names of media it hands over become the show's own events, posted
// to the toolkit for the show's panels.
#pragma once

#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/event.h"

namespace kesa::show {

class show_interface;

/// Control id offsets from the show's event base.
inline constexpr int media_event_offset = 1277;
inline constexpr int media_names_offset = 1281;

/// A copy of the media system's event under the show's media control id,
/// posted to the toolkit when there is one; returns the copy.
kglui::event forward_media_event(const show_interface& show, const kglui::event& e);
/// An event under the show's media-names control id carrying the names
/// joined by "|", posted likewise; returns it.
kglui::event post_media_names(const show_interface& show, const std::vector<std::string>& names);

} // namespace kesa::show
