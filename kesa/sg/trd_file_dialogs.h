// Choosing the .trd file the scene editor exports the selected primitives
// to or imports primitives from: the toolkit's own file dialog (advanced
// option 27) or the desktop's save and open dialogs. Main thread only.
#pragma once

#include <optional>

#include "kesa/gl/ui/kglui/event.h"

namespace kesa::sg {

/// Opens the file dialog for the editor's export (`for_export`) or import
/// event `answer`. With option 27 the toolkit's dialog opens and later sends
/// a copy of `answer` with `b_value` set and the path in `s_value`; nothing
/// is returned then. Otherwise the desktop dialog runs at once and the
/// filled copy is returned (`b_value` false when cancelled), ready for
/// `handle_export_event` / `handle_import_event`. An event from another
/// server opens no dialog.
std::optional<kglui::event> open_primitive_file_dialog(const kglui::event& answer, bool for_export);

} // namespace kesa::sg
