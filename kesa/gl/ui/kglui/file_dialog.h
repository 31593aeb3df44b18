// The toolkit's file browser: a message box holding a side pane (folder
// tree, places, bookmarks), the entries of the current folder, a navigation
// bar and a file-name bar. It lists folders, keeps its view in step with the
// disk by polling, returns the chosen paths in its button's event and
// manages files (copy, cut, paste, merge, rename, new folder, drops).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::gl {
class texture;
}

namespace kesa::system {
class file_structure;
}

namespace kesa::kglui {

class table;

/// One place or bookmark of the file browser's side pane.
struct file_bookmark {
    std::string name;
    std::string path;
    int kind = 0; ///< 0 desktop, 1 downloads, 2 working directory, -1 bookmark
};

/// A named group of file-name patterns ("Pictures": "*.png", "*.jpg").
struct file_filter {
    std::string name;
    std::vector<std::string> patterns;
};

/// A folder path cleaned of doubled and one trailing separator (a leading
/// "//" and a lone "/" stay).
std::string normalize_dialog_path(const std::string& path);
/// The folder above `path` (trailing separators ignored); false for "/",
/// a bare name and the empty text, leaving `parent` untouched.
bool get_parent_path(const std::string& path, std::string& parent);
/// The first of base, base (2), base (3), ... that `taken` refuses.
std::string make_unique_name(const std::string& base, const std::function<bool(const std::string&)>& taken);
/// The texts with `separator` between neighbours.
std::string join_strings(const std::vector<std::string>& strings, char separator);
/// Whether a file-name pattern ("*.zip", "report*.txt", "*.*") takes the name.
bool file_pattern_matches(const std::string& pattern, const std::string& name);

/// A file browser dialog (type 20).
class file_dialog : public message_box {
public:
    using node_ptr = std::shared_ptr<system::file_structure>;
    using filter = file_filter;
    using place = file_bookmark;

    /// What the dialog returns.
    enum mode { open_file = 0, open_files = 1, choose_folder = 2, save_file = 3, choose_folder_2 = 4 };

    /// `third` is used only when opening several files; a start folder that
    /// is not an existing folder opens the working directory.
    file_dialog(const std::string& title, int id, bool modal, const message_box_button& accept,
                const message_box_button& cancel, const message_box_button& third, std::vector<file_filter> filters,
                int dialog_mode, const std::string& start_folder);
    /// Remembers where the dialog stood for the next one.
    ~file_dialog() override;
    /// Every move (a resize drag too) makes the dialog's size the remembered size.
    bool on_mouse_event(const mouse_event& e) override;
    bool on_key(int key, const int& phase) override;
    /// In save mode the typed name takes the filter's extension.
    void on_focus_gained(item* focused) override;
    /// Polls the disk once a second while drawn, then draws.
    void on_draw(const point& position, double alpha) override;
    void on_button_0(event e) override;
    void on_button_2(event e) override;
    /// Clears the open flag, hides the dialog and ends a paused paste.
    void close();

    int get_mode() const { return mode_; }
    bool has_type_combo() const { return show_file_types_; }
    /// The two drag-and-drop names of the dialog's rows.
    static std::vector<std::string> drag_types() { return {"File browser", "Folder tree"}; }

    // ---- program-wide state ----
    /// The bookmarks, shared by every file dialog for the life of the process.
    static std::vector<file_bookmark>& bookmarks();
    /// Where the next dialog opens; (-1, -1) until a dialog was placed.
    static point& remembered_position();
    /// The size of the next dialog (735 x 400 until a dialog was resized).
    static point& remembered_size();
    static int& side_width();
    /// Column * 2, plus 1 when descending (0 name, 1 date, 2 type, 3 size).
    static int& sort_order();
    static bool& places_collapsed();
    /// The drive rows' source ("/" and the mount points); replaceable.
    static std::function<std::vector<std::string>()>& drive_source();

    // ---- model and layout ----
    const node_ptr& current_folder_node() const { return current_folder_; }
    /// Full path of the folder shown ("Computer" for the drives).
    std::string current_folder() const;
    const std::vector<node_ptr>& selection() const { return selection_; }
    table* entry_table() const { return entry_table_; }
    /// The text of a cell of the entry view (column 0 is the name); empty out of range.
    std::string row_text(int row, int column = 0) const;
    int row_count() const;
    list* folder_tree() const { return folder_tree_; }
    list* places_list() const { return places_list_; }
    list* bookmarks_list() const { return bookmarks_list_; }
    label* path_label() const { return path_label_; }
    label* empty_label() const { return empty_label_; }
    combo* file_name_box() const { return file_name_box_; }
    combo* file_type_box() const { return file_type_box_; }
    button* back_button() const { return back_button_; }
    button* forward_button() const { return forward_button_; }
    widget* inner_panel() const { return panel_; }
    container* side_pane() const { return side_pane_; }
    /// The fixed places: desktop, downloads, the working directory.
    static std::vector<place> make_places();
    void add_bookmark();
    void remove_bookmark_row(int row_index);
    void choose_bookmark(int row_index);
    void choose_place(int row_index);
    void drag_splitter(int dx);
    void layout();
    std::vector<std::string> selected_file_paths() const;
    std::vector<std::string> selected_paths_recursive() const;
    void open_file_name_list();
    bool file_name_list_open() const;

