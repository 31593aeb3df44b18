#include "kesa/show/seq_file_dialogs.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/string_utils.h"
#include "kesa/system/desktop.h"
#include "kesa/system/save_file_dialog.h"
#include "kesa/system/system_info.h"

namespace kesa::show {

namespace {

constexpr std::int32_t use_new_file_dialog_toggle = 27;

std::string start_folder()
{
    return system::get_current_directory() + "/config";
}

std::vector<kglui::file_filter> toolkit_filters()
{
    return {{"sequence (*.seq)", {"*.seq"}}, {"All Files", {"*.*"}}};
}

/// The desktop dialogs' filter pairs.
const std::vector<std::pair<std::string, std::string>>& desktop_filters()
{
    static const std::vector<std::pair<std::string, std::string>> filters{{"files (*.seq)", "*.seq"},
                                                                          {"All Files", "*.*"}};
    return filters;
}

/// The same pairs as the open dialog's zero-terminated list.
std::string desktop_filter_text()
{
    std::string text;
    for (const auto& [name, pattern] : desktop_filters()) {
        text += name;
        text += '\0';
        text += pattern;
        text += '\0';
    }
    text += '\0';
    return text;
}

sequence* sequence_at(sequence_interface& list, const std::string& position)
{
    const long index = std::strtol(position.c_str(), nullptr, 10);
    if (index < 0 || index >= static_cast<long>(list.sequences_.size()))
        return nullptr;
    return list.sequences_[static_cast<std::size_t>(index)];
}

/// Whether the desktop dialog must wait: a full-screen window would hide
/// it, so the window leaves full screen and the event comes back later.
bool deferred_for_full_screen(const kglui::event& e)
{
    return kglui::kglui_interface::has_instance() && kglui::kglui_interface::instance().push_event(e);
}

} // namespace

void show_export_sequence_dialog(const kglui::event& answer)
{
    if (!kglui::kglui_interface::has_instance())
        return;
    kglui::open_folders_dialog(answer, toolkit_filters(), start_folder(), kglui::file_dialog::save_file,
                               "Export sequence", "Export", false);
}

void show_import_sequence_dialog(std::int32_t answer_id)
{
    if (!kglui::kglui_interface::has_instance())
        return;
    kglui::event answer;
    answer.id = answer_id;
    kglui::open_folders_dialog(answer, toolkit_filters(), start_folder(), kglui::file_dialog::open_files,
                               "Import sequence", "Import", false);
}

void export_sequence_command(sequence_interface& list, const kglui::event& e, std::int32_t answer_id)
{
    if (e.network_event)
        return;
    if (config_singleton::get_toggle(use_new_file_dialog_toggle)) {
        kglui::event answer = e;
        answer.id = answer_id;
        show_export_sequence_dialog(answer);
        return;
    }
    if (deferred_for_full_screen(e))
        return;
    const sequence* s = sequence_at(list, e.caller_string_id);
    if (!s)
        return;
    system::files_dialog_request request;
    request.filters = desktop_filters();
    request.initial_folder = start_folder();
    request.title = "Export sequence";
    const std::string path = system::save_file_dialog(request);
    if (!path.empty())
        sequence::export_seq(s, path);
}

void import_sequence_command(sequence_interface& list, const kglui::event& e, std::int32_t answer_id)
{
    if (e.network_event)
        return;
    if (config_singleton::get_toggle(use_new_file_dialog_toggle)) {
        show_import_sequence_dialog(answer_id);
        return;
    }
    if (deferred_for_full_screen(e))
        return;
    const std::vector<std::string> paths =
        system::open_files_dialog(desktop_filter_text(), start_folder(), nullptr, "Import sequence");
    if (!paths.empty())
        sequence::import_seq(list, paths);
}

bool on_export_sequence_answer(sequence_interface& list, const kglui::event& answer)
{
    if (answer.network_event || !answer.b_value || answer.s_value.empty())
        return false;
    const sequence* s = sequence_at(list, answer.caller_string_id);
    return s && sequence::export_seq(s, answer.s_value);
}

bool on_import_sequence_answer(sequence_interface& list, const kglui::event& answer)
{
    if (answer.network_event || !answer.b_value || answer.s_value.empty())
        return false;
    sequence::import_seq(list, string_utils::split(answer.s_value, '|'));
    return true;
}

} // namespace kesa::show
