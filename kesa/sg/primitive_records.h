// Primitives carried outside the scene document: `.trd` files (the editor's
// export and import, one primitive per entry with the hierarchy kept through
// parent keys), primitive records (a primitive with its subtree and its entry
// in the current scene preset: the payload of the editor's undo actions and
// of its cluster event) and selection records.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace kesa {
class undoable_object;
struct undo_action;
} // namespace kesa
namespace kesa::kglui {
class event;
}
namespace kesa {
class signal_token_base;
struct slac_preset;
} // namespace kesa

namespace kesa::sg {

class primitive;
class scene_graph;

/// Offset of the editor's event that carries a primitive record.
inline constexpr std::int32_t primitive_record_event_offset = 2389;

/// The file name the export writes: empty (nothing to write) for three
/// characters or fewer, ".trd" appended when the name holds no ".trd".
std::string trd_export_path(const std::string& name);

/// Writes the selected primitives, each without its children, as a `.trd`
/// file; nothing for a name of three characters or fewer; a file that
/// cannot be opened is logged on "sg.sg_ui". True when a file was written.
bool export_primitives(scene_graph& sg, const std::string& name);
/// The `.trd` text of these primitives (null entries dropped); a parent key
/// names the nearest ancestor that is in the list too.
std::string write_trd_text(scene_graph& sg, const std::vector<primitive*>& primitives);

/// Adds the primitives of a `.trd` text under the scene root with new ids
/// and preset entries; they become the only selection. A parent key that
/// names no entry of the text (or the entry itself) leaves the primitive a
/// root. Returns the roots added.
std::vector<primitive*> import_primitives(scene_graph& sg, const std::string& text);

/// The primitive record of the primitives (null entries skipped).
std::string write_primitive_record(scene_graph& sg, const std::vector<primitive*>& primitives);
/// Applies a primitive record: existing primitives are read again, missing
/// ones re-created with their stored ids (the id counter then lies above
/// them), and preset entries restored. A projector re-read while the
/// calibration engine's current preset has a fade time glides from its old
/// views to the read ones over that time.
void apply_primitive_record(scene_graph& sg, std::istream& is);
/// The same with the fade time given, in seconds (0 or less: no glide).
void apply_primitive_record(scene_graph& sg, std::istream& is, double fade_seconds);

/// `cur_sel`, then one entry per selected primitive.
std::string write_selection_record(scene_graph& sg);
/// Makes the record's current primitive and selection the editor's.
void apply_selection_record(scene_graph& sg, std::istream& is);
/// Clears every selection flag, then selects the listed primitives
/// (negative and unknown ids skipped).
void select_ids(scene_graph& sg, const std::vector<std::int32_t>& ids);

/// Undo actions of the types "primitive_undo_action" (a primitive record)
/// and "primitives_undo_selection" (a selection record); null when the
/// owner or the undo manager does not record.
std::unique_ptr<undo_action> make_primitive_undo_action(undoable_object* owner, scene_graph& sg,
                                                        const std::vector<primitive*>& primitives);
std::unique_ptr<undo_action> make_selection_undo_action(undoable_object* owner, scene_graph& sg);
/// Applies the undo (or redo) state of one of those actions or of a
/// "scene_preset_undo" action (the scene presets); false for an action of
/// another type.
bool apply_record_undo_action(scene_graph& sg, const undo_action& action, bool undo);

/// When the owner and the undo manager record, pushes an "sg_undo_action"
/// holding the whole scene document.
void push_scene_undo(scene_graph& sg, undoable_object* owner);
/// The editor's "Import Primitives" event, run only when its flag value is
/// set: an event raised here names the file in its text, one from another
/// server carries the file's content. The whole scene goes on the undo
/// stack first. Returns the roots added.
std::vector<primitive*> handle_import_event(scene_graph& sg, undoable_object* owner, const kglui::event& e);
/// The export event: writes the file its text names, only for an event
/// raised here with its flag value set.
bool handle_export_event(scene_graph& sg, const kglui::event& e);

/// The editor's record event (base + 2389) holding the record of the
/// primitives, to be dispatched to the cluster.
kglui::event make_primitive_record_event(scene_graph& sg, std::int32_t base_id,
                                         const std::vector<primitive*>& primitives);
/// Applies the record carried by that event, only when it came from another
/// server; true when it did.
bool handle_primitive_record_event(scene_graph& sg, std::int32_t base_id, const kglui::event& e);

/// The editor's subscriptions to the calibration engine's signals.
struct calibration_signal_tokens {
    calibration_signal_tokens();
    ~calibration_signal_tokens();
    calibration_signal_tokens(calibration_signal_tokens&&) noexcept;
    calibration_signal_tokens& operator=(calibration_signal_tokens&&) noexcept;

    std::unique_ptr<signal_token_base> records;
    std::unique_ptr<signal_token_base> refresh;
    std::unique_ptr<signal_token_base> results;
};

/// Subscribes the editor to the engine's three signals (each replacing its
/// previous subscription): changed primitives go out as the record event,
/// built on the main thread and handed to `dispatch`; a refresh request
/// queues an empty job; applied results queue `apply_results`.
void connect_calibration_signals(
    scene_graph& sg, std::int32_t base_id, calibration_signal_tokens& tokens,
    std::function<void(const kglui::event&)> dispatch,
    std::function<void(std::shared_ptr<const slac_preset>, const std::vector<std::int32_t>&)> apply_results);

} // namespace kesa::sg
