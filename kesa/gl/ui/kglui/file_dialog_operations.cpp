// The file browser's file management: copy, cut and paste with their
// questions, merging folders, new folders, renaming in place, drops onto
// folder rows, the save question, and the handlers of the entry view's and
// the folder tree's events. An existing file is only ever replaced by a
// finished copy renamed over it, and a move removes its source only after
// the copy succeeded.
#include <algorithm>

#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/file_dialog_disk.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/log_stream.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/path.h"

namespace kesa::kglui {

namespace {

const message_box_button ok_button{"OK", 0, event(), 13};

std::string parent_of(const std::string& path)
{
    std::string parent;
    return get_parent_path(path, parent) ? parent : std::string();
}

std::string in_folder(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

void file_dialog::ask(const std::string& text, std::vector<message_box_button> buttons,
                      void (file_dialog::*answer)(const event&))
{
    auto* box = new message_box("File browser", text, invalid_id, {0, 0}, true, std::move(buttons));
    if (answer) {
        bool by_button = false;
        for (int i = 0; i < 4; ++i)
            by_button = by_button || box->get_button(i).e.event_type == 0;
        const item_ref alive(this);
        box->set_callback([alive, answer, by_button](const event& e) {
            // An answer that arrives after the dialog closed or went does nothing.
            auto* d = static_cast<file_dialog*>(alive.get());
            if (!d || !d->is_open() || !d->is_visible() || by_button != (e.event_type == 0))
                return;
            (d->*answer)(e);
        });
    }
    if (!kglui_interface::has_instance()) {
        log_warning() << "file_dialog : " << text;
        delete box;
        return;
    }
    kglui_interface::instance().show_message_box(box, true);
}

void file_dialog::close()
{
    set_open(false);
    hide();
    end_paste();
}

void file_dialog::end_paste()
{
    if (paste_moved_ && clipboard_is_cut_) {
        clipboard_is_cut_ = false;
        clipboard_.clear();
    }
    paste_paused_ = false;
    paste_target_.clear();
    paste_moved_ = false;
}

// ---- copy, cut and paste ----

void file_dialog::copy_selection(bool move)
{
    for (const node_ptr& n : selection_) {
        if (n && is_drive_path(n->full_path())) {
            ask("Cannot copy drives or network computers", {ok_button}, nullptr);
            return;
        }
    }
    clipboard_is_cut_ = move;
    clipboard_ = selection_;
}

std::string file_dialog::make_unique_folder(const std::string& path)
{
    std::string tried = path;
    for (int n = 1;; ++n) {
        if (system::make_directory(tried).code != 1)
            return tried;
        tried = path + " (" + std::to_string(n) + ")";
    }
}

bool file_dialog::paste_one_folder(const std::string& src, const std::string& d, bool merge)
{
    const bool copied = merge_folder(src, d);
    if (copied && clipboard_is_cut_) {
        if (!remove_entry(src))
            log_error() << "file_dialog : '" << src << "' was copied to '" << d << "' but could not be removed";
        update_tree_for(parent_of(src));
        update_tree_for(merge ? d : parent_of(d));
        paste_moved_ = true;
    }
    return copied;
}

bool file_dialog::paste_one_file(const std::string& src, const std::string& t, bool replace)
{
    if (is_same_or_inside(src, t)) {
        // The same file reached through another path: replacing it by itself
        // and then removing the source would lose it.
        log_error() << "file_dialog : '" << src << "' and '" << t << "' are the same file: not copied";
        return false;
    }
    const bool copied = copy_file_safely(src, t, replace);
    if (copied && clipboard_is_cut_) {
        if (!remove_entry(src))
            log_error() << "file_dialog : '" << src << "' was copied to '" << t << "' but could not be removed";
        paste_moved_ = true;
    }
    return copied;
}

void file_dialog::paste_into(const std::string& folder, int first)
{
    if (first == 0) {
        paste_folder_ = folder;
        paste_moved_ = false;
    }
    paste_paused_ = false;
    for (int i = first; i < static_cast<int>(clipboard_.size()); ++i) {
        const node_ptr e = clipboard_[static_cast<std::size_t>(i)];
        if (!e)
            continue;
        const std::string src = e->full_path();
        // A link is copied as the link it is, never as the folder it points to.
        const bool as_folder = e->is_folder() && !is_link(src);
        if (as_folder && is_same_or_inside(src, paste_folder_)) {
            ask("Cannot copy a folder inside itself", {ok_button}, nullptr);
            end_paste();
            return;
        }
        const std::string name = last_component(src);
        auto [stem, ext] = as_folder ? std::pair<std::string, std::string>{name, ""} : split_name(name);
        std::string dest = in_folder(paste_folder_, stem);
        if (normalize_dialog_path(parent_of(src)) == normalize_dialog_path(paste_folder_))
            dest += " - Copy";
        if (as_folder) {
            if (system::is_directory(dest)) {
                clipboard_index_ = i;
                paste_target_ = dest;
                paste_paused_ = true;
                ask("The folder '" + name +
                        "' already exists.\n\nWould you like to merge and replace all identical files with the new "
                        "folder's files \nor\n copy to another folder?",
                    {{"Merge and Replace", 0, event(), -1}, {"Copy", 1, event(), -1}, {"Cancel", -1, event(), -1}},
                    &file_dialog::on_folder_exists_answer);
                return;
            }
            const std::string d = make_unique_folder(dest);
            paste_one_folder(src, d, false);
            check_current_folder(utc_file_time_now(), true);
            select_by_path(d);
            continue;
        }
        const std::string f = dest + ext;
        if (entry_exists(f)) {
            clipboard_index_ = i;
            paste_target_ = f;
            paste_paused_ = true;
            ask("The file '" + stem + ext + "' already exists.\n\nWould you like to replace it or copy it to another file?",
                {{"Replace", 0, event(), -1}, {"Copy", 1, event(), -1}, {"Cancel", -1, event(), -1}},
                &file_dialog::on_file_exists_answer);
            return;
        }
        paste_one_file(src, f, false);
        check_current_folder(utc_file_time_now(), true);
        select_by_path(f);
    }
    end_paste();
}

std::string file_dialog::take_paused_source(const event& e)
{
    if (!paste_paused_ || clipboard_index_ >= static_cast<int>(clipboard_.size()))
        return {};
    paste_paused_ = false;
    if (e.i_value == -1) {
        end_paste();
        return {};
    }
    return clipboard_[static_cast<std::size_t>(clipboard_index_)]->full_path();
}

void file_dialog::resume_paste_after(const std::string& pasted)
{
    paste_target_.clear();
    check_current_folder(utc_file_time_now(), true);
    select_by_path(pasted);
    paste_into(paste_folder_, clipboard_index_ + 1);
}

void file_dialog::on_folder_exists_answer(const event& e)
{
    const std::string src = take_paused_source(e);
    if (src.empty())
        return;
    const bool merge = e.i_value == 0;
    const std::string d = merge ? paste_target_ : make_unique_folder(paste_target_);
    paste_one_folder(src, d, merge);
    resume_paste_after(d);
}

void file_dialog::on_file_exists_answer(const event& e)
{
    const std::string src = take_paused_source(e);
    if (src.empty())
        return;
    std::string t = paste_target_;
    const bool replace = e.i_value == 0;
    if (!replace) {
        const std::string parent = parent_of(t);
        const auto [stem, ext] = split_name(last_component(t));
        for (int n = 1; entry_exists(t); ++n)
            t = in_folder(parent, stem + " (" + std::to_string(n) + ")" + ext);
    }
    paste_one_file(src, t, replace);
    resume_paste_after(t);
}

void file_dialog::on_overwrite_answer(const event& e)
{
    if (e.i_value == -1)
        return;
    std::string p = e.s_value;
    if (e.i_value == 1) {
        const std::string parent = parent_of(p);
        const auto [stem, ext] = split_name(last_component(p));
        const std::string n = make_unique_name(
            stem, [&](const std::string& candidate) { return system::file_exists(in_folder(parent, candidate + ext)); });
        p = in_folder(parent, n + ext);
    }
    // "Replace" leaves the existing file alone: the caller's writer replaces it
    // once it has something to put in its place.
    finish_with(0, p);
}

// ---- new folder, rename, drop ----

void file_dialog::new_folder()
{
    if (!current_folder_ || !system::is_directory(current_folder_->full_path()))
        return;
    const std::string folder = current_folder_->full_path();
    const std::string d = make_unique_folder(in_folder(folder, "New folder"));
    update_tree_for(folder);
    check_current_folder(utc_file_time_now(), true);
    select_by_path(d);
    rename_selected();
}

bool file_dialog::rename_row(int row, const std::string& new_text, const std::string& previous_text)
{
    auto* cell = entry_table_ ? dynamic_cast<table_cell*>(entry_table_->cell_at(row, 0)) : nullptr;
    if (!cell || !current_folder_)
        return false;
    cell->set_editable(false);
    const node_ptr node = entry_of_row(row);
    if (!node)
        return false;
    const std::string folder = current_folder_->full_path();
    const std::string target = in_folder(folder, new_text);
    bool ok = is_plain_name(new_text);
    if (!ok)
        log_warning() << "file_dialog : '" << new_text << "' is not a name inside '" << folder << "': not renamed";
    ok = ok && system::move_file(node->full_path(), target);
    if (!ok) {
        cell->set_text(previous_text);
        return false;
    }
    update_tree_for(folder);
    check_current_folder(utc_file_time_now(), true);
    select_by_path(target);
    return true;
}

void file_dialog::drop_on_row(int row, bool on_tree)
{
    node_ptr node;
    if (on_tree) {
        if (const list_item* r = folder_tree_ ? folder_tree_->item_at(row) : nullptr)
            node = find_node(r->custom_id_);
    } else {
        node = entry_of_row(row);
    }
    if (!node || !node->is_folder())
        return;
    const std::string target = normalize_dialog_path(node->full_path());
    for (const node_ptr& n : selection_) {
        if (!n)
            continue;
        if (is_drive_path(n->full_path())) {
            ask("Cannot drag drives or network computers", {ok_button}, nullptr);
            return;
        }
        if (normalize_dialog_path(parent_of(n->full_path())) == target)
            return; // already there
    }
    clipboard_is_cut_ = true;
    clipboard_ = selection_;
    paste_into(target, 0);
    check_current_folder(utc_file_time_now(), true);
}

// ---- event handlers ----

void file_dialog::on_table_event(const event& e)
{
    if (!entry_table_)
        return;
    switch (e.event_type) {
    case 5: {
        const node_ptr n = entry_of_row(static_cast<int>(e.a_data));
        if (!n)
            return;
        if (n->is_folder()) {
            navigate_to(n->full_path(), true);
            if (kglui_interface::has_instance())
                kglui_interface::instance().set_focus(entry_table_);
        } else {
            on_button_0(event());
        }
        return;
    }
    case 7: rename_row(static_cast<int>(e.a_data), e.s_value, e.s_data); return;
    case 10: drop_on_row(row_at(static_cast<int>(e.b_data)), false); return;
    case 13: select_rows(entry_table_->get_selection().rows()); return;
    case 38:
        sort_order() = e.i_value * 2 + (e.b_value ? 0 : 1);
        show_sort_indicator();
        refresh_table();
        return;
    default: return;
    }
}

void file_dialog::on_tree_event(const event& e)
{
    if (!folder_tree_)
        return;
    if (bookmarks_list_)
        bookmarks_list_->clear_selection();
    if (places_list_)
        places_list_->clear_selection();
    const list_item* chosen = folder_tree_->get_selected_item();
    switch (e.event_type) {
    case 5:
        if (chosen) {
            if (chosen->collapsed_)
                expand_tree_row(chosen->custom_id_);
            else
                collapse_tree_row(chosen->custom_id_);
        }
        return;
    case 10: drop_on_row(static_cast<int>(e.c_data), true); return;
    case 13:
        if (chosen) {
            if (const node_ptr n = find_node(chosen->custom_id_))
                navigate_to(n->full_path(), true);
            else if (chosen->get_text() == "Computer")
                navigate_to("Computer", true);
        }
        return;
    case 19:
    case 20: {
        const list_item* row = folder_tree_->item_at(e.type == 14 ? e.id : static_cast<int>(e.i_value));
        if (!row)
            return;
        if (e.event_type == 19)
            collapse_tree_row(row->custom_id_);
        else
            expand_tree_row(row->custom_id_);
        return;
    }
    default: return;
    }
}

} // namespace kesa::kglui
