// The profiler view's hierarchy: the tree of hosts, thread roots and
// sections merged from the hierarchy messages of every host, the latest
// frame data of each host, and the hierarchy list's rows with their nine
// statistic cells. The list itself belongs to the UI toolkit and is reached
// through `hierarchy_list`; the plots through `plot_feed`.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/monitoring/profiler_recorder.h"

namespace kesa::monitoring {

class profiler;
struct profiler_data_header;
struct server_message;

namespace view {

/// Red, green, blue and alpha from 0 to 1.
struct rgba {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    bool operator==(const rgba&) const = default;
};

/// A row of the hierarchy list; defined and owned by the list.
class hierarchy_row;

enum item_state : std::int32_t {
    /// No row; dropped by the host's next hierarchy message.
    is_dead = 1,
    /// Missing from the host's latest hierarchy message; its row goes at the next rebuild.
    is_stale = 2,
    /// New or reset: needs a row, made when it is visible.
    is_new = 3,
    /// Its enabled state changed: its row and the rows below are made again.
    is_changed = 4,
    /// Has its row (or was carried by a message before its row was made).
    is_shown = 5,
};

enum item_kind : std::int32_t {
    ik_root = 0,
    ik_host = 1,
    ik_thread = 2,
    ik_section = 3,
};

/// One node of the merged tree.
struct hierarchy_item_metadata {
    /// The item's row while it is shown (owned by the list).
    hierarchy_row* row_ = nullptr;
    /// The parent's path, "\" and the name; starts with the plain host name.
    std::string path_;
    /// The section name; for a host item its name, "(LOCAL) " first for this host.
    std::string name_;
    /// The hash of `path_`: the id of the section's record on its host.
    std::uint32_t id_ = 0;
    bool active_ = true;
    /// Only visible items get rows (search and filters).
    bool visible_ = true;
    std::int32_t state_ = is_new;
    std::int32_t kind_ = ik_section;
    bool plotted_ = false;
    rgba plot_colour_;
    /// Timestamp of the newest hierarchy message that carried the item.
    std::int64_t stamp_ = 0;
    std::weak_ptr<hierarchy_item_metadata> parent_;
    std::vector<std::shared_ptr<hierarchy_item_metadata>> children_;

    /// Visible when active or when a descendant is; returns the result.
    bool filter_active();
    /// Visible when plotted or when a descendant is; returns the result.
    bool filter_plotted();
    /// Sets `visible_` over the subtree.
    void set_visible(bool visible);
    /// Changes the item to `active` when it differs; then its children,
    /// unless this activates without `recursive`: a deactivation always
    /// reaches the whole subtree.
    void set_active_down(bool active, bool recursive);
    /// Changes the item (with `state`) when it differs, then its ancestors.
    void set_active_up(bool active, std::int32_t state);
    /// State 4, `active`, stamped, and the current store told.
    void change_active(bool active);
};

/// The thread id in a section path (host, thread id, names joined by "\").
std::uint32_t thread_id_of_path(const std::string& path);

using item_ptr = std::shared_ptr<hierarchy_item_metadata>;
/// Items by id, in unsigned order.
using item_map = std::map<std::uint32_t, item_ptr>;

/// What a row of the list shows and how it looks.
struct hierarchy_row_desc {
    std::string text;
    /// The row's value: the item id.
    std::uint32_t value = 0;
    std::int32_t kind = ik_section;
    /// White when active, grey when not.
    rgba text_colour;
    /// Row style 15 when active, 57 when not; toggle style 57.
    std::int32_t row_style = 15;
    std::int32_t toggle_style = 57;
    /// Section rows: nine statistic cells ("...") and the colour swatch.
    std::int32_t cell_count = 0;
    /// Minimum and maximum width: 380 less 10 per ancestor.
    std::int32_t width = 0;
};

hierarchy_row_desc make_hierarchy_row(const std::string& name, std::int32_t kind, std::uint32_t id, bool active,
                                      std::int32_t depth);

/// The toolkit list that shows the rows, as the hierarchy panel uses it.
class hierarchy_list {
public:
    virtual ~hierarchy_list() = default;
    /// Brackets a batch of changes: the list lays itself out once at the end.
    virtual void begin_batch() {}
    virtual void end_batch() {}
    /// Removes every row and resets the scrolling.
    virtual void clear() = 0;
    /// Appends a row at the top level (no parent) or as the last child of
    /// `parent`; `collapsed` hides its future children until expanded.
    virtual hierarchy_row* add_row(hierarchy_row* parent, const hierarchy_row_desc& desc, bool collapsed) = 0;
    /// Removes a row together with every row below it.
    virtual void remove_row(hierarchy_row* row) = 0;
    virtual bool has_cells(const hierarchy_row* row) const = 0;
    /// Cell 1 to 9: a statistic; cell 10: the plot colour swatch.
    virtual void set_cell(hierarchy_row* row, std::int32_t index, const std::string& text, const rgba& colour) = 0;
    /// The list's container takes the height of the plot panel.
    virtual void refit() {}
};

/// The plots of chosen sections, as the hierarchy feeds them.
class plot_feed {
public:
    virtual ~plot_feed() = default;
    /// A new live record for the section's plot (nothing when it has none).
    virtual void update_source(std::uint32_t id, const profiler& record) = 0;
    /// The record shown for the section during playback.
    virtual void set_source_record(std::uint32_t id, const profiler& record) = 0;
    virtual void set_cursor_frame(float frame) = 0;
    /// Removes every plot.
    virtual void clear_sources() = 0;
    /// Pending work of the plots: 0x4 data changed, 0x8 rebuild.
    virtual void set_flags(std::uint32_t bits) = 0;
};

/// What the view received: each host's tree of items and latest frame data.
struct hierarchy_data {
    /// Hosts silent for longer than this lose their items (three hierarchy periods).
    static constexpr std::int64_t default_host_expiry_ms = 15000;

