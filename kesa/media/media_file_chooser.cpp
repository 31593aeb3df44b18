#include "kesa/media/media_file_chooser.h"

#include <filesystem>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::media {

std::vector<std::pair<std::string, std::vector<std::string>>> parse_file_filters(const std::string& filter_text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < filter_text.size()) {
        const std::size_t end = filter_text.find('\0', start);
        parts.push_back(filter_text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    if (parts.size() < 2)
        return filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::vector<std::string> patterns;
        std::size_t from = 0;
        const std::string& list = parts[i + 1];
        while (from <= list.size()) {
            const std::size_t semi = list.find(';', from);
            const std::string one = list.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
            if (!one.empty())
                patterns.push_back(one);
            if (semi == std::string::npos)
                break;
            from = semi + 1;
        }
        filters.emplace_back(parts[i], std::move(patterns));
    }
    return filters;
}

std::string chosen_files_text(const chosen_files& files)
{
    std::string text = files.folder;
    for (const std::string& name : files.names)
        text += "|" + name;
    return text;
}

media_file_chooser::media_file_chooser()
    : in_gl_([](const in_gl_file_request& r) {
          std::vector<kglui::file_filter> filters;
          for (const auto& [name, patterns] : r.filters)
              filters.push_back({name, patterns});
          kglui::message_box_button accept{r.button, 1, {}, -1};
          kglui::message_box_button cancel{"Cancel", 0, {}, -1};
          auto* dialog = new kglui::file_dialog(r.title, r.event_id, true, accept, cancel, {}, std::move(filters),
                                                r.several ? kglui::file_dialog::open_files
                                                          : kglui::file_dialog::open_file,
                                                r.folder);
          kglui::kglui_interface::instance().show_message_box(dialog, true);
      })
{
}

void media_file_chooser::choose_files(const kglui::event& context, const std::string& filter_text, int id_offset,
                                      const std::string& title, const std::string& folder)
{
    if (filter_text.empty())
        return;
    if (config_singleton::get_toggle(menu_cs_use_new_file_dialog) || !desktop_) {
        choose_files_in_gl(context, filter_text, id_offset, folder);
        return;
    }
    auto& ui = kglui::kglui_interface::instance();
    if (ui.is_fullscreen()) {
        // The desktop dialog would open behind a full-screen window: the
        // toolkit leaves full screen and repeats the request afterwards.
        ui.push_event(context);
        return;
    }
    const std::optional<chosen_files> files = desktop_(filter_text, folder, title);
    if (!files || files->names.empty())
        return;
    kglui::event result;
    result.id = context.id + id_offset;
    result.s_value = chosen_files_text(*files);
    ui.dispatch_event(std::move(result));
}

void media_file_chooser::choose_files_in_gl(const kglui::event& context, const std::string& filter_text,
                                            int id_offset, const std::string& folder)
{
    in_gl_file_request request;
    request.title = "Import file(s)";
    request.button = "Open";
    request.filters = parse_file_filters(filter_text);
    request.several = true;
    request.event_id = context.id + id_offset;
    std::error_code ec;
    request.folder = folder.empty() ? std::filesystem::current_path(ec).string() : folder;
    if (in_gl_)
        in_gl_(request);
}

} // namespace kesa::media
