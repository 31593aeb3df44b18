// The file browser's behaviour: listing a folder into the entry view,
// history, the path label, sorting and filters, selection by pointer and
// keys, type-ahead and the result of each mode.
#include <algorithm>
#include <cctype>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/file_dialog_disk.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/string_utils.h"
#include "kesa/system/desktop.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/file_structure.h"

namespace kesa::kglui {

namespace {

constexpr int key_enter = 13;
constexpr int key_backspace = 8;
constexpr int key_left = 37;
constexpr int key_right = 39;
constexpr int key_f2 = 113;

bool same_children(const system::file_structure& a, const std::vector<file_dialog::node_ptr>& b)
{
    const auto kids = a.children();
    if (kids.size() != b.size())
        return false;
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->full_path() != b[i]->full_path())
            return false;
    return true;
}

std::string date_text(system::file_time t)
{
    const timing::date_time d = system::filetime_to_date_time(t);
    return d.format_year() + " " + d.format_hour();
}

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\n\r\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string upper_text(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

} // namespace

std::string file_dialog::current_folder() const
{
    return current_folder_ ? current_folder_->full_path() : std::string();
}

file_dialog::node_ptr file_dialog::entry_of_row(int index) const
{
    // The row header carries the entry's id: rows are renumbered by sorting, ids are not.
    const table_header* row = entry_table_ ? entry_table_->row_header_at(index) : nullptr;
    if (!row || !current_folder_)
        return {};
    return current_folder_->find_by_id(row->cell_id_);
}

int file_dialog::row_count() const { return entry_table_ ? entry_table_->row_count() : 0; }

std::string file_dialog::row_text(int row, int column) const
{
    const auto* cell = entry_table_ ? dynamic_cast<const table_cell*>(entry_table_->cell_at(row, column)) : nullptr;
    return cell && cell->label_ ? cell->label_->get_text() : std::string();
}

int file_dialog::row_at(int y) const
{
    if (!entry_table_)
        return -1;
    const int inside = y - entry_table_->column_header_height();
    int index = 0;
    for (const table::table_row* r : entry_table_->rows()) {
        const int top = r->get_position().y + r->get_offset().y;
        if (r->is_visible() && inside >= top && inside < top + r->get_height())
            return index;
        ++index;
    }
    return -1;
}

void file_dialog::navigate_to(const std::string& path, bool push_history)
{
    std::string p = normalize_dialog_path(path);
    if (p.empty())
        p = "Computer";
    const bool root = p == "Computer" || p == "Network";
    if (!root && !system::is_directory(p)) {
        update_navigation_state();
        ask("The folder '" + p + "' does not exist or is inaccessible.", {{"OK", 0, event(), 13}}, nullptr);
        return;
    }
    if (push_history && current_folder_) {
        back_history_.push_back(current_folder_);
        forward_history_.clear();
    }
    if (!root) {
        auto fresh = std::make_shared<system::file_structure>("", p, true, 0, 0, "File folder", 0, 0);
        system::list_folder(fresh, p, 1, system::list_files_and_folders, false);
        const bool rebuild = !current_folder_ || current_folder_->full_path() != p ||
                             !same_children(*current_folder_, fresh->children());
        if (rebuild) {
            current_folder_ = fresh;
            selection_.clear();
            refresh_table();
            fill_file_name_entries();
        }
        update_navigation_state();
        return;
    }
    const node_ptr& source = p == "Computer" ? computer_root_ : network_root_;
    if (!source) {
        update_navigation_state();
        return;
    }
    if (current_folder_ && current_folder_->full_path() == p && same_children(*source, current_folder_->children())) {
        update_navigation_state();
        return;
    }
    auto shown = std::make_shared<system::file_structure>("", p, true, 0, 0, "File folder", 0, 0);
    for (const node_ptr& child : source->children())
        shown->add_child(child);
    current_folder_ = shown;
    selection_.clear();
    update_navigation_state();
    refresh_table();
    fill_file_name_entries();
}

void file_dialog::update_navigation_state()
{
    if (path_label_ && current_folder_) {
        std::string text = current_folder_->full_path();
        if (!text.empty() && text.back() == ':')
            text += '/';
        path_label_->set_text(text);
    }
    if (back_button_)
        back_button_->set_enabled(!back_history_.empty());
    if (forward_button_)
        forward_button_->set_enabled(!forward_history_.empty());
}

void file_dialog::go_back()
{
    if (back_history_.empty())
        return;
    const node_ptr n = back_history_.back();
    back_history_.pop_back();
    if (current_folder_)
        forward_history_.push_back(current_folder_);
    const std::string q = current_folder();
    navigate_to(n->full_path(), false);
    select_by_path(q);
}

void file_dialog::go_forward()
{
    if (forward_history_.empty())
        return;
    const node_ptr n = forward_history_.back();
    forward_history_.pop_back();
    if (current_folder_)
        back_history_.push_back(current_folder_);
    navigate_to(n->full_path(), false);
    if (entry_table_ && kglui_interface::has_instance())
        kglui_interface::instance().set_focus(entry_table_);
}

void file_dialog::go_up()
{
    const std::string q = current_folder();
    std::string target;
    if (q == "Computer" || q == "Network" || !get_parent_path(q, target))
        target = q.rfind("\\\\", 0) == 0 ? "Network" : "Computer";
    navigate_to(target, true);
    select_by_path(q);
}

bool file_dialog::open_selected_folder()
{
    if (selection_.size() != 1 || !selection_[0] || !selection_[0]->is_folder())
        return false;
    navigate_to(selection_[0]->full_path(), true);
    return true;
}

void file_dialog::rename_selected()
{
    if (!entry_table_ || selection_.size() != 1)
        return;
    const int row = entry_table_->get_selection().current().first;
    auto* cell = dynamic_cast<table_cell*>(entry_table_->cell_at(row, 0));
    if (!cell || !cell->label_ || entry_of_row(row) != selection_[0])
        return;
    cell->set_editable(true);
    if (kglui_interface::has_instance())
        kglui_interface::instance().set_focus(cell->label_);
    cell->label_->set_editing(true);
}

// ---- the entry view ----

bool file_dialog::file_shown(const system::file_structure& file) const
{
    if (filters_.empty())
        return true;
    const int index = file_type_box_ ? file_type_box_->valid_index() : -1;
    if (index < 0 || index >= static_cast<int>(filters_.size()))
        return false;
    for (const std::string& pattern : filters_[static_cast<std::size_t>(index)].patterns)
        if (file_pattern_matches(pattern, file.name()))
            return true;
    return false;
}

void file_dialog::refresh_table()
{
    if (!entry_table_ || !current_folder_)
        return;
    ++table_rebuilds_;
    std::vector<node_ptr> folders, files;
    for (const node_ptr& child : current_folder_->children()) {
        if (child->is_folder())
            folders.push_back(child);
        else if (mode_ != choose_folder && file_shown(*child))
            files.push_back(child);
    }
    entry_table_->selection()->clear();
    const int order = sort_order();
    // One layout for the whole listing, not one per row.
    entry_table_->hold_updates();
    entry_table_->resize(0, 4);
    entry_table_->resize(static_cast<int>(folders.size() + files.size()), 4);
    if (order == 1 || order == 3 || order == 7)
        add_folder_rows(folders, add_file_rows(files, 0));
    else
        add_file_rows(files, add_folder_rows(folders, 0));
    entry_table_->release_updates();
    if (empty_label_)
        empty_label_->set_visible(entry_table_->row_count() == 0);
    layout();
}

namespace {

using node_ptr = file_dialog::node_ptr;

void sort_entries(std::vector<node_ptr>& entries, int order, bool folders)
{
    const int key = order / 2;
    if (folders && key > 1)
        return; // folders keep their listing order by type and size
    auto less = [key](const node_ptr& a, const node_ptr& b) {
        switch (key) {
        case 0: return string_utils::natural_compare(a->full_path(), b->full_path()) < 0;
        case 1: return a->last_write_time() < b->last_write_time();
        case 2: return a->type_name() < b->type_name();
        default: return a->size() < b->size();
        }
    };
    std::stable_sort(entries.begin(), entries.end(), less);
    if (order % 2 == 1)
        std::reverse(entries.begin(), entries.end());
}

} // namespace

int file_dialog::add_folder_rows(std::vector<node_ptr> folders, int row)
{
    sort_entries(folders, sort_order(), true);
    for (const node_ptr& f : folders)
        fill_row(f, row++, false);
    return row;
}

int file_dialog::add_file_rows(std::vector<node_ptr> files, int row)
{
    sort_entries(files, sort_order(), false);
    for (const node_ptr& f : files)
        fill_row(f, row++, true);
    return row;
}

void file_dialog::fill_row(const node_ptr& entry, int row, bool is_file)
{
    const std::string when = date_text(entry->last_write_time());
    const std::string tip = is_file ? "Name: " + entry->name() + "\nType: " + entry->type_name() +
                                          "\nSize: " + entry->size_text() + "\nDate modified: " + when
                                    : "Date modified: " + when;
    const std::string texts[] = {entry->name().empty() ? entry->full_path() : entry->name(), when,
                                 entry->type_name(), is_file ? entry->size_text() : std::string()};
    entry_table_->row_header(row)->set_cell_id(entry->id());
    for (int c = 0; c < 4; ++c) {
        auto cell = entry_table_->cell(row, c);
        cell->set_text(texts[c]);
        cell->set_tooltip(tip);
        cell->set_text_alignment(1, 0);
        cell->set_string_id_direct("File browser");
    }
    if (auto* name = dynamic_cast<table_cell*>(entry_table_->cell_at(row, 0)))
        name->set_icon_texture(dynamic_cast<const gl::texture_ui*>(is_file ? file_icon_ : folder_icon_));
}

void file_dialog::fill_file_name_entries()
{
    if (!file_name_box_ || !entry_table_)
        return;
    const std::string text = file_name_box_->get_text();
    file_name_box_->close_drop_down();
    file_name_box_->clear();
    for (int i = 0; i < row_count(); ++i) {
        const std::string name = row_text(i);
        const table_header* h = entry_table_->row_header_at(i);
        if (!name.empty())
            file_name_box_->entries_.emplace_back(name, h ? h->cell_id_ : invalid_id);
    }
    file_name_box_->current_index_ = -1;
    file_name_box_->set_text(text);
}

void file_dialog::update_file_name_from_selection()
{
    if (!file_name_box_)
        return;
    if (mode_ == open_files) {
        std::vector<std::string> names;
        for (const node_ptr& n : selection_)
            if (n && !n->is_folder())
                names.push_back(n->name());
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i ? " | " : "") + names[i];
        file_name_box_->set_text(text);
        return;
    }
    if (selection_.size() != 1 || !selection_[0])
        return;
    const node_ptr& n = selection_[0];
    const bool wants_folder = mode_ == choose_folder || mode_ == choose_folder_2;
    if (n->is_folder() != wants_folder)
        return;
    file_name_box_->set_text(n->name());
    if (mode_ == save_file)
        file_name_box_->search_text_ = n->name();
}

