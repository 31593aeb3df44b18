// The file browser's folder tree and its polling of the disk: rows listed
// on demand, re-listed when their folder changed, drive rows following the
// mounted volumes, and the shown folder followed (or left for its nearest
// existing parent) at most once a second, only while the dialog is drawn.
#include <algorithm>

#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/file_dialog_disk.h"
#include "kesa/kesa_utils.h"
#include "kesa/string_utils.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/system_info.h"

namespace kesa::kglui {

namespace {

using node_ptr = file_dialog::node_ptr;

std::vector<node_ptr> sorted_by_name(std::vector<node_ptr> nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const node_ptr& a, const node_ptr& b) { return string_utils::natural_compare(a->name(), b->name()) < 0; });
    return nodes;
}

std::vector<node_ptr> list_subfolders(const std::string& path)
{
    auto fresh = std::make_shared<system::file_structure>("", path, true, 0, 0, "File folder", 0, 0);
    system::list_folder(fresh, path, 1, system::list_folders, false);
    return sorted_by_name(fresh->folders());
}

// The kernel stamps changes with a clock that runs up to a few ticks behind
// the one read here: a change made just after a poll can carry a time just
// before it. Times that close to the last poll count as changes (a re-list
// that finds nothing new rebuilds nothing).
constexpr std::uint64_t change_slack = 1000000; // 100 ms in file-time units

} // namespace

list_item* file_dialog::make_tree_row(const node_ptr& node, int level)
{
    auto* row = new list_item(node->name(), node->id());
    row->set_tooltip(node->full_path());
    row->set_style(57);
    row->set_string_id_direct("Folder tree");
    row->set_drop_acceptance(true, {}, drag_types());
    row->has_children_ = true;
    row->collapsed_ = true;
    row->level_ = level;
    row->editable_ = false;
    return row;
}

node_ptr file_dialog::find_node(int id) const
{
    if (!computer_root_)
        return {};
    if (id == computer_root_->id())
        return computer_root_;
    return computer_root_->find_by_id(id);
}

int file_dialog::tree_row_of(int node_id) const
{
    return folder_tree_ ? folder_tree_->index_of_row_id(node_id) : -1;
}

bool file_dialog::is_drive_path(const std::string& path) const
{
    const std::string p = normalize_dialog_path(path);
    if (p == "Computer" || p == "Network" || p == "/")
        return true;
    for (const std::string& d : drive_source()())
        if (normalize_dialog_path(d) == p)
            return true;
    return false;
}

void file_dialog::expand_tree_row(int row_value)
{
    if (!folder_tree_ || !computer_root_ || row_value == computer_root_->id())
        return;
    const node_ptr node = find_node(row_value);
    list_item* row = folder_tree_->find_row_by_id(row_value);
    if (!node || !row)
        return;
    for (const node_ptr& child : node->children())
        node->remove_child(child);
    for (const node_ptr& child : list_subfolders(node->full_path()))
        node->add_child(child);
    folder_tree_->remove_children(row);
    const int index = folder_tree_->index_of(row);
    int at = index + 1;
    for (const node_ptr& child : node->children())
        folder_tree_->insert_list_item(make_tree_row(child, row->level_ + 1), at++, row->level_ + 1);
    row->has_children_ = node->child_count() > 0;
    row->collapsed_ = false;
    folder_tree_->update_size();
}

void file_dialog::collapse_tree_row(int row_value)
{
    if (!folder_tree_ || !computer_root_ || row_value == computer_root_->id())
        return;
    list_item* row = folder_tree_->find_row_by_id(row_value);
    if (!row)
        return;
    folder_tree_->remove_children(row);
    row->collapsed_ = true;
    folder_tree_->update_size();
}

void file_dialog::update_tree_for(const std::string& path)
{
    if (!folder_tree_ || (path.size() > 2 && path.rfind("\\\\", 0) == 0))
        return;
    const std::string wanted = normalize_dialog_path(path);
    std::vector<std::pair<node_ptr, int>> matches;
    for (const list_item* row : folder_tree_->rows()) {
        const node_ptr node = find_node(row->custom_id_);
        if (node && node != computer_root_ && normalize_dialog_path(node->full_path()) == wanted)
            matches.emplace_back(node, row->level_);
    }
    const std::uint64_t now = utc_file_time_now();
    for (const auto& [node, depth] : matches)
        update_tree_node(node, depth, now, true);
}

