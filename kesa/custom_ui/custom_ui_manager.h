// The project's JSON-defined custom control panels. The auxiliary panels
// issue fills in the panels, their events and their XML; the project data
// holds one manager and the module API reaches the panels through it.
#pragma once

namespace kesa::custom_ui {

class custom_ui_manager {};

} // namespace kesa::custom_ui
