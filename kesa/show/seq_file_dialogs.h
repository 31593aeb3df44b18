// Choosing the ".seq" files the time line exports a sequence to and imports
// sequences from: the toolkit's own file dialog (advanced option 27) or the
// desktop's save and open dialogs. Main thread only.
#pragma once

#include <cstdint>

namespace kesa::kglui {
class event;
}

namespace kesa::show {

class sequence_interface;

/// Opens the toolkit's save dialog for a sequence export; a confirmed path
/// comes back as a copy of `answer` with `b_value` true and the path in
/// `s_value`.
void show_export_sequence_dialog(const kglui::event& answer);
/// Opens the toolkit's dialog for several ".seq" files; confirmed paths come
/// back, joined by "|", in an event with id `answer_id`.
void show_import_sequence_dialog(std::int32_t answer_id);

/// The time line's export command for the sequence at the list position in
/// `e.caller_string_id`: with option 27 the toolkit dialog, answering with a
/// copy of `e` whose id is `answer_id`; otherwise the desktop's save dialog
/// (once a full-screen window is left and `e` comes back) and the export.
/// An event from another server opens no dialog.
void export_sequence_command(sequence_interface& list, const kglui::event& e, std::int32_t answer_id);
/// The import command: as the export, with the toolkit dialog answering
/// with an event of id `answer_id` and the desktop's open dialog importing
/// the chosen files at once.
void import_sequence_command(sequence_interface& list, const kglui::event& e, std::int32_t answer_id);

/// The toolkit dialogs' answers: a confirmed, local answer exports the
/// sequence at the position in `caller_string_id` to `s_value`, or imports
/// the "|"-joined paths of `s_value`. False when the answer is ignored.
bool on_export_sequence_answer(sequence_interface& list, const kglui::event& answer);
bool on_import_sequence_answer(sequence_interface& list, const kglui::event& answer);

} // namespace kesa::show