void file_dialog::select_rows(const std::vector<int>& indices)
{
    selection_.clear();
    std::vector<int> ordered = indices;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    std::vector<int> kept;
    for (int i : ordered) {
        // A row whose entry vanished is left out: the commands never meet an empty entry.
        if (node_ptr n = entry_of_row(i)) {
            selection_.push_back(std::move(n));
            kept.push_back(i);
        }
    }
    if (entry_table_) {
        std::vector<cell_position> cells;
        for (int i : kept)
            cells.emplace_back(i, 0);
        auto table_selection = entry_table_->selection();
        table_selection->set_list(cells);
        if (!kept.empty())
            table_selection->current_ = {kept.back(), 0};
    }
    update_file_name_from_selection();
}

void file_dialog::select_row(int index)
{
    if (!entry_of_row(index))
        return;
    select_rows({index});
    if (entry_table_ && entry_table_->row_count() > 1)
        entry_table_->body()->set_scroll_value(static_cast<double>(index) / (entry_table_->row_count() - 1));
}

void file_dialog::select_by_path(const std::string& path)
{
    if (!entry_table_)
        return;
    for (int i = 0; i < entry_table_->row_count(); ++i) {
        const node_ptr n = entry_of_row(i);
        if (n && n->full_path() == path) {
            select_rows({i});
            if (kglui_interface::has_instance())
                kglui_interface::instance().set_focus(entry_table_);
            return;
        }
    }
}

