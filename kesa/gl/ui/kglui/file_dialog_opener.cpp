// The one entry through which panels ask for files, folders and save paths,
// and the desktop's open-files dialog answered by the toolkit's dialog.
#include <memory>

#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/file_dialog_disk.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

void open_folders_dialog(const event& templ, const std::vector<file_filter>& filters, const std::string& start_folder,
                         int mode, const std::string& title, const std::string& confirm_caption,
                         bool with_import_folders)
{
    event a = templ;
    a.event_type = 0;
    a.b_value = true;
    event c = a;
    c.b_value = false;
    message_box_button third{"", 0, event(), -1};
    if (with_import_folders)
        third = {"Import folders", 1, a, -1};
    const message_box_button first{confirm_caption, 1, a, 13};
    const message_box_button second{"Cancel", 0, c, 27};
    auto* dialog = new file_dialog(title, invalid_id, true, first, second, third, filters, mode, start_folder);
    kglui_interface::instance().show_message_box(dialog);
    dialog->open_file_name_list();
}

namespace {

std::vector<file_filter> filters_of(const system::files_dialog_request& request)
{
    std::vector<file_filter> filters;
    for (const auto& [description, patterns] : request.filters) {
        file_filter f{description, {}};
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = patterns.find(';', start);
            const std::string p = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!p.empty())
                f.patterns.push_back(p);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        filters.push_back(std::move(f));
    }
    return filters;
}

struct modal_answer {
    bool done = false;
    bool confirmed = false;
    std::string text;
};

} // namespace

void install_files_dialog_handler(std::function<bool()> pump)
{
    // The seam answers at once while the dialog answers by event: the dialog
    // runs modally here, `pump` drawing the toolkit and delivering its input
    // until an answer arrives, so the seam's callers stay as they are.
    system::set_files_dialog_handler([pump](const system::files_dialog_request& request, std::string& folder,
                                            std::vector<std::string>& names) {
        if (!pump || !kglui_interface::has_instance())
            return false;
        event a;
        a.event_type = 0;
        a.b_value = true;
        event c = a;
        c.b_value = false;
        auto* dialog = new file_dialog(request.title, invalid_id, true, {request.save ? "Save" : "Open", 1, a, 13},
                                       {"Cancel", 0, c, 27}, {}, filters_of(request),
                                       request.save ? file_dialog::save_file : file_dialog::open_files,
                                       request.initial_folder);
        auto answer = std::make_shared<modal_answer>();
        dialog->set_callback([answer](const event& e) {
            if (e.event_type == 0) {
                answer->confirmed = e.b_value;
                answer->text = e.s_value;
            }
            answer->done = true;
        });
        const item_ref alive(dialog);
        kglui_interface::instance().show_message_box(dialog);
        dialog->open_file_name_list();
        while (!answer->done) {
            const auto* d = static_cast<const file_dialog*>(alive.get());
            if (!d || !d->is_visible() || !pump())
                break;
        }
        if (auto* d = static_cast<file_dialog*>(alive.get()); d && d->is_open())
            d->close();
        if (!answer->confirmed || answer->text.empty())
            return false;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = answer->text.find('|', start);
            const std::string path =
                answer->text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!path.empty()) {
                std::string parent;
                if (folder.empty() && get_parent_path(path, parent))
                    folder = parent;
                names.push_back(last_component(path));
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return !names.empty();
    });
}

} // namespace kesa::kglui
