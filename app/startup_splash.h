// The splash screen as start-up shows it: the picture from the assets
// folder with the version and progress labels.
#pragma once

#include <string>

namespace kesa {

/// Loads the picture, adds and sets the four labels and, when `show`, fades
/// the splash in. The instance exists either way.
void open_startup_splash(const std::string& assets_folder, bool show);
/// The "progress" label's text.
void set_startup_progress(const std::string& text);
/// Fades the splash out and destroys it.
void close_startup_splash();

} // namespace kesa
