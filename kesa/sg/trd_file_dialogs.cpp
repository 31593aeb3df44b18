#include "kesa/sg/trd_file_dialogs.h"

#include <string>
#include <utility>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/system/desktop.h"
#include "kesa/system/save_file_dialog.h"
#include "kesa/system/system_info.h"

namespace kesa::sg {

namespace {

constexpr std::int32_t use_new_file_dialog_toggle = 27;
constexpr const char* trd_filter_name = "TRD File (*.trd)";

} // namespace

std::optional<kglui::event> open_primitive_file_dialog(const kglui::event& answer, bool for_export)
{
    kglui::event result = answer;
    result.b_value = false;
    result.s_value.clear();
    if (answer.network_event)
        return result;
    const std::string folder = system::get_current_directory();
    const char* title = for_export ? "Export Primitives" : "Import Primitives";
    if (config_singleton::get_toggle(use_new_file_dialog_toggle)) {
        if (!kglui::kglui_interface::has_instance())
            return result;
        kglui::open_folders_dialog(answer, {{trd_filter_name, {"*.trd"}}}, folder,
                                   for_export ? kglui::file_dialog::save_file : kglui::file_dialog::open_file,
                                   title, for_export ? "Export" : "Import", false);
        return std::nullopt;
    }
    const std::vector<std::pair<std::string, std::string>> filters{{trd_filter_name, "*.trd"}};
    if (for_export) {
        system::files_dialog_request request;
        request.filters = filters;
        request.initial_folder = folder;
        request.title = title;
        request.save = true;
        result.s_value = system::save_file_dialog(request);
    } else {
        result.s_value = system::open_file_dialog(filters, folder, nullptr);
    }
    result.b_value = !result.s_value.empty();
    return result;
}

} // namespace kesa::sg
