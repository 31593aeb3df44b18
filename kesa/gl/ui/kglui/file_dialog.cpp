#include "kesa/gl/ui/kglui/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/file_dialog_disk.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/string_utils.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/system_info.h"

namespace kesa::kglui {

namespace {

widget* make_panel(bool horizontal)
{
    auto* w = new widget("", invalid_id, true, false, true, {0, 0});
    if (horizontal)
        w->set_layout_mode(1);
    return w;
}

/// Edge 7, resizable, never scroll bars: the dialog and its panel alike.
void dialog_look(container& c)
{
    c.set_edge_offset(7);
    c.set_resizable(true);
    c.set_scroll_modes(1, 1);
    c.update_size();
}

button* icon_button(const std::string& caption, int skin, int w, int h)
{
    auto* b = new button(caption, invalid_id);
    (void)skin;
    b->set_size(w, h);
    return b;
}

list_item* place_row(const file_bookmark& p, int value, int style)
{
    auto* row = new list_item(p.name, value);
    row->set_tooltip(p.path);
    if (style >= 0)
        row->set_style(style);
    return row;
}

} // namespace

// ---- shared path and name helpers ----

std::string normalize_dialog_path(const std::string& path)
{
    if (path.size() < 2)
        return path;
    std::string p = path;
    // The first two characters stay, so a leading "//" survives. A ':' is an
    // ordinary character of a name here: no separator is put after it.
    for (std::size_t k = 2; k + 1 < p.size();) {
        if (p[k] == '/' && p[k + 1] == '/')
            p.erase(k, 1);
        else
            ++k;
    }
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

bool get_parent_path(const std::string& path, std::string& parent)
{
    std::string p = path;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    const std::size_t sep = p.find_last_of("/\\");
    if (p.empty() || sep == std::string::npos)
        return false;
    if (sep < 2 && p.rfind("\\\\", 0) == 0)
        return false; // a network computer has no parent folder
    if (sep == 0) {
        parent = "/";
        return true;
    }
    parent = p.substr(0, sep);
    return true;
}

std::string make_unique_name(const std::string& base, const std::function<bool(const std::string&)>& taken)
{
    for (int i = 1;; ++i) {
        std::string candidate = i == 1 ? base : base + " (" + std::to_string(i) + ")";
        if (!taken || !taken(candidate))
            return candidate;
    }
}

std::string join_strings(const std::vector<std::string>& strings, char separator)
{
    return string_utils::join(strings, separator);
}

bool file_pattern_matches(const std::string& pattern, const std::string& name)
{
    const auto [pattern_stem, pattern_ext] = split_name(last_component(pattern));
    if (pattern_ext == ".*")
        return true;
    const auto [stem, ext] = split_name(name);
    const bool stem_ok = pattern_stem == "*" || pattern_stem.find(stem) != std::string::npos;
    return stem_ok && lower_text(pattern_ext) == lower_text(ext);
}

// ---- program-wide state ----

point& file_dialog::remembered_position()
{
    static point position{-1, -1};
    return position;
}

point& file_dialog::remembered_size()
{
    static point size{735, 400};
    return size;
}

int& file_dialog::side_width()
{
    static int width = 200;
    return width;
}

int& file_dialog::sort_order()
{
    static int order = 0;
    return order;
}

bool& file_dialog::places_collapsed()
{
    static bool collapsed = false;
    return collapsed;
}

std::function<std::vector<std::string>()>& file_dialog::drive_source()
{
    static std::function<std::vector<std::string>()> source = [] { return system::get_logical_drives(); };
    return source;
}

std::vector<file_dialog::place> file_dialog::make_places()
{
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    std::string last = cwd;
    const std::size_t sep = cwd.find_last_of('/');
    if (sep != std::string::npos && sep + 1 < cwd.size())
        last = cwd.substr(sep + 1);
    return {{"Desktop", system::get_desktop_folder(), 0},
            {"Downloads", system::get_downloads_folder(), 1},
            {"Current Project Folder | " + last, cwd, 2}};
}

// ---- construction ----

file_dialog::file_dialog(const std::string& title, int id, bool modal, const message_box_button& accept,
                         const message_box_button& cancel, const message_box_button& third,
                         std::vector<file_filter> filters, int dialog_mode, const std::string& start_folder)
    : message_box(title, id, remembered_position(), modal), mode_(dialog_mode), filters_(std::move(filters))
{
    show_file_types_ = !filters_.empty() && mode_ != choose_folder;
    computer_root_ = std::make_shared<system::file_structure>("Computer", "Computer", true, 0, 0, "File folder", 0, 0);

    std::string start = start_folder;
    if (!system::is_directory(start)) {
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
    }
    navigate_to(start, false);

    panel_ = make_panel(false);
    set_min_size(400, 300);
    set_size(remembered_size());
    dialog_look(*this);
    dialog_look(*panel_);
    file_icon_ = draw::skin_picture(119, 1);
    folder_icon_ = draw::skin_picture(120, 1);

    build_navigation_bar(panel_);
    build_panes(panel_);
    build_file_name_bar(panel_);
    set_content(panel_);
    add_item(panel_);

    set_button(0, accept);
    set_button(1, cancel);
    if (mode_ == open_files)
        set_button(2, third);
    widget* row = build_button_row(this);
    row->set_edge_offset(6);
    row->set_placement(10);

    refresh_drives();
    show_sort_indicator();
    refresh_table();
    fill_file_name_entries();
    update_navigation_state();
    layout();
    last_poll_time_ = utc_file_time_now();

    if (remembered_position() == point{-1, -1} && kglui_interface::has_instance()) {
        kglui_interface::instance().center_widget(this);
        remembered_position() = get_position();
        set_placement(0);
    }
    closable_ = true;
}

file_dialog::~file_dialog()
{
    remembered_position() = get_position();
}

void file_dialog::build_navigation_bar(widget* content)
{
    widget* bar = make_panel(true);
    const item_ref alive(this);
    auto on = [alive](void (file_dialog::*f)()) {
        return [alive, f](const event&) {
            if (auto* d = static_cast<file_dialog*>(alive.get()))
                (d->*f)();
        };
    };
    back_button_ = icon_button("Back", 36, 20, 16);
    back_button_->set_callback(on(&file_dialog::go_back));
    forward_button_ = icon_button("Forward", 37, 20, 16);
    forward_button_->set_callback(on(&file_dialog::go_forward));
    auto* up = icon_button("Up", 34, 20, 16);
    up->set_callback(on(&file_dialog::go_up));
    auto* make_folder = icon_button("New folder", 135, 16, 16);
    make_folder->set_callback(on(&file_dialog::new_folder));
    path_label_ = new label(current_folder(), invalid_id);
    path_label_->set_style(15);
    path_label_->set_editable(true);
    path_label_->set_callback([alive](const event& e) {
        if (auto* d = static_cast<file_dialog*>(alive.get()); d && e.event_type == 7)
            d->navigate_to(e.s_value, true);
    });
    auto* mark = icon_button("Bookmark", 136, 16, 16);
    mark->set_callback(on(&file_dialog::add_bookmark));
    for (item* it : std::initializer_list<item*>{back_button_, forward_button_, up, make_folder, path_label_, mark})
        bar->add_item(it);
    content->add_item(bar);
}

void file_dialog::build_panes(widget* content)
{
    const item_ref alive(this);
    widget* panes = make_panel(true);
    widget* column = make_panel(false);
    side_pane_ = make_panel(false);
    side_pane_->set_min_size(100, 40);
    side_pane_->set_size(side_width(), 200);

    folder_tree_ = new list("Computer", invalid_id);
    folder_tree_->set_string_id_direct("Folder tree");
    folder_tree_->set_drop_acceptance(true, {}, drag_types());
    folder_tree_->set_selection_mode(1);
    folder_tree_->append_list_item(make_tree_row(computer_root_, 0));
    folder_tree_->set_callback([alive](const event& e) {
        if (auto* d = static_cast<file_dialog*>(alive.get()))
            d->on_tree_event(e);
    });
    side_pane_->add_item(folder_tree_);

    places_pane_ = new widget("Bookmarks", invalid_id, true, true, true, {0, 0});
    if (places_collapsed())
        places_pane_->minimize();
    places_pane_->set_callback([alive](const event& e) {
        auto* d = static_cast<file_dialog*>(alive.get());
        if (!d || (e.event_type != 19 && e.event_type != 20))
            return;
        places_collapsed() = e.event_type == 19;
        d->layout();
    });
    places_list_ = new list("", invalid_id);
    places_list_->set_selection_mode(1);
    for (const place& p : make_places())
        places_list_->append_list_item(place_row(p, p.kind, 123));
    places_list_->set_callback([alive](const event& e) {
        if (auto* d = static_cast<file_dialog*>(alive.get()); d && e.event_type == 13)
            d->choose_place(d->places_list_->get_selected_index());
    });
    separator_ = new line(side_width() - 10, 2, 2.0f, false, invalid_id);
    bookmarks_list_ = new list("", invalid_id);
    bookmarks_list_->set_selection_mode(1);
    for (const file_bookmark& b : bookmarks())
        bookmarks_list_->append_list_item(place_row(b, -1, 123));
    bookmarks_list_->set_callback([alive](const event& e) {
        auto* d = static_cast<file_dialog*>(alive.get());
        if (!d)
            return;
        if (e.event_type == 13)
            d->choose_bookmark(d->bookmarks_list_->get_selected_index());
        else if (e.event_type == 0 && e.type == 14)
            d->remove_bookmark_row(e.id);
    });
    places_list_->set_row_size(side_width() - 10, 20);
    bookmarks_list_->set_row_size(side_width() - 10, 20);
    places_pane_->add_item(places_list_);
    places_pane_->add_item(separator_);
    places_pane_->add_item(bookmarks_list_);
    column->add_item(side_pane_);
    column->add_item(places_pane_);

    pane_splitter_ = new line(12, remembered_size().y, 1.0f, true, invalid_id);
    pane_splitter_->set_manipulable(true);
    pane_splitter_->set_callback([alive](const event& e) {
        if (auto* d = static_cast<file_dialog*>(alive.get()); d && e.event_type == 8)
            d->drag_splitter(static_cast<int>(e.a_data));
    });

    entry_table_ = new table("File browser", invalid_id);
    entry_table_->set_string_id_direct("File browser");
    entry_table_->set_size(480, 270);
    entry_table_->set_column_header_height(20);
    entry_table_->set_resizable(true);
    entry_table_->set_sortable(true);
    entry_table_->set_cells_draggable(true);
    entry_table_->resize(0, 4);
    const char* captions[] = {"Name", "Date modified", "Type", "Size"};
    const int widths[] = {160, 130, 110, 80};
    for (int c = 0; c < 4; ++c) {
        entry_table_->header(c)->set_text(captions[c]);
        entry_table_->set_column_width(c, widths[c]);
    }
    entry_table_->set_selection_mode(mode_ == open_files ? 2 : 1);
    entry_table_->set_drop_acceptance(true, {}, drag_types());
    entry_table_->set_callback([alive](const event& e) {
        if (auto* d = static_cast<file_dialog*>(alive.get()))
            d->on_table_event(e);
    });
    empty_label_ = new label(show_file_types_ ? "No items match your search." : "This folder is empty or inaccessible.",
                             invalid_id);
    empty_label_->set_visible(false);

    panes->add_item(column);
    panes->add_item(pane_splitter_);
    panes->add_item(entry_table_);
    content->add_item(panes);
    content->add_item(empty_label_);
}

void file_dialog::build_file_name_bar(widget* content)
{
    widget* bar = make_panel(false);
    bar->set_edge_offset(0);
    widget* name_row = make_panel(true);
    auto* name_caption = new label("File name: ", invalid_id);
    name_caption->set_min_size(65, 16);
    file_name_box_ = new combo("", invalid_id);
    file_name_box_->editable_ = true;
    // Free text that survives a cancelled or unmatched drop-down, with the typed search kept.
    file_name_box_->search_flags_ = 1 | 2 | 4;
    {
        const item_ref alive(this);
        // A name chosen from the drop-down is validated like a typed one.
        file_name_box_->set_callback([alive](const event& e) {
            if (auto* d = static_cast<file_dialog*>(alive.get()); d && e.event_type == 13 && !e.s_value.empty())
                d->validate_file_name(e.s_value);
        });
    }
    name_row->add_item(name_caption);
    name_row->add_item(file_name_box_);
    bar->add_item(name_row);
    if (show_file_types_) {
        widget* type_row = make_panel(true);
        auto* type_caption = new label("File type: ", invalid_id);
        type_caption->set_min_size(65, 16);
        file_type_box_ = new combo("File type", invalid_id);
        for (std::size_t i = 0; i < filters_.size(); ++i)
            file_type_box_->add_entry(filters_[i].name, static_cast<int>(i));
        file_type_box_->set_current_index(0);
        file_type_box_->set_tooltip(filters_[0].name);
        const item_ref alive(this);
        file_type_box_->set_callback([alive](const event& e) {
            if (auto* d = static_cast<file_dialog*>(alive.get()); d && e.event_type == 13)
                d->choose_file_type(d->file_type_box_->valid_index());
        });
        type_row->add_item(type_caption);
        type_row->add_item(file_type_box_);
        bar->add_item(type_row);
    }
    content->add_item(bar);
}

// ---- layout, places and bookmarks ----

void file_dialog::layout()
{
    if (!panel_)
        return;
    const point size = get_size();
    const int b = show_file_types_ ? 18 : 0;
    panel_->set_size(size.x - 20, size.y - 54);
    const int content_h = size.y - 54;
    if (side_pane_ && places_pane_)
        side_pane_->set_size(side_pane_->get_size().x,
                             std::max(40, content_h - places_pane_->get_size().y - b - 64));
    if (pane_splitter_)
        pane_splitter_->set_size(12, std::max(0, content_h - b - 60));
    if (path_label_)
        path_label_->set_size(size.x - 138, 16);
    if (entry_table_) {
        entry_table_->set_size(std::max(0, size.x - entry_table_->get_position().x - 30), std::max(0, size.y - 135));
        if (empty_label_)
            empty_label_->set_position(entry_table_->get_position().x, 25);
    }
    if (file_name_box_)
        file_name_box_->set_size(size.x - 95, 16);
    if (file_type_box_)
        file_type_box_->set_size(size.x - 95, 16);
}

void file_dialog::drag_splitter(int dx)
{
    if (!side_pane_ || !entry_table_)
        return;
    const int w = side_width() + dx;
    if (w <= 100 || entry_table_->get_size().x - dx <= 200)
        return;
    side_width() = w;
    side_pane_->set_size(w, side_pane_->get_size().y);
    entry_table_->set_size(entry_table_->get_size().x - dx, entry_table_->get_size().y);
    places_list_->set_row_size(w - 10, 20);
    bookmarks_list_->set_row_size(w - 10, 20);
    separator_->set_size(w - 10, separator_->get_size().y);
    layout();
}

void file_dialog::add_bookmark()
{
    if (!current_folder_ || !bookmarks_list_)
        return;
    const std::string path = current_folder_->full_path();
    std::string stripped = path;
    while (stripped.size() > 1 && (stripped.back() == '/' || stripped.back() == '\\'))
        stripped.pop_back();
    const std::string name = last_component(stripped);
    for (const file_bookmark& b : bookmarks())
        if (b.path == path)
            return;
    bookmarks().push_back({name, path, -1});
    bookmarks_list_->append_list_item(place_row(bookmarks().back(), -1, -1));
    layout();
}

void file_dialog::remove_bookmark_row(int row_index)
{
    list_item* row = bookmarks_list_ ? bookmarks_list_->item_at(row_index) : nullptr;
    if (!row)
        return;
    const std::string path = row->get_tooltip();
    auto& marks = bookmarks();
    const auto it = std::find_if(marks.begin(), marks.end(), [&](const file_bookmark& b) { return b.path == path; });
    if (it != marks.end())
        marks.erase(it);
    bookmarks_list_->remove_row(row);
    layout();
}

void file_dialog::choose_bookmark(int row_index)
{
    list_item* row = bookmarks_list_ ? bookmarks_list_->item_at(row_index) : nullptr;
    if (!row)
        return;
    if (folder_tree_)
        folder_tree_->clear_selection();
    if (places_list_)
        places_list_->clear_selection();
    for (const file_bookmark& b : bookmarks())
        if (b.name == row->get_text()) {
            navigate_to(b.path, true);
            return;
        }
}

void file_dialog::choose_place(int row_index)
{
    list_item* row = places_list_ ? places_list_->item_at(row_index) : nullptr;
    if (!row)
        return;
    if (folder_tree_)
        folder_tree_->clear_selection();
    if (bookmarks_list_)
        bookmarks_list_->clear_selection();
    for (const place& p : make_places())
        if (p.kind == row->custom_id_) {
            navigate_to(p.path, true);
            return;
        }
}

std::vector<std::string> file_dialog::selected_file_paths() const
{
    std::vector<std::string> paths;
    for (const node_ptr& n : selection_)
        if (n && !n->is_folder())
            paths.push_back(n->full_path());
    return paths;
}

std::vector<std::string> file_dialog::selected_paths_recursive() const
{
    std::vector<std::string> paths = selected_file_paths();
    for (const node_ptr& n : selection_) {
        if (!n || !n->is_folder())
            continue;
        auto all = std::make_shared<system::file_structure>();
        system::list_folder(all, n->full_path(), -1, system::list_files_and_folders, true);
        for (const auto& child : all->children())
            if (!child->is_folder())
                paths.push_back(child->full_path());
    }
    return paths;
}

void file_dialog::open_file_name_list()
{
    if (file_name_box_)
        file_name_box_->open_drop_down();
}

bool file_dialog::file_name_list_open() const { return file_name_box_ && file_name_box_->is_open(); }

} // namespace kesa::kglui