void file_dialog::update_tree_node(const node_ptr& node, int depth, std::uint64_t now, bool force)
{
    if (!node || !folder_tree_)
        return;
    if (!force && (!node->is_folder() || system::get_last_write_time(node->full_path()) + change_slack <= last_poll_time_))
        return;
    list_item* parent_row = folder_tree_->find_row_by_id(node->id());
    const bool rows_shown = parent_row && !parent_row->collapsed_;
    const auto old_children = sorted_by_name(node->folders());
    const auto fresh = list_subfolders(node->full_path());
    auto key = [](const node_ptr& n) { return lower_text(n->full_path()); };
    std::size_t i = 0, j = 0;
    while (i < old_children.size() || j < fresh.size()) {
        const bool take_old =
            j == fresh.size() || (i < old_children.size() && key(old_children[i]) < key(fresh[j]));
        const bool take_new =
            !take_old && (i == old_children.size() || key(fresh[j]) < key(old_children[i]));
        if (take_old) { // vanished from the disk
            if (list_item* r = folder_tree_->find_row_by_id(old_children[i]->id()))
                folder_tree_->remove_row(r);
            node->remove_child(old_children[i]);
            ++i;
        } else if (take_new) {
            const node_ptr& child = fresh[j];
            node->add_child(child);
            if (rows_shown) {
                int at = i < old_children.size() ? tree_row_of(old_children[i]->id()) : -1;
                if (at < 0)
                    at = folder_tree_->index_of(parent_row) +
                         static_cast<int>(folder_tree_->get_descendants(parent_row).size()) + 1;
                folder_tree_->insert_list_item(make_tree_row(child, depth + 1), at, depth + 1);
            }
            update_tree_node(child, depth + 1, now, false);
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    if (parent_row) {
        parent_row->has_children_ = node->count_folders() > 0 || parent_row->collapsed_;
        if (!parent_row->collapsed_)
            for (const node_ptr& child : node->folders())
                update_tree_node(child, depth + 1, now, false);
    }
    folder_tree_->update_size();
}

void file_dialog::refresh_drives()
{
    if (!computer_root_)
        return;
    std::vector<std::string> drives = drive_source()();
    // Mount points come in mounting order; merged sorted, rows keep one order.
    std::sort(drives.begin(), drives.end());
    drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
    std::vector<node_ptr> kids = computer_root_->folders();
    std::size_t i = 0, j = 0;
    auto add_drive = [&](const std::string& drive, std::size_t position) {
        std::string label = system::is_directory(drive) ? system::get_volume_name(drive) : std::string();
        if (label.empty())
            label = "Local Disk";
        auto node = std::make_shared<system::file_structure>(label + " ( " + drive + " )", drive, true, 0, 0,
                                                             "File folder", 0, 0);
        computer_root_->insert_child(node, static_cast<unsigned>(position));
        kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(position), node);
        if (!folder_tree_)
            return;
        int at = folder_tree_->row_count();
        if (position + 1 < kids.size()) {
            const int folder_tree_item_list_index = tree_row_of(kids[position + 1]->id());
            if (!KESA_ASSERT(folder_tree_item_list_index != -1))
                return;
            at = folder_tree_item_list_index;
        }
        folder_tree_->insert_list_item(make_tree_row(node, 1), at, 1);
    };
    while (i < drives.size() || j < kids.size()) {
        if (j == kids.size() || (i < drives.size() && drives[i] < kids[j]->folder())) {
            add_drive(drives[i], j);
            ++i;
            ++j;
        } else if (i == drives.size() || kids[j]->folder() < drives[i]) {
            if (folder_tree_)
                if (list_item* r = folder_tree_->find_row_by_id(kids[j]->id()))
                    folder_tree_->remove_row(r);
            computer_root_->remove_child(kids[j]);
            kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            ++i;
            ++j;
        }
    }
    if (folder_tree_)
        folder_tree_->update_size();
}

void file_dialog::check_current_folder(std::uint64_t now, bool force)
{
    if (!current_folder_)
        return;
    const std::string q = current_folder_->full_path();
    if (q == "Computer" || q == "Network" || force) {
        navigate_to(q, false);
        return;
    }
    if (system::is_directory(q)) {
        const std::uint64_t t = system::get_last_write_time(q);
        if (now > t && t + change_slack > last_poll_time_)
            navigate_to(q, false);
        return;
    }
    std::string p = q;
    std::string parent;
    while (get_parent_path(p, parent) && parent != p) {
        p = parent;
        if (system::is_directory(p)) {
            navigate_to(p, false);
            return;
        }
    }
    navigate_to(q.rfind("\\\\", 0) == 0 ? "Network" : "Computer", false);
}

void file_dialog::poll_disk(std::int64_t now_ms)
{
    if (now_ms - last_poll_ms_ <= 1000)
        return;
    const std::uint64_t now = utc_file_time_now();
    refresh_drives();
    check_current_folder(now, false);
    last_poll_time_ = now;
    last_poll_ms_ = now_ms;
}

void file_dialog::on_draw(const point& position, double alpha)
{
    if (is_open())
        poll_disk(steady_ms());
    if (mode_ == save_file && selection_.empty() && file_name_box_ && !file_name_box_->search_text_.empty())
        file_name_box_->set_text(file_name_box_->search_text_);
    message_box::on_draw(position, alpha);
}

} // namespace kesa::kglui
