// The toolkit's file browser: a message box holding a side pane (folder
// tree, bookmarks) and a file table, remembering its place and size for the
// next dialog. Here: its construction and the process-wide bookmarks and
// geometry; browsing, accepting and the file commands come with the
// dialog's behaviour.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::gl {
class texture;
}

namespace kesa::kglui {

class table;

/// One bookmark of the file browser's side pane.
struct file_bookmark {
    std::string name;
    std::string path;
    int kind = 0;
};

/// A named group of file-name patterns ("Pictures": "*.png", "*.jpg").
struct file_filter {
    std::string name;
    std::vector<std::string> patterns;
};

/// A file browser dialog (type 20).
class file_dialog : public message_box {
public:
    /// What the dialog returns.
    enum mode { open_file = 0, open_files = 1, choose_folder = 2, save_file = 3, choose_folder_2 = 4 };

    /// `third` is used only when opening several files; an empty start
    /// folder opens the working directory.
    file_dialog(const std::string& title, int id, bool modal, const message_box_button& accept,
                const message_box_button& cancel, const message_box_button& third, std::vector<file_filter> filters,
                int dialog_mode, const std::string& start_folder);
    /// Remembers where the dialog stood for the next one.
    ~file_dialog() override;
    /// A release reaching the dialog makes its size the remembered size.
    bool on_mouse_event(const mouse_event& e) override;

    int get_mode() const { return mode_; }
    const std::string& current_folder() const { return current_folder_; }
    bool has_type_combo() const { return has_type_combo_; }
    widget* inner_panel() const { return panel_; }
    container* side_pane() const { return side_pane_; }
    list* folder_tree() const { return folder_tree_; }
    table* file_table() const { return file_table_; }
    widget* button_row() const { return button_row_; }

    /// The bookmarks, shared by every file dialog for the life of the process.
    static std::vector<file_bookmark>& bookmarks();
    /// Where the next dialog opens; (-1, -1) until a dialog was placed.
    static point& remembered_position();
    /// The size of the next dialog (735 x 400 until a dialog was resized).
    static point& remembered_size();

private:
    int mode_;
    std::vector<file_filter> filters_;
    std::string start_folder_;
    std::string current_folder_;
    std::vector<std::string> back_history_;
    std::vector<std::string> forward_history_;
    bool has_type_combo_ = false;
    gl::texture* file_icon_ = nullptr;
    gl::texture* folder_icon_ = nullptr;
    widget* panel_ = nullptr;
    container* side_pane_ = nullptr;
    list* folder_tree_ = nullptr;
    table* file_table_ = nullptr;
    widget* button_row_ = nullptr;
    std::uint64_t opened_time_ = 0;
};

} // namespace kesa::kglui