    /// Guards everything here and the items.
    mutable std::recursive_mutex data_mutex_;
    /// The records of each host's latest frame-data message since the last live refresh.
    std::map<std::string, std::vector<std::shared_ptr<profiler>>> latest_frames_;
    /// Root of the current tree: every host item hangs below it.
    item_ptr hierarchy_root_;
    /// Every item of a host's tree, the host item included.
    std::map<std::string, item_map> hierarchy_items_;
    /// When each host was last heard from (monotonic milliseconds).
    std::map<std::string, std::int64_t> last_heard_ms_;
    /// Rows of dropped items, removed from the list by the next update.
    std::vector<hierarchy_row*> orphan_rows_;
    std::int64_t host_expiry_ms_ = default_host_expiry_ms;

    /// The host's items by id, or null.
    item_ptr find_item(const std::string& host, std::uint32_t id) const;
    /// Drops the hosts other than `keep` not heard from since `now_ms` less
    /// the expiry; true when one was dropped. The caller holds the lock.
    bool expire_hosts(std::int64_t now_ms, const std::string& keep);
};

/// The state of the hierarchy list between updates.
class hierarchy_panel {
public:
    enum : std::uint32_t {
        live_values = 0x1,
        rebuild = 0x2,
        reset = 0x4,
        collapse = 0x8,
        recorded_values = 0x10,
        refit = 0x40,
        swatches = 0x100,
    };

    /// Sets bits from any thread; none is lost to a concurrent update.
    void set_flags(std::uint32_t bits) { flags_.fetch_or(bits); }
    std::uint32_t get_flags() const { return flags_.load(); }

    /// Runs the pending work with the list; `recorded` is the recorded frame
    /// on show during playback, else null. The caller holds no data lock.
    void update(hierarchy_data& data, hierarchy_list& list, const frame_records* recorded);

    /// Clears the list; items forget their rows and become new again.
    void reset_rows(hierarchy_data& data, hierarchy_list& list);
    /// Removes the rows of stale items and makes the rows of new and changed ones.
    void rebuild_rows(hierarchy_data& data, hierarchy_list& list, bool collapse_new);
    /// Makes the row of an item (after its ancestors').
    void show_item(const item_ptr& item, hierarchy_list& list, bool collapse_new);
    /// Fills the statistic cells from live data (and records a frame) or
    /// from the recorded frame.
    void refresh_values(hierarchy_data& data, hierarchy_list& list, bool live, const frame_records* recorded);
    void refresh_plot_swatches(hierarchy_data& data, hierarchy_list& list);

    /// Shows the items whose name holds any word of `text` (any case), with
    /// their ancestors; an empty text shows everything.
    void apply_search(hierarchy_data& data, const std::string& text, hierarchy_list& list, bool playing_back);
    void clear_search(hierarchy_data& data, hierarchy_list& list, bool playing_back);

    std::int32_t first_id_ = 0;
    std::shared_ptr<profiler_recorder> recorder_;

private:
    std::atomic<std::uint32_t> flags_{0};
};

/// A new root: empty path, kind 0, shown.
item_ptr make_hierarchy_root();
/// The item for `name` under `parent`: taken from `new_items` or made and
/// entered there.
item_ptr merge_hierarchy_item(std::int64_t stamp, const std::string& name, bool active, const item_ptr& parent,
                              item_map& new_items);
/// Merges a header node and its subtree below `parent`.
void merge_hierarchy_subtree(std::int64_t stamp, const profiler_data_header& node, const item_ptr& parent,
                             item_map& new_items);
/// Forgets the rows of an item and its descendants; a non-zero state is given to them all.
void mark_subtree(hierarchy_item_metadata& item, std::int32_t state);
/// Appends the descendants in pre-order.
void collect_descendants(const item_ptr& item, std::vector<item_ptr>& list);

/// Merges a host's hierarchy message into the data (`local`: it is this
/// host's) and asks the panel for a rebuild. The caller holds the view's
/// playback lock.
void on_hierarchy_message(hierarchy_panel& panel, hierarchy_data& data, const server_message& message, bool local,
                          std::int64_t now_ms);

/// The statistic columns: 0 calls, 1-4 CPU min, average, max, usage, 5-8 the same for the GPU.
constexpr std::int32_t statistic_columns = 9;
double statistic_value(std::int32_t column, const profiler& record);
/// "-" for a side without measurements.
std::string statistic_text(std::int32_t column, const profiler& record);
/// Green through yellow to red along the display thresholds of the profiler manager.
rgba statistic_colour(std::int32_t column, const profiler& record);

} // namespace view
} // namespace kesa::monitoring
