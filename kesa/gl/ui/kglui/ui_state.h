// The UI state block of the project file: view zoom and pan, UI scale, snap
// distance, opacity and brightness, the file browser's bookmarks and the
// five workspace texts.
#pragma once

#include <iosfwd>

namespace kesa::kglui {

class kglui_interface;

/// Writes `<kglui_save_v2>`.
void write_ui_state(std::ostream& os, kglui_interface& ui);
/// Reads one `<kglui_save_v2>` block (then applies workspace 0) or one older
/// `<kglui>` block (the stream is then put back before it); any other
/// first token changes nothing.
void read_ui_state(std::istream& is, kglui_interface& ui);

} // namespace kesa::kglui
