#include "kesa/monitoring/view/hierarchy.h"

#include <algorithm>
#include <cstdio>

#include "kesa/kesa_utils.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/string_utils.h"

namespace kesa::monitoring::view {

namespace {

const rgba black{0.0, 0.0, 0.0, 1.0};

/// Below 2147483647 a minimum has seen a sample: the untouched value is the
/// largest double.
constexpr double no_data_limit = 2147483647.0;

/// Removes `item` from its parent's children, when the parent is still there.
void detach_from_parent(const item_ptr& item)
{
    if (const item_ptr parent = item->parent_.lock()) {
        auto& siblings = parent->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    }
}

/// Queues the topmost rows of a subtree for removal and forgets them all:
/// removing a row takes the rows below it along.
void orphan_rows(hierarchy_item_metadata& item, std::vector<hierarchy_row*>& orphans)
{
    if (item.row_) {
        orphans.push_back(item.row_);
        mark_subtree(item, 0);
        return;
    }
    for (const item_ptr& child : item.children_)
        orphan_rows(*child, orphans);
}

bool mark_search(hierarchy_item_metadata& item, const std::vector<std::string>& words)
{
    bool descendant = false;
    for (const item_ptr& child : item.children_)
        descendant = mark_search(*child, words) || descendant;
    bool match = false;
    if (!words.empty()) {
        const std::string name = string_utils::to_lower(item.name_);
        for (const std::string& word : words)
            if (name.find(word) != std::string::npos) {
                match = true;
                break;
            }
    }
    item.visible_ = match || descendant;
    return item.visible_;
}

std::int32_t count_ancestors(const hierarchy_item_metadata& item)
{
    std::int32_t depth = 0;
    for (item_ptr parent = item.parent_.lock(); parent; parent = parent->parent_.lock())
        ++depth;
    return depth;
}

/// From dark green (t = 0 at a = 0) to yellow (at b), then to red (at 1).
rgba ramp(double a, double b)
{
    auto mix = [](const rgba& from, const rgba& to, double t) {
        t = std::clamp(t, 0.0, 1.0);
        return rgba{(1 - t) * from.red + t * to.red, (1 - t) * from.green + t * to.green,
                    (1 - t) * from.blue + t * to.blue, 1.0};
    };
    const rgba green{0.0, 0.3, 0.0, 1.0};
    const rgba yellow{0.9, 0.9, 0.0, 1.0};
    const rgba red{0.8, 0.0, 0.0, 1.0};
    if (a < b)
        return mix(green, yellow, b > 0.0 ? a / b : 1.0);
    // A threshold at or above 1 leaves no room for the upper half.
    return mix(yellow, red, b < 1.0 ? (a - b) / (1.0 - b) : 1.0);
}

bool has_cpu_data(const profiler& record)
{
    return record.get_cpu_min() < no_data_limit;
}

bool has_gpu_data(const profiler& record)
{
    return record.get_gpu_min() < no_data_limit;
}

bool column_has_data(std::int32_t column, const profiler& record)
{
    return column <= 4 ? has_cpu_data(record) : has_gpu_data(record);
}

} // namespace

bool hierarchy_item_metadata::filter_active()
{
    bool descendant = false;
    for (const item_ptr& child : children_)
        descendant = child->filter_active() || descendant;
    visible_ = active_ || descendant;
    return visible_;
}

bool hierarchy_item_metadata::filter_plotted()
{
    bool descendant = false;
    for (const item_ptr& child : children_)
        descendant = child->filter_plotted() || descendant;
    visible_ = plotted_ || descendant;
    return visible_;
}

void hierarchy_item_metadata::set_visible(bool visible)
{
    visible_ = visible;
    for (const item_ptr& child : children_)
        child->set_visible(visible);
}

hierarchy_row_desc make_hierarchy_row(const std::string& name, std::int32_t kind, std::uint32_t id, bool active,
                                      std::int32_t depth)
{
    hierarchy_row_desc desc;
    desc.text = name;
    desc.value = id;
    desc.kind = kind;
    desc.text_colour = active ? rgba{1.0, 1.0, 1.0, 1.0} : rgba{0.5, 0.5, 0.5, 1.0};
    desc.row_style = active ? 15 : 57;
    desc.cell_count = kind == ik_section ? 10 : 0;
    desc.width = 380 - 10 * depth;
    return desc;
}

item_ptr hierarchy_data::find_item(const std::string& host, std::uint32_t id) const
{
    const auto items = hierarchy_items_.find(host);
    if (items == hierarchy_items_.end())
        return nullptr;
    const auto item = items->second.find(id);
    return item == items->second.end() ? nullptr : item->second;
}

bool hierarchy_data::expire_hosts(std::int64_t now_ms, const std::string& keep)
{
    bool dropped = false;
    for (auto it = last_heard_ms_.begin(); it != last_heard_ms_.end();) {
        if (it->first == keep || now_ms - it->second <= host_expiry_ms_) {
            ++it;
            continue;
        }
        const auto items = hierarchy_items_.find(it->first);
        if (items != hierarchy_items_.end()) {
            for (const auto& [id, item] : items->second) {
                if (item->kind_ == ik_host) {
                    orphan_rows(*item, orphan_rows_);
                    detach_from_parent(item);
                }
                item->state_ = is_dead;
            }
            hierarchy_items_.erase(items);
        }
        latest_frames_.erase(it->first);
        it = last_heard_ms_.erase(it);
        dropped = true;
    }
    return dropped;
}

item_ptr make_hierarchy_root()
{
    auto root = std::make_shared<hierarchy_item_metadata>();
    root->kind_ = ik_root;
    root->state_ = is_shown;
    return root;
}

item_ptr merge_hierarchy_item(std::int64_t stamp, const std::string& name, bool active, const item_ptr& parent,
                              item_map& new_items)
{
    std::string path = join_section_path(parent->path_, name);
    const std::uint32_t id = section_id(path);
    const auto found = new_items.find(id);
    if (found == new_items.end()) {
        auto item = std::make_shared<hierarchy_item_metadata>();
        item->active_ = active;
        item->path_ = std::move(path);
        item->id_ = id;
        item->name_ = name;
        item->state_ = is_new;
        item->stamp_ = stamp;
        item->parent_ = parent;
        item->kind_ = parent->kind_ == ik_root ? ik_host : parent->kind_ == ik_host ? ik_thread : ik_section;
        parent->children_.push_back(item);
        new_items.emplace(id, item);
        return item;
    }
    item_ptr item = found->second;
    // An item that got no row yet (the list was not updated since the last
    // message, or a search hid it) still needs one.
    item->state_ = item->row_ ? is_shown : is_new;
    if (item->kind_ == ik_host) {
        // Every message brings a new root.
        item->parent_ = parent;
        parent->children_.push_back(item);
    }
    if (item->stamp_ < stamp) {
        item->stamp_ = stamp;
        if (item->active_ != active) {
            item->active_ = active;
            item->state_ = is_changed;
        }
    }
    return item;
}

void merge_hierarchy_subtree(std::int64_t stamp, const profiler_data_header& node, const item_ptr& parent,
                             item_map& new_items)
{
    const item_ptr item = merge_hierarchy_item(stamp, node.name_, node.active_, parent, new_items);
    for (const auto& child : node.children_)
        merge_hierarchy_subtree(stamp, *child, item, new_items);
}

void mark_subtree(hierarchy_item_metadata& item, std::int32_t state)
{
    item.row_ = nullptr;
    if (state != 0)
        item.state_ = state;
    for (const item_ptr& child : item.children_)
        mark_subtree(*child, state);
}

void collect_descendants(const item_ptr& item, std::vector<item_ptr>& list)
{
    for (const item_ptr& child : item->children_) {
        list.push_back(child);
        collect_descendants(child, list);
    }
}

void on_hierarchy_message(hierarchy_panel& panel, hierarchy_data& data, const server_message& message, bool local,
                          std::int64_t now_ms)
{
    const item_ptr root = make_hierarchy_root();
    const std::string& host = message.host;
    item_map new_items;
    {
        std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
        const auto previous = data.hierarchy_items_.find(host);
        if (previous != data.hierarchy_items_.end()) {
            for (const auto& [id, item] : previous->second) {
                if (item->state_ == is_dead) {
                    // Its parent may live on: a section that comes and goes
                    // must not pile up dead children there.
                    detach_from_parent(item);
                    continue;
                }
                if (item->state_ == is_stale && !item->parent_.expired()) {
                    item->state_ = is_dead;
                    // The row goes at the next update rather than staying
                    // in the list until a reset.
                    if (item->row_)
                        data.orphan_rows_.push_back(item->row_);
                    item->row_ = nullptr;
                    for (const item_ptr& child : item->children_)
                        mark_subtree(*child, is_dead);
                    item->children_.clear();
                    detach_from_parent(item);
                    continue;
                }
                item->state_ = is_stale;
                new_items.emplace(id, item);
            }
        }

        const item_ptr host_item = merge_hierarchy_item(message.timestamp, host, true, root, new_items);
        host_item->name_ = local ? "(LOCAL) " + host : host;
        for (const auto& thread : message.root.children_)
            merge_hierarchy_subtree(message.timestamp, *thread, host_item, new_items);

        data.hierarchy_items_[host] = new_items;
        data.last_heard_ms_[host] = now_ms;
        data.expire_hosts(now_ms, host);
        // One root holds every host, so that searches and filters reach
        // them all, not only the host that spoke last.
        root->children_.clear();
        for (const auto& [name, items] : data.hierarchy_items_)
            for (const auto& [id, item] : items)
                if (item->kind_ == ik_host) {
                    item->parent_ = root;
                    root->children_.push_back(item);
                }
        data.hierarchy_root_ = root;
    }
    panel.set_flags(hierarchy_panel::rebuild);
}

void hierarchy_panel::update(hierarchy_data& data, hierarchy_list& list, const frame_records* recorded)
{
    const std::uint32_t flags = flags_.exchange(0);
    if (flags & refit)
        list.refit();
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    if (flags & reset)
        reset_rows(data, list);
    if ((flags & rebuild) || !data.orphan_rows_.empty())
        rebuild_rows(data, list, (flags & collapse) != 0);
    if (flags & (live_values | recorded_values))
        refresh_values(data, list, (flags & live_values) != 0, (flags & recorded_values) ? recorded : nullptr);
    if (flags & swatches)
        refresh_plot_swatches(data, list);
}

void hierarchy_panel::reset_rows(hierarchy_data& data, hierarchy_list& list)
{
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    list.clear();
    data.orphan_rows_.clear();
    for (const auto& [host, items] : data.hierarchy_items_)
        for (const auto& [id, item] : items) {
            item->row_ = nullptr;
            if (item->state_ == is_stale)
                item->state_ = is_dead;
            else if (item->state_ == is_changed || item->state_ == is_shown)
                item->state_ = is_new;
        }
}

void hierarchy_panel::rebuild_rows(hierarchy_data& data, hierarchy_list& list, bool collapse_new)
{
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    list.begin_batch();
    // Queued children come before their ancestors, so no row is removed twice.
    for (hierarchy_row* row : data.orphan_rows_)
        list.remove_row(row);
    data.orphan_rows_.clear();
    for (const auto& [host, items] : data.hierarchy_items_)
        for (const auto& [id, item] : items) {
            if (item->state_ == is_stale && item->row_) {
                list.remove_row(item->row_);
                item->row_ = nullptr;
                item->state_ = is_dead;
                for (const item_ptr& child : item->children_)
                    mark_subtree(*child, is_dead);
            } else if (item->state_ == is_new || item->state_ == is_changed) {
                show_item(item, list, collapse_new);
            }
        }
    list.end_batch();
}

void hierarchy_panel::show_item(const item_ptr& item, hierarchy_list& list, bool collapse_new)
{
    const item_ptr parent = item->parent_.lock();
    if (item->kind_ != ik_host && parent)
        show_item(parent, list, collapse_new);
    if (item->state_ != is_new && item->state_ != is_changed)
        return;
    std::vector<item_ptr> descendants;
    if (item->state_ == is_changed) {
        if (item->row_)
            list.remove_row(item->row_);
        mark_subtree(*item, is_new);
        collect_descendants(item, descendants);
    }
    if (!item->visible_)
        return;
    hierarchy_row* parent_row = nullptr;
    if (item->kind_ != ik_host) {
        // A section whose parent has no row (yet) waits for it.
        if (!parent || !parent->row_)
            return;
        parent_row = parent->row_;
    }
    const hierarchy_row_desc desc =
        make_hierarchy_row(item->name_, item->kind_, item->id_, item->active_, count_ancestors(*item));
    item->row_ = list.add_row(parent_row, desc, collapse_new);
    item->state_ = is_shown;
    for (const item_ptr& descendant : descendants)
        show_item(descendant, list, collapse_new);
}

void hierarchy_panel::refresh_values(hierarchy_data& data, hierarchy_list& list, bool live,
                                     const frame_records* recorded)
{
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    list.begin_batch();
    if (live) {
        const bool recording = recorder_ && recorder_->is_recording();
        for (const auto& [host, records] : data.latest_frames_) {
            const auto items = data.hierarchy_items_.find(host);
            if (items == data.hierarchy_items_.end())
                continue;
            for (const auto& record : records) {
                const auto found = items->second.find(record->get_id());
                if (found == items->second.end())
                    continue;
                const hierarchy_item_metadata& item = *found->second;
                if (item.state_ == is_stale || item.state_ == is_changed || !item.active_ || !item.row_ ||
                    !list.has_cells(item.row_))
                    continue;
                for (std::int32_t i = 0; i < statistic_columns; ++i)
                    list.set_cell(item.row_, i + 1, statistic_text(i, *record), statistic_colour(i, *record));
                if (recording) {
                    std::lock_guard<std::recursive_mutex> recorder_lock(recorder_->get_mutex());
                    if (recording_session* session = recorder_->get_session()) {
                        recorder_->add_section(item);
                        recorder_->write_row(*record, *session);
                    }
                }
            }
        }
        if (recording && report_assertion(recorder_->get_session() != nullptr, "( session_ != nullptr )",
                                          __FILE__, __LINE__))
            recorder_->end_frame();
        data.latest_frames_.clear();
    }
    if (recorded) {
        for (const auto& [host, items] : data.hierarchy_items_)
            for (const auto& [id, item] : items) {
                if (item->state_ == is_stale || !item->row_ || !list.has_cells(item->row_))
                    continue;
                const auto found = recorded->find(id);
                for (std::int32_t i = 0; i < statistic_columns; ++i) {
                    if (found != recorded->end())
                        list.set_cell(item->row_, i + 1, statistic_text(i, *found->second),
                                      statistic_colour(i, *found->second));
                    else
                        list.set_cell(item->row_, i + 1, "...", black);
                }
            }
    }
    list.end_batch();
}

void hierarchy_panel::refresh_plot_swatches(hierarchy_data& data, hierarchy_list& list)
{
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    for (const auto& [host, items] : data.hierarchy_items_)
        for (const auto& [id, item] : items) {
            if (item->kind_ == ik_host || item->kind_ == ik_thread || item->state_ < is_new || !item->active_ ||
                !item->row_ || !list.has_cells(item->row_))
                continue;
            list.set_cell(item->row_, 10, std::string(), item->plot_colour_);
        }
}

void hierarchy_panel::apply_search(hierarchy_data& data, const std::string& text, hierarchy_list& list,
                                   bool playing_back)
{
    if (text.empty()) {
        clear_search(data, list, playing_back);
        return;
    }
    std::vector<std::string> words;
    for (std::string& word : string_utils::split(string_utils::to_lower(text), ' '))
        if (!word.empty())
            words.push_back(std::move(word));
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    if (data.hierarchy_root_)
        mark_search(*data.hierarchy_root_, words);
    set_flags(rebuild | collapse | swatches | (playing_back ? recorded_values : live_values));
    reset_rows(data, list);
    rebuild_rows(data, list, true);
}

void hierarchy_panel::clear_search(hierarchy_data& data, hierarchy_list& list, bool playing_back)
{
    std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
    if (data.hierarchy_root_)
        data.hierarchy_root_->set_visible(true);
    set_flags(rebuild | reset | collapse | (playing_back ? recorded_values : live_values));
    rebuild_rows(data, list, true);
}

double statistic_value(std::int32_t column, const profiler& record)
{
    if (column < 0 || column >= statistic_columns || !column_has_data(column, record))
        return 0.0;
    switch (column) {
    case 0:
        return record.get_num_iter();
    case 1:
        return record.get_cpu_min();
    case 2:
        return record.get_cpu_total() / std::max(record.get_num_iter(), 1);
    case 3:
        return record.get_cpu_max();
    case 4:
        return record.get_cpu_usage();
    case 5:
        return record.get_gpu_min();
    case 6:
        return record.get_gpu_total() / std::max(record.get_gpu_count(), 1);
    case 7:
        return record.get_gpu_max();
    default:
        return record.get_gpu_usage();
    }
}

std::string statistic_text(std::int32_t column, const profiler& record)
{
    if (column < 0 || column >= statistic_columns || !column_has_data(column, record))
        return "-";
    char text[64];
    if (column == 0)
        std::snprintf(text, sizeof(text), "%5d", record.get_num_iter());
    else if (column == 4 || column == 8)
        std::snprintf(text, sizeof(text), "%0.1f", statistic_value(column, record));
    else
        std::snprintf(text, sizeof(text), "%0.4f", statistic_value(column, record));
    return text;
}

rgba statistic_colour(std::int32_t column, const profiler& record)
{
    if (column < 0 || column >= statistic_columns || !column_has_data(column, record))
        return black;
    if (column == 0)
        return record.get_num_iter() > 62 ? rgba{1.0, 0.0, 0.0, 1.0} : black;
    if (column == 4 || column == 8)
        return ramp(statistic_value(column, record) * 0.02, 0.3);
    const auto& manager = profiler_manager::instance();
    double scale = manager.get_red_threshold();
    if (!(scale > 0.0))
        scale = 1.0;
    return ramp(statistic_value(column, record) / scale, manager.get_yellow_threshold() / scale);
}

} // namespace kesa::monitoring::view
