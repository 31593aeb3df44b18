// The Advanced Options panel of the in-GL toolkit: every advanced option in
// collapsible groups, built, driven and refreshed by the options' owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa {

namespace kglui {
class container;
class event;
} // namespace kglui

namespace advanced_options {

/// The first id the application gives the panel; it is also the command
/// that shows or hides it.
inline constexpr std::int32_t default_first_id = 120215000;

/// Builds the panel (hidden) with ids from `first_id`, replacing a previous
/// one, and adds it to the toolkit's top-level widgets.
void create_panel(std::int32_t first_id);
/// Removes and deletes the panel, keeping its open groups; nothing without one.
void destroy_panel();
/// Removes and deletes the panel without reaching the options object: its
/// destructor's part, when the open groups have nowhere to go.
void discard_panel();
/// True when the event was one of the panel's.
bool on_kglui_event(const kglui::event& e);
/// Brings the controls in line with values changed elsewhere (no events).
void update_kglui();

/// The titles of the expanded groups of `panel`, in the panel's order.
std::vector<std::string> open_groups(kglui::container* panel);
/// Expands exactly the groups of `panel` whose titles are listed.
void apply_open_groups(kglui::container* panel, const std::vector<std::string>& names);

} // namespace advanced_options
} // namespace kesa
