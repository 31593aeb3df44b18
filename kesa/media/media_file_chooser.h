// Asking the operator for media files: the toolkit's own file dialog or the
// desktop's, chosen by advanced toggle 27; either way the answer arrives as
// one toolkit event whose text is the folder, then "|" and each file name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesa::kglui {
class event;
struct file_filter;
} // namespace kesa::kglui

namespace kesa::media {

/// The files a desktop dialog returned: their folder and names.
struct chosen_files {
    std::string folder;
    std::vector<std::string> names;
};

/// What the in-GL dialog is opened with.
struct in_gl_file_request {
    std::string title;
    std::string button;
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    bool several = true;
    int event_id = -1;
    std::string folder;
};

/// Splits a filter text (NUL-separated pairs of display name and patterns,
/// the patterns of a pair separated by ";"); empty when the text has one part.
std::vector<std::pair<std::string, std::vector<std::string>>> parse_file_filters(const std::string& filter_text);

/// The text of the result event: the folder, then "|" and each name.
std::string chosen_files_text(const chosen_files& files);

class media_file_chooser {
public:
    /// A desktop open-file dialog (filter text, initial folder, title);
    /// nothing when cancelled. Linux has no system dialog of its own: unless
    /// one is installed, the toolkit's dialog is used in every case.
    using desktop_dialog = std::function<std::optional<chosen_files>(const std::string& filter_text,
                                                                     const std::string& folder,
                                                                     const std::string& title)>;
    /// Opens the toolkit dialog; it sends the result event itself.
    using in_gl_dialog = std::function<void(const in_gl_file_request&)>;

    media_file_chooser();

    /// Asks for files; the answer is the event `context.id + id_offset`.
    void choose_files(const kglui::event& context, const std::string& filter_text, int id_offset,
                      const std::string& title, const std::string& folder);
    void choose_files_in_gl(const kglui::event& context, const std::string& filter_text, int id_offset,
                            const std::string& folder);

    void set_desktop_dialog(desktop_dialog dialog) { desktop_ = std::move(dialog); }
    void set_in_gl_dialog(in_gl_dialog dialog) { in_gl_ = std::move(dialog); }

private:
    desktop_dialog desktop_;
    in_gl_dialog in_gl_;
};

} // namespace kesa::media