bool file_dialog::type_ahead_select(char key, std::int64_t now_ms)
{
    if (!entry_table_)
        return false;
    const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    if (now_ms - last_key_ms_ > 500)
        type_ahead_ = !type_ahead_.empty() && type_ahead_[0] == k ? std::string(1, k) : std::string();
    last_key_ms_ = now_ms;
    const int count = entry_table_->row_count();
    if (count == 0)
        return false;
    const int current = selection_.empty() ? 0 : std::max(0, entry_table_->get_selection().current().first);
    int start = current;
    if (type_ahead_ == std::string(1, k))
        start = current + 1;
    else
        type_ahead_ += k;
    for (int step = 0; step < count; ++step) {
        const int i = (start + step) % count;
        if (upper_text(row_text(i)).rfind(type_ahead_, 0) == 0) {
            select_rows({i});
            if (kglui_interface::has_instance())
                kglui_interface::instance().set_focus(entry_table_);
            return true;
        }
    }
    return true;
}

void file_dialog::show_sort_indicator()
{
    if (!entry_table_)
        return;
    entry_table_->clear_sort_indicators();
    entry_table_->header(sort_order() / 2)->set_sort_direction(sort_order() % 2 ? 2 : 1);
}

void file_dialog::ensure_extension()
{
    if (!file_name_box_ || filters_.empty())
        return;
    const std::string text = file_name_box_->get_text();
    if (text.empty())
        return;
    const int index = file_type_box_ ? file_type_box_->valid_index() : 0;
    if (index < 0 || index >= static_cast<int>(filters_.size()))
        return;
    const auto& patterns = filters_[static_cast<std::size_t>(index)].patterns;
    const std::string ext = lower_text(split_name(text).second);
    std::string first;
    for (const std::string& p : patterns) {
        const std::string pe = split_name(last_component(p)).second;
        if (pe == ".*")
            continue;
        if (lower_text(pe) == ext)
            return;
        if (first.empty())
            first = pe;
    }
    if (first.empty())
        return;
    file_name_box_->set_text(text + first);
    file_name_box_->search_text_ = text + first;
}

