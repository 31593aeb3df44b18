// The scene editor's toolkit events that reach the scene today: the
// primitive file commands and their answers, the primitive records of other
// servers, and the scene presets' "Add Preset..." dialog. The application
// routes every toolkit event here; ids it does not know are left alone.
#pragma once

#include <cstdint>

namespace kesa {
class undoable_object;
}
namespace kesa::kglui {
class event;
}

namespace kesa::sg {

class scene_graph;

/// Offsets from the editor's base id.
inline constexpr std::int32_t export_primitives_command_offset = 2332;
inline constexpr std::int32_t import_primitives_command_offset = 2333;
inline constexpr std::int32_t import_primitives_answer_offset = 2356;
inline constexpr std::int32_t export_primitives_answer_offset = 2357;

/// One editor event: the export and import commands open their file dialog
/// (local events only); the answers write the selection to the chosen
/// `.trd` file or import one (another server's import answer carries the
/// file's content); a record event is applied when it came from another
/// server; the preset dialog's events go to the scene presets. True when
/// the id was one of these.
bool handle_editor_event(scene_graph& sg, std::int32_t base_id, undoable_object* undo_owner, const kglui::event& e);

} // namespace kesa::sg