    // ---- navigation and views ----
    void navigate_to(const std::string& path, bool push_history);
    void go_back();
    void go_forward();
    void go_up();
    bool open_selected_folder();
    void rename_selected();
    void refresh_table();
    void fill_file_name_entries();
    void update_file_name_from_selection();
    void select_row(int index);
    /// Selects the rows by index (the table's selection event).
    void select_rows(const std::vector<int>& indices);
    void select_by_path(const std::string& path);
    bool type_ahead_select(char key, std::int64_t now_ms);
    void show_sort_indicator();
    void update_navigation_state();
    void ensure_extension();
    /// The file-name box validated with its text.
    void validate_file_name(const std::string& text);
    /// The file-type box's choice.
    void choose_file_type(int index);
    /// The entry behind a table row; empty when it vanished.
    node_ptr entry_of_row(int index) const;
    const std::deque<node_ptr>& back_history() const { return back_history_; }
    const std::deque<node_ptr>& forward_history() const { return forward_history_; }
    /// How often the table was rebuilt (a navigation to the same listing does not).
    int table_rebuilds() const { return table_rebuilds_; }

    // ---- folder tree and polling ----
    void expand_tree_row(int row_value);
    void collapse_tree_row(int row_value);
    void update_tree_for(const std::string& path);
    void update_tree_node(const node_ptr& node, int depth, std::uint64_t now, bool force);
    void refresh_drives();
    void check_current_folder(std::uint64_t now, bool force);
    /// The once-a-second poll at `now_ms` on the millisecond clock.
    void poll_disk(std::int64_t now_ms);
    const node_ptr& computer_root() const { return computer_root_; }

    // ---- file operations ----
    void copy_selection(bool move);
    void paste_into(const std::string& folder, int first);
    void on_folder_exists_answer(const event& e);
    void on_file_exists_answer(const event& e);
    void on_overwrite_answer(const event& e);
    void new_folder();
    void on_table_event(const event& e);
    void on_tree_event(const event& e);
    std::string make_unique_folder(const std::string& path);
    /// Renames the entry of a table row to the typed name; false when refused or failed.
    bool rename_row(int row, const std::string& new_text, const std::string& previous_text);
    /// Drops the selection onto a row of the table (or the tree).
    void drop_on_row(int row, bool on_tree);
    const std::vector<node_ptr>& clipboard() const { return clipboard_; }
    bool clipboard_is_cut() const { return clipboard_is_cut_; }
    /// The result path of the last accept (the first or third button's text).
    const std::string& result() const { return result_; }

private:
    void build_navigation_bar(widget* content);
    void build_panes(widget* content);
    void build_file_name_bar(widget* content);
    list_item* make_tree_row(const node_ptr& node, int level);
    /// Each fills rows from `row` on and returns the next free row.
    int add_folder_rows(std::vector<node_ptr> folders, int row);
    int add_file_rows(std::vector<node_ptr> files, int row);
    void fill_row(const node_ptr& entry, int row, bool is_file);
    /// The entry row under a y of the table (its own coordinates); -1 below the rows.
    int row_at(int y) const;
    bool file_shown(const system::file_structure& file) const;
    node_ptr find_node(int id) const;
    int tree_row_of(int node_id) const;
    bool is_drive_path(const std::string& path) const;
    void finish_with(int button_index, const std::string& text);
    void ask(const std::string& text, std::vector<message_box_button> buttons,
             void (file_dialog::*answer)(const event&));
    void end_paste();
    /// The source of the paused entry, or empty when the answer ends the paste.
    std::string take_paused_source(const event& e);
    void resume_paste_after(const std::string& pasted);
    bool paste_one_folder(const std::string& src, const std::string& d, bool merge);
    bool paste_one_file(const std::string& src, const std::string& t, bool replace);

    int mode_;
    std::vector<file_filter> filters_;
    bool show_file_types_ = false;
    gl::texture* file_icon_ = nullptr;
    gl::texture* folder_icon_ = nullptr;
    widget* panel_ = nullptr;
    button* back_button_ = nullptr;
    button* forward_button_ = nullptr;
    label* path_label_ = nullptr;
    widget* side_pane_ = nullptr;
    list* folder_tree_ = nullptr;
    list* places_list_ = nullptr;
    list* bookmarks_list_ = nullptr;
    widget* places_pane_ = nullptr;
    line* separator_ = nullptr;
    line* pane_splitter_ = nullptr;
    label* empty_label_ = nullptr;
    table* entry_table_ = nullptr;
    combo* file_name_box_ = nullptr;
    combo* file_type_box_ = nullptr;

    std::uint64_t last_poll_time_ = 0;
    std::int64_t last_poll_ms_ = 0;
    std::int64_t last_key_ms_ = 0;
    std::string type_ahead_;

    std::vector<node_ptr> clipboard_;
    bool clipboard_is_cut_ = false;
    int clipboard_index_ = 0;
    std::string paste_target_;
    std::string paste_folder_;
    bool paste_moved_ = false;
    bool paste_paused_ = false;

    std::vector<node_ptr> selection_;
    std::deque<node_ptr> back_history_;
    std::deque<node_ptr> forward_history_;
    node_ptr computer_root_;
    node_ptr network_root_;
    node_ptr current_folder_;
    std::string result_;
    int table_rebuilds_ = 0;
};

/// Opens the toolkit's file dialog for a panel: the confirm button sends a
/// copy of `templ` with `b` true and the result text, "Cancel" (Escape) one
/// with `b` false; with `with_import_folders` (several files) an "Import
/// folders" button returns the files under the selected folders too.
void open_folders_dialog(const event& templ, const std::vector<file_filter>& filters, const std::string& start_folder,
                         int mode, const std::string& title, const std::string& confirm_caption,
                         bool with_import_folders);

/// Makes the toolkit's file dialog the desktop's open-files dialog: the
/// dialog runs modally, the toolkit drawn and its events delivered by
/// `pump` until it closes (a false from `pump` cancels).
void install_files_dialog_handler(std::function<bool()> pump);

} // namespace kesa::kglui