void file_dialog::choose_file_type(int index)
{
    if (!file_type_box_ || index < 0 || index >= static_cast<int>(file_type_box_->entries_.size()))
        return;
    file_type_box_->set_current_index(index);
    file_type_box_->set_tooltip(file_type_box_->entries_[static_cast<std::size_t>(index)].first);
    refresh_table();
    fill_file_name_entries();
}

void file_dialog::validate_file_name(const std::string& text)
{
    if (!file_name_box_ || !entry_table_)
        return;
    file_name_box_->set_text(text);
    // A saved name is what was typed: the box keeps showing it while nothing is selected.
    if (mode_ == save_file)
        file_name_box_->search_text_ = text;
    if (mode_ == open_files) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = text.find('|', start);
            parts.push_back(trimmed(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        std::vector<int> rows;
        for (int i = 0; i < entry_table_->row_count(); ++i)
            if (std::find(parts.begin(), parts.end(), trimmed(row_text(i))) != parts.end())
                rows.push_back(i);
        select_rows(rows);
        file_name_box_->set_text(text);
    } else {
        for (int i = 0; i < entry_table_->row_count(); ++i)
            if (trimmed(row_text(i)) == trimmed(text))
                select_row(i);
    }
    if (!file_name_list_open()) {
        if (!open_selected_folder())
            on_button_0(event());
        else
            open_file_name_list();
    }
}

// ---- input ----

bool file_dialog::on_key(int key, const int& phase)
{
    if (phase != 1)
        return message_box::on_key(key, phase);
    const bool ctrl = system::get_modifier_keys().control;
    switch (key) {
    case key_enter:
        if (mode_ == save_file && file_name_list_open())
            selection_.clear();
        if (!open_selected_folder())
            on_button_0(event());
        return true;
    case key_backspace: go_back(); return true;
    case key_left: go_up(); return true;
    case key_right: open_selected_folder(); return true;
    case key_f2:
        if (selection_.size() == 1)
            rename_selected();
        break;
    default:
        if (ctrl && key == 'C')
            copy_selection(false);
        else if (ctrl && key == 'X')
            copy_selection(true);
        else if (ctrl && key == 'V' && current_folder_)
            paste_into(current_folder_->full_path(), 0);
        else if (!ctrl && key >= '0' && key <= 'Z' && !file_name_list_open() && !(path_label_ && path_label_->is_editing()))
            return type_ahead_select(static_cast<char>(key), steady_ms());
        break;
    }
    return message_box::on_key(key, phase);
}

bool file_dialog::on_mouse_event(const mouse_event& e)
{
    const bool handled = message_box::on_mouse_event(e);
    // Moves and drags (a resize is one) and the release that ends them.
    if (e.state >= 1 && e.state <= 3) {
        remembered_size() = get_size();
        layout();
    }
    return handled;
}

void file_dialog::on_focus_gained(item* focused)
{
    message_box::on_focus_gained(focused);
    if (mode_ == save_file)
        ensure_extension();
}

// ---- the result ----

void file_dialog::finish_with(int button_index, const std::string& text)
{
    result_ = text;
    message_box_button b = get_button(button_index);
    b.e.s_value = text;
    set_button(button_index, b);
    if (button_index == 2)
        message_box::on_button_2(event());
    else
        message_box::on_button_0(event());
}

void file_dialog::on_button_0(event)
{
    if (!entry_table_ || !is_open())
        return;
    const std::string typed = file_name_box_ ? file_name_box_->get_text() : std::string();
    auto refuse_bar = [this](const std::vector<std::string>& paths) {
        for (const std::string& p : paths)
            if (p.find('|') != std::string::npos) {
                ask("The name '" + last_component(p) +
                        "' contains '|', which separates the chosen paths: it cannot be chosen.",
                    {{"OK", 0, event(), 13}}, nullptr);
                return true;
            }
        return false;
    };
    switch (mode_) {
    case open_file: {
        const auto files = selected_file_paths();
        if (files.size() == 1) {
            if (!refuse_bar(files))
                finish_with(0, files[0]);
            return;
        }
        break;
    }
    case open_files:
        if (selection_.empty())
            break;
        if (selection_.size() == 1 && selection_[0]->is_folder()) {
            navigate_to(selection_[0]->full_path(), true);
            if (kglui_interface::has_instance())
                kglui_interface::instance().set_focus(entry_table_);
            return;
        }
        if (!refuse_bar(selected_file_paths()))
            finish_with(0, join_strings(selected_file_paths(), '|'));
        return;
    case choose_folder:
    case choose_folder_2: {
        std::string path;
        if (selection_.size() == 1)
            path = selection_[0]->is_folder() ? selection_[0]->full_path() : selection_[0]->folder();
        else if (current_folder_ && system::is_directory(current_folder_->full_path()))
            path = current_folder_->full_path();
        if (!path.empty()) {
            if (!refuse_bar({path}))
                finish_with(0, path);
            return;
        }
        break;
    }
    case save_file: {
        ensure_extension();
        const std::string name = file_name_box_ ? file_name_box_->get_text() : std::string();
        if (name.empty() || !path_label_)
            return;
        if (!is_plain_name(name) || name.find('|') != std::string::npos) {
            ask("The file name '" + name + "' is not a name inside this folder.", {{"OK", 0, event(), 13}}, nullptr);
            return;
        }
        std::string folder = path_label_->get_text();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string candidate = (folder == "/" ? folder : folder + "/") + name;
        if (!system::file_exists(candidate)) {
            finish_with(0, candidate);
            return;
        }
        event answer;
        answer.event_type = 0;
        answer.s_value = candidate;
        std::vector<message_box_button> buttons;
        for (const auto& [caption, result] : {std::pair<const char*, int>{"Replace", 0}, {"Copy", 1}, {"Cancel", -1}}) {
            answer.i_value = result;
            buttons.push_back({caption, result, answer, -1});
        }
        ask("The file '" + name + "' already exists.\n\nWould you like to replace it or create a copy?",
            std::move(buttons), &file_dialog::on_overwrite_answer);
        return;
    }
    default: return;
    }
    if (!typed.empty())
        ask(std::string("The ") + (mode_ == choose_folder || mode_ == choose_folder_2 ? "folder '" : "file '") + typed +
                "' does not exist.",
            {{"OK", 0, event(), 13}}, nullptr);
}

void file_dialog::on_button_2(event)
{
    if (mode_ != open_files || !is_open())
        return;
    const auto paths = selected_paths_recursive();
    if (paths.empty()) {
        if (file_name_box_)
            ask("The file or folder '" + file_name_box_->get_text() + "' does not exist.", {{"OK", 0, event(), 13}},
                nullptr);
        return;
    }
    for (const std::string& p : paths)
        if (p.find('|') != std::string::npos) {
            ask("The name '" + last_component(p) +
                    "' contains '|', which separates the chosen paths: it cannot be chosen.",
                {{"OK", 0, event(), 13}}, nullptr);
            return;
        }
    finish_with(2, join_strings(paths, '|'));
}

} // namespace kesa::kglui
