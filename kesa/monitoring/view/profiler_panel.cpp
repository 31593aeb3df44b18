// The profiler view's toolkit side: the "Profiling" panel with its
// hierarchy list, plot and playback controls, its commands, the per-frame
// refresh of its items and the "Profiler Network Settings" panel.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/menu_entries.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/panel_item_types.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/repository_version.h"
#include "kesa/monitoring/view/plot_set.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "kesa/socket/mesh_network.h"
#include "kesa/string_utils.h"
#include "kesa/system/desktop.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring::view {

namespace {

using namespace panel_items;

// Rows of the toolkit list: the list owns the row items, the view's
// hierarchy keeps these handles (as its opaque row pointers), which notice
// when the list dropped a row.
struct toolkit_row {
    kglui::item_ref item;
    std::vector<rgba> colours;
    kglui::list_item* get() const { return static_cast<kglui::list_item*>(item.get()); }
    /// The label of cell `index` (from 0): the list puts the row's cells in
    /// a strip after the row in the row's holder.
    kglui::item* cell(std::size_t index) const
    {
        kglui::container* cells_strip = strip();
        const std::vector<kglui::item*> cells = cells_strip ? cells_strip->get_children() : std::vector<kglui::item*>{};
        return index < cells.size() ? cells[index] : nullptr;
    }
    /// The strip of cells, or null for a row without cells.
    kglui::container* strip() const
    {
        kglui::list_item* row = get();
        kglui::container* holder = row ? row->get_parent() : nullptr;
        if (!holder || row->sub_items_.empty())
            return nullptr;
        const std::vector<kglui::item*> parts = holder->get_children();
        return parts.empty() ? nullptr : dynamic_cast<kglui::container*>(parts.back());
    }
};

toolkit_row* as_row(hierarchy_row* row)
{
    return reinterpret_cast<toolkit_row*>(row);
}

const toolkit_row* as_row(const hierarchy_row* row)
{
    return reinterpret_cast<const toolkit_row*>(row);
}

constexpr int resized = 9;
// Pixels between two column titles, and so between two cells of a row.
constexpr int column_gap = 2;
// A box's children against its left edge, not centred.
constexpr int align_left = 1;

enum offset : int {
    o_profiling = 1,
    o_body = 2,
    o_file_menu = 3,
    o_load_settings = 5,
    o_save_settings = 6,
    o_resume = 7,
    o_open_recording = 8,
    o_recording_chosen = 9,
    o_deactivate_all = 11,
    o_activate_all = 12,
    o_show_plotted = 13,
    o_show_active = 14,
    o_show_all = 15,
    o_search = 16,
    o_hierarchy = 17,
    o_band = 18,
    o_list = 20,
    o_row_menu = 21,
    o_plot_unplot = 22,
    o_toggle_active = 23,
    o_activate_recursively = 24,
    o_deactivate_others = 25,
    o_controls = 27,
    o_enable_row = 28,
    o_enable = 29,
    o_record = 30,
    o_reset = 31,
    o_playback_row = 32,
    o_previous = 33,
    o_next = 34,
    o_frame_slider = 35,
    o_plot = 36,
    o_canvas_holder = 37,
    o_top_value = 38,
    o_scale = 39,
    o_series_menu = 43,
    o_series_first = 44,
    o_series_last = 52,
    o_settings_menu = 54,
    o_network_settings = 55,
    o_settings_panel = 56,
    o_servers = 57,
    o_server_toggle = 58,
    o_advanced = 59,
    o_group = 61,
    o_port = 62,
};
/// Ids from the first one that belong to the view.
constexpr int id_count = 120;

constexpr std::uint32_t resume_bit = 0x1;
constexpr std::uint32_t controls_bit = 0x4;
constexpr std::uint32_t layout_bits = 0x4 | 0x20 | 0x40 | 0x80;

constexpr std::uint32_t plot_height_bit = 0x1;
constexpr std::uint32_t plot_canvas_bit = 0x8;
constexpr std::uint32_t plot_scale_bit = 0x10;

const std::array<const char*, 9> long_series_names{"Call/Sec",  "CPU Min", "CPU Avg", "CPU Max",  "CPU Usage",
                                                   "GPU Min",   "GPU Avg", "GPU Max", "GPU Usage"};
const std::array<const char*, 9> short_series_names{"Calls/Sec", "Min", "Avg", "Max", "%",
                                                    "Min",       "Avg", "Max", "%"};

const kglui::rgba grey{0.7, 0.7, 0.7, 1};

const char* const multicast_refused =
    "Invalid multicast address. Please choose from the range 224.0.0.0 to 239.255.255.255 inclusive.";
const char* const port_refused = "Invalid port value. Please choose from the range 5000 to 65534 inclusive.";

kglui::widget* make_box(const std::string& name, int id, int direction, bool title = false)
{
    auto* box = new kglui::widget(name, id, true, title, true, {0, 0});
    box->set_layout_direction(direction);
    return box;
}

kglui::label* make_label(const std::string& text, int id, int width, int height, int style)
{
    auto* label = new kglui::label(text, id);
    label->set_size(width, height);
    label->set_min_size(width, height);
    label->set_max_size(width, height);
    if (style)
        label->set_style(style);
    return label;
}

kglui::contextual_menu* make_drop_down(const std::string& title, int id,
                                       const std::vector<std::pair<std::string, int>>& entries)
{
    auto* drop_down = new kglui::contextual_menu(title, id);
    for (const auto& [text, entry_id] : entries)
        drop_down->add_button(kglui::menu_button(text, entry_id));
    return drop_down;
}

/// A menu bar as the panel's first child.
kglui::menu* add_menu_bar(kglui::container& panel, int id)
{
    auto* bar = new kglui::menu("", id);
    panel.add_item(bar);
    bar->set_size(std::max(panel.get_width(), 200), 14);
    return bar;
}

/// The toolkit's panel `id`, or null (also while the toolkit has none).
kglui::container* find_panel(int id)
{
    if (!kglui::kglui_interface::has_instance())
        return nullptr;
    return static_cast<kglui::container*>(kglui::kglui_interface::instance().get_item(id, type_widget));
}

/// The number as the standard stream writes a double.
std::string stream_double(double value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

/// The C library's decimal reading: leading digits, 0 when none.
long leading_integer(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

kglui::rgba to_toolkit(const rgba& colour)
{
    return {colour.red, colour.green, colour.blue, colour.alpha};
}

/// The list of the hierarchy, over the toolkit list of the panel.
class toolkit_hierarchy_list : public hierarchy_list {
public:
    explicit toolkit_hierarchy_list(kglui::list* list) : list_(list) {}

    void end_batch() override
    {
        if (kglui::list* list = get())
            list->compute_layout();
    }
    void clear() override
    {
        if (kglui::list* list = get())
            list->clear();
        rows_.clear();
    }
    hierarchy_row* add_row(hierarchy_row* parent, const hierarchy_row_desc& desc, bool collapsed) override
    {
        kglui::list* list = get();
        if (!list)
            return nullptr;
        auto* item = new kglui::list_item(desc.text, static_cast<int>(desc.value));
        item->set_size(200, 16);
        // The colour is the text's: the row body keeps the list's greys, so
        // that white text does not vanish on a white row.
        item->set_text_color(to_toolkit(desc.text_colour));
        item->set_style(desc.row_style);
        item->collapsed_ = collapsed;
        item->sub_items_.assign(static_cast<std::size_t>(std::max(desc.cell_count, 0)), "...");
        kglui::list_item* parent_item = parent ? as_row(parent)->get() : nullptr;
        if (parent_item)
            list->add_child_item(parent_item, item);
        else
            list->append_list_item(item);
        auto row = std::make_unique<toolkit_row>();
        row->item = kglui::item_ref(item);
        row->colours.assign(item->sub_items_.size(), rgba{});
        // The list gives the cells the row's own colours; they take the theme's
        // like the row, their text the row's until a value colours it.
        for (std::size_t i = 0; i < row->colours.size(); ++i)
            if (kglui::item* label = row->cell(i)) {
                label->set_use_theme_colors(true);
                label->set_text_color(to_toolkit(desc.text_colour));
            }
        // The column titles stand 2 pixels apart: so do the cells under them.
        if (kglui::container* strip = row->strip())
            strip->set_item_spacing(column_gap);
        toolkit_row* handle = row.get();
        rows_.emplace(handle, std::move(row));
        return reinterpret_cast<hierarchy_row*>(handle);
    }
    void remove_row(hierarchy_row* opaque) override
    {
        toolkit_row* row = as_row(opaque);
        if (!row)
            return;
        kglui::list* list = get();
        if (list && row->get())
            list->remove_row(row->get());
        // The rows below went with it: forget every handle whose item died.
        for (auto it = rows_.begin(); it != rows_.end();)
            it = (it->first == row || !it->second->get()) ? rows_.erase(it) : std::next(it);
    }
    bool has_cells(const hierarchy_row* opaque) const override
    {
        const toolkit_row* row = as_row(opaque);
        return row && row->get() && !row->get()->sub_items_.empty();
    }
    void set_cell(hierarchy_row* opaque, std::int32_t index, const std::string& text, const rgba& colour) override
    {
        toolkit_row* row = as_row(opaque);
        kglui::list_item* item = row ? row->get() : nullptr;
        if (!item || index < 1 || static_cast<std::size_t>(index) > item->sub_items_.size())
            return;
        const auto at = static_cast<std::size_t>(index - 1);
        item->sub_items_[at] = text;
        row->colours[at] = colour;
        if (kglui::item* label = row->cell(at)) {
            label->set_text(text);
            label->set_text_color(to_toolkit(colour));
        }
    }

private:
    kglui::list* get() const { return static_cast<kglui::list*>(list_.get()); }

    kglui::item_ref list_;
    std::map<toolkit_row*, std::unique_ptr<toolkit_row>> rows_;
};

} // namespace

// ---- activation helpers ----

std::uint32_t thread_id_of_path(const std::string& path)
{
    const std::size_t first = path.find_first_of("\\/");
    const std::string rest = first == std::string::npos ? path : path.substr(first + 1);
    const std::string part = rest.substr(0, rest.find_first_of("\\/"));
    return static_cast<std::uint32_t>(std::strtol(part.c_str(), nullptr, 10));
}

void hierarchy_item_metadata::change_active(bool active)
{
    state_ = is_changed;
    active_ = active;
    stamp_ = timing::get_time_ms();
    profiler_manager::instance().get_current()->set_section_enabled(thread_id_of_path(path_), id_, active);
}

void hierarchy_item_metadata::set_active_down(bool active, bool recursive)
{
    if (active_ != active)
        change_active(active);
    if (!recursive && active)
        return;
    for (const auto& child : children_)
        child->set_active_down(active, true);
}

void hierarchy_item_metadata::set_active_up(bool active, std::int32_t state)
{
    if (active_ != active) {
        change_active(active);
        state_ = state;
    }
    if (auto parent = parent_.lock())
        parent->set_active_up(active, state);
}

// ---- building ----

void profiler_view::build(kglui::container& container)
{
    const int f = container.get_id();
    first_id_ = f;
    hierarchy_panel_.first_id_ = f;
    plot_set_->first_id_ = f;

    auto* profiling = make_box("Profiling", f + o_profiling, 0);
    profiling->set_closable(false, 0);
    container.add_item(profiling);

    auto* bar = add_menu_bar(*profiling, no_id);
    bar->add_menu(make_drop_down("File", f + o_file_menu,
                                 {{"Open Recording", f + o_open_recording}, {"Resume live preview", f + o_resume}}));
    bar->add_menu(make_drop_down("Settings", f + o_settings_menu, {{"Network Settings", f + o_network_settings}}));

    auto* controls = make_box("", f + o_controls, 0);
    controls->set_minimizable(true);
    auto* enable_row = make_box("", f + o_enable_row, 1);
    auto* enable = new kglui::toggle("Enable", f + o_enable, true);
    enable->set_size(100, 20);
    enable_row->add_item(enable);
    auto* record = new kglui::toggle("", f + o_record, false);
    record->set_style(86);
    record->set_size(100, 20);
    enable_row->add_item(record);
    auto* reset = new kglui::button("Reset", f + o_reset);
    reset->set_style(1);
    reset->set_size(100, 20);
    enable_row->add_item(reset);
    controls->add_item(enable_row);

    auto* playback_row = make_box("", f + o_playback_row, 1);
    auto* previous = new kglui::button("", f + o_previous);
    previous->set_style(30);
    playback_row->add_item(previous);
    auto* next = new kglui::button("", f + o_next);
    next->set_style(31);
    playback_row->add_item(next);
    auto* frame = new kglui::slider("", f + o_frame_slider, 0, 0, 100);
    frame->set_precision(0);
    frame->set_edit_precision(0);
    frame->set_min_size(100, frame->get_min_size().y);
    frame->set_size(std::max(100, 1457 - playback_row->get_width()), std::max(1, playback_row->get_height() - 4));
    playback_row->add_item(frame);
    playback_row->set_enabled(false);
    controls->add_item(playback_row);
    profiling->add_item(controls);

    auto* body = make_box("", f + o_body, 1);
    profiling->add_item(body);

    // The hierarchy.
    auto* hierarchy = make_box("Hierarchy", f + o_hierarchy, 0, true);
    hierarchy->set_minimizable(false);
    // The band and the list start at the same left edge, so that the band's
    // titles stand over the list's columns.
    hierarchy->set_child_alignment(align_left);
    auto* actions = add_menu_bar(*hierarchy, f + 10);
    actions->add_menu(make_drop_down("Actions:", no_id,
                                     {{"Activate all profilers", f + o_activate_all},
                                      {"Deactivate all profilers", f + o_deactivate_all},
                                      {"Show plot profilers", f + o_show_plotted},
                                      {"Show active profilers", f + o_show_active},
                                      {"Show all profilers", f + o_show_all}}));
    auto* band = make_box("Hierarchy", f + o_band, 1);
    band->set_colors(grey, grey);
    band->set_item_spacing(0);
    band->set_edge_offset(0);
    auto* search = make_label("", f + o_search, 256, 24, 185);
    search->set_editable(true);
    search->set_text_with_mode(1, "Search for Profilers");
    band->add_item(search);
    band->add_item(make_label("", no_id, std::max(0, 384 - band->get_width()), 16, 57));
    auto* header = make_box("", no_id, 0);
    header->set_colors(grey, grey);
    header->set_edge_offset(0);
    header->set_child_alignment(align_left);
    auto* sides = make_box("", no_id, 1);
    sides->set_item_spacing(column_gap);
    sides->set_edge_offset(0);
    sides->add_item(make_label("", no_id, 80, 16, 57));
    sides->add_item(make_label("CPU (ms)", no_id, 326, 16, 15));
    sides->add_item(make_label("GPU (ms)", no_id, 326, 16, 15));
    sides->add_item(make_label("", no_id, 80, 16, 57));
    header->add_item(sides);
    auto* titles = make_box("", no_id, 1);
    titles->set_item_spacing(column_gap);
    titles->set_edge_offset(0);
    for (const char* name : short_series_names)
        titles->add_item(make_label(name, no_id, 80, 16, 15));
    titles->add_item(make_label("Plot", no_id, 60, 16, 15));
    header->add_item(titles);
    band->add_item(header);
    hierarchy->add_item(band);

    auto* list = new kglui::list("", f + o_list);
    list->set_selection_mode(2);
    list->set_row_size(200, 16);
    list->column_offset_ = 384;
    list->column_width_ = 80;
    list->indent_ = 10;
    // Rows without cells (hosts, threads) stay at the tree's left edge.
    list->set_child_alignment(align_left);
    list->set_edge_offset(0);
    list->set_row_data(std::shared_ptr<kglui::contextual_menu>(
        make_drop_down("", f + o_row_menu,
                       {{"Plot/unplot", f + o_plot_unplot},
                        {"Activate/deactivate", f + o_toggle_active},
                        {"Activate recursively", f + o_activate_recursively},
                        {"Deactivate others", f + o_deactivate_others}})));
    // The name column and the nine value columns with the swatch.
    list->auto_size_mode_ = false;
    list->set_size(384 + 9 * 80 + 60, 300);
    hierarchy->add_item(list);
    hierarchy->set_min_size(32, actions->get_height() + band->get_height() + 78);
    hierarchy->set_size(hierarchy->get_width(), 370);
    body->add_item(hierarchy);

    // The plot.
    auto* plot = make_box("Plot", f + o_plot, 0, true);
    plot->set_size(385, 375);
    plot->set_min_size(385, 375);
    plot->set_max_size(385, 375);
    plot->set_minimizable(false);
    auto* series_bar = add_menu_bar(*plot, f + o_series_first);
    std::vector<std::pair<std::string, int>> series_entries;
    for (int i = 0; i < 9; ++i)
        series_entries.emplace_back(long_series_names[static_cast<std::size_t>(i)], f + o_series_first + i);
    series_bar->add_menu(make_drop_down(short_series_names[static_cast<std::size_t>(plot_set_->series_index_.load())],
                                        f + o_series_menu, series_entries));
    // The menu bar is the panel's first child: the scale column and the
    // canvas sit side by side below it.
    auto* plot_row = make_box("", no_id, 1);
    plot_row->add_item(make_box("", f + o_scale, 0));
    plot_row->add_item(make_box("", f + o_canvas_holder, 0));
    plot->add_item(plot_row);
    body->add_item(plot);
    build_scale();
    plot_set_->set_flags(plot_canvas_bit);

    profiling->compute_layout();
    profiling->set_min_size(profiling->get_size());
    profiling->set_max_size(profiling->get_width(), profiling->get_max_size().y);

    set_hierarchy_list(std::make_shared<toolkit_hierarchy_list>(list));
    set_plot_feed(plot_set_);
    register_shortcut(f + o_profiling);
}

void profiler_view::register_shortcut(std::int32_t panel_id)
{
    if (!kglui::kglui_interface::has_instance())
        return;
    kglui::shortcut keys("Show Profiler Network Settings", "Profiler", 78, true, true, false,
                         first_id_ + o_network_settings, 2, false);
    kglui::kglui_interface::instance().add_item_shortcut(panel_id, keys);
}

void profiler_view::build_scale()
{
    kglui::container* scale = find_panel(first_id_ + o_scale);
    if (!scale)
        return;
    scale->clear_children(false);
    const int steps = std::max(plot_set_->scale_steps_, 1);
    const double top = plot_set_->get_value_max();
    const double bottom = plot_set_->get_value_min();
    for (int i = steps; i >= 0; --i) {
        const std::string text = stream_double((top - bottom) / steps * (steps - i) + bottom);
        kglui::label* label;
        if (i == 0) {
            label = make_label(text, first_id_ + o_top_value, 50, 16, 15);
            label->set_editable(true);
            label->set_text_mode(4);
        } else {
            label = make_label(text, no_id, 50, 16, 0);
        }
        const int h = label->get_height();
        const int y = i == 0 ? 0 : i == steps ? 320 - h : i * 320 / steps - h / 2;
        scale->add_item(label);
        label->set_position(0, y);
    }
}

void profiler_view::choose_series(std::int32_t index)
{
    auto& ui = kglui::kglui_interface::instance();
    auto* plot = static_cast<kglui::container*>(ui.get_item(first_id_ + o_plot, type_widget));
    auto* bar = static_cast<kglui::menu*>(ui.get_item(first_id_ + o_series_first, type_menu));
    if (!plot || !bar || !ui.get_item(first_id_ + o_scale, type_widget))
        return;
    plot_set_->series_index_.store(index);
    plot_set_->set_value_max(index == 0 ? 1000.0 : index == 2 ? 50.0 : 100.0);
    plot_set_->set_flags(0x14);
    build_scale();
    // A new bar titled with the series: the old one goes with its drop-down.
    plot->remove_child(bar, true);
    auto* fresh = new kglui::menu("", first_id_ + o_series_first);
    plot->insert_item(0, fresh);
    fresh->set_size(std::max(plot->get_width(), 200), 14);
    std::vector<std::pair<std::string, int>> entries;
    for (int i = 0; i < 9; ++i)
        entries.emplace_back(long_series_names[static_cast<std::size_t>(i)], first_id_ + o_series_first + i);
    fresh->add_menu(make_drop_down(short_series_names[static_cast<std::size_t>(index)], first_id_ + o_series_menu,
                                   entries));
}

void profiler_view::read_top_value()
{
    auto* field = kglui::kglui_interface::instance().get_item(first_id_ + o_top_value, type_label);
    if (!field)
        return;
    const double top = static_cast<float>(std::strtod(field->get_text().c_str(), nullptr));
    if (std::fabs(top - plot_set_->get_value_max()) > 0.001 && plot_set_->set_value_max(top))
        plot_set_->set_flags(0x14);
    build_scale();
}

// ---- commands ----

bool profiler_view::handle_event(const kglui::event& event)
{
    const int k = event.id - first_id_;
    if (first_id_ == 0 || k < 0 || k >= id_count)
        return false;
    auto& ui = kglui::kglui_interface::instance();
    const bool from_network = event.network_event;
    switch (k) {
    case o_profiling:
        if (event.event_type == resized)
            flags_.fetch_or(0x80);
        return true;
    case o_hierarchy:
        if (event.event_type == resized) {
            flags_.fetch_or(0x60);
            plot_set_->set_flags(plot_height_bit);
        }
        return true;
    case o_plot:
        if (event.event_type == resized) {
            flags_.fetch_or(0x20);
            hierarchy_panel_.set_flags(hierarchy_panel::refit);
        }
        return true;
    case o_load_settings: {
        const std::string path = system::open_file_dialog(
            {{"Monitoring record file (*.pm)", "*.pm"}, {"All Files", "*.*"}}, profiler_recorder::get_recording_folder(),
            nullptr);
        if (!path.empty())
            load_network_settings(*this, path);
        return true;
    }
    case o_save_settings:
        save_network_settings(*this,
                              (std::filesystem::path(profiler_recorder::get_recording_folder()) / "default_project.pm")
                                  .string());
        return true;
    case o_resume:
        leave_playback();
        plot_set_->set_flags(plot_canvas_bit);
        return true;
    case o_open_recording:
        if (!from_network) {
            kglui::event answer(0, first_id_ + o_recording_chosen);
            kglui::open_folders_dialog(answer, {{"Monitoring record file (*.pmr)", {"*.pmr"}}},
                                       profiler_recorder::get_recording_folder(), 0,
                                       "Open profiler recording session", "Open", false);
        }
        return true;
    case o_recording_chosen:
        if (event.b_value && open_recording(*this, event.s_value))
            plot_set_->set_flags(plot_canvas_bit);
        return true;
    case o_deactivate_all:
    case o_activate_all:
    case o_toggle_active:
    case o_activate_recursively:
    case o_deactivate_others:
        activation_command(k);
        return true;
    case o_show_plotted:
    case o_show_active:
        filter_command(k == o_show_plotted);
        return true;
    case o_show_all:
        if (ui.get_item(first_id_ + o_list, type_list)) {
            std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
            if (auto list = current_list())
                hierarchy_panel_.clear_search(data_, *list, playback_frame_ != nullptr);
            hierarchy_panel_.set_flags(hierarchy_panel::swatches);
        }
        return true;
    case o_search:
        if (auto* field = ui.get_item(first_id_ + o_search, type_label))
            apply_search(field->get_text() == "Search for Profilers" ? std::string() : field->get_text());
        return true;
    case o_plot_unplot:
        plot_selected();
        return true;
    case o_enable:
        set_profiling_enabled(event.b_value);
        if (auto* record = ui.get_item(first_id_ + o_record, type_toggle))
            record->set_enabled(event.b_value);
        return true;
    case o_record:
        toggle_record(event.b_value, from_network);
        return true;
    case o_reset: {
        std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
        std::lock_guard<std::recursive_mutex> data_lock(data_.data_mutex_);
        data_.hierarchy_items_.clear();
        data_.hierarchy_root_.reset();
        hierarchy_panel_.set_flags(hierarchy_panel::reset);
        return true;
    }
    case o_previous:
    case o_next:
        if (!from_network) {
            std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
            if (playback_frame_)
                step_playback(*playback_frame_ + (k == o_previous ? -1 : 1), true);
        }
        return true;
    case o_frame_slider:
        if (!from_network)
            if (auto* slider = static_cast<kglui::slider*>(ui.get_item(first_id_ + o_frame_slider, type_slider)))
                step_playback(static_cast<std::int32_t>(std::lround(slider->get_value())), false);
        return true;
    case o_top_value:
        read_top_value();
        return true;
    case o_network_settings:
        if (!from_network) {
            if (auto* panel = static_cast<kglui::container*>(ui.get_item(first_id_ + o_settings_panel, type_widget))) {
                refresh_network_settings();
                panel->set_visible(true);
                ui.set_foreground_container(panel);
            } else {
                build_network_settings();
                refresh_network_settings();
            }
        }
        return true;
    case o_server_toggle:
        toggle_server(event.string_id, event.b_value);
        return true;
    case o_group:
        edit_group(event.s_value, from_network);
        return true;
    case o_port:
        edit_port(event.s_value);
        return true;
    default:
        if (k >= o_series_first && k <= o_series_last)
            choose_series(k - o_series_first);
        return k >= o_series_first && k <= o_series_last;
    }
}

void profiler_view::toggle_record(bool on, bool from_network)
{
    if (from_network)
        return;
    auto* record = kglui::kglui_interface::instance().get_item(first_id_ + o_record, type_toggle);
    if (!record)
        return;
    const kglui::point size = record->get_size();
    if (store_ && store_->is_enabled() && on) {
        record->set_style(87);
        recorder_->start();
    } else {
        record->set_style(86);
        recorder_->stop();
    }
    record->set_size(size.x, size.y);
}

void profiler_view::plot_selected()
{
    auto* list = static_cast<kglui::list*>(kglui::kglui_interface::instance().get_item(first_id_ + o_list, type_list));
    if (!list)
        return;
    kglui::list_item* selected = list->get_selected_item();
    if (!selected)
        return;
    const auto id = static_cast<std::uint32_t>(selected->custom_id_);
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    std::lock_guard<std::recursive_mutex> data_lock(data_.data_mutex_);
    item_ptr item;
    for (const auto& [host, items] : data_.hierarchy_items_)
        if (auto found = items.find(id); found != items.end()) {
            item = found->second;
            break;
        }
    if (!item)
        return;
    plot_colour colour{};
    if (plot_set_->add_source(id, colour)) {
        item->plot_colour_ = {colour[0], colour[1], colour[2], colour[3]};
        item->plotted_ = true;
        if (playback_frame_ && playback_table_) {
            plot_set_->load_history(id, *playback_table_);
            show_recorded_frame();
        }
    } else {
        item->plot_colour_ = {0, 0, 0, 1};
        item->plotted_ = false;
        plot_set_->remove_source(id);
    }
    hierarchy_panel_.set_flags(hierarchy_panel::swatches);
}

void profiler_view::activation_command(std::int32_t command)
{
    auto* list = static_cast<kglui::list*>(kglui::kglui_interface::instance().get_item(first_id_ + o_list, type_list));
    if (!list)
        return;
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    std::lock_guard<std::recursive_mutex> data_lock(data_.data_mutex_);
    std::vector<item_ptr> selected;
    for (kglui::list_item* row : list->get_selected_items())
        for (const auto& [host, items] : data_.hierarchy_items_)
            if (auto found = items.find(static_cast<std::uint32_t>(row->custom_id_)); found != items.end()) {
                selected.push_back(found->second);
                break;
            }
    auto deactivate_threads = [&] {
        for (const auto& [host, items] : data_.hierarchy_items_)
            for (const auto& [id, item] : items)
                if (item->kind_ == ik_thread && item->active_) {
                    item->change_active(false);
                    for (const auto& child : item->children_)
                        child->set_active_down(false, true);
                }
    };
    std::uint32_t bits = 0x102;
    switch (command) {
    case o_activate_all:
        for (const auto& [host, items] : data_.hierarchy_items_)
            for (const auto& [id, item] : items)
                if (!item->active_) {
                    item->change_active(true);
                    for (const auto& child : item->children_)
                        child->set_active_down(true, true);
                }
        break;
    case o_deactivate_all:
        deactivate_threads();
        break;
    case o_toggle_active:
        bits = 0x2;
        for (const auto& item : selected) {
            if (item->active_) {
                item->change_active(false);
                for (const auto& child : item->children_)
                    child->set_active_down(false, true);
            } else {
                item->change_active(true);
                item->set_active_up(true, is_changed);
            }
        }
        break;
    case o_activate_recursively:
        for (const auto& item : selected) {
            if (!item->active_)
                item->change_active(true);
            for (const auto& child : item->children_)
                child->set_active_down(true, true);
            item->set_active_up(true, is_changed);
        }
        break;
    default: // deactivate others
        if (selected.empty())
            return;
        bits = 0x10A;
        deactivate_threads();
        selected.front()->set_active_up(true, is_changed);
        break;
    }
    hierarchy_panel_.set_flags(bits);
}

void profiler_view::filter_command(bool plotted)
{
    if (!kglui::kglui_interface::instance().get_item(first_id_ + o_list, type_list))
        return;
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    auto list = current_list();
    {
        std::lock_guard<std::recursive_mutex> data_lock(data_.data_mutex_);
        if (data_.hierarchy_root_) {
            data_.hierarchy_root_->set_visible(true);
            if (plotted)
                data_.hierarchy_root_->filter_plotted();
            else
                data_.hierarchy_root_->filter_active();
        }
    }
    hierarchy_panel_.set_flags(0xE | (playback_frame_ ? 0x10u : 0x1u));
    if (list)
        hierarchy_panel_.rebuild_rows(data_, *list, false);
    hierarchy_panel_.set_flags(hierarchy_panel::swatches);
}

// ---- refresh ----

std::shared_ptr<hierarchy_list> profiler_view::current_list() const
{
    std::lock_guard<std::mutex> lock(panels_mutex_);
    return list_;
}

void profiler_view::refresh()
{
    if (!refresh_panel())
        return;
    update_list();
    finish_refresh();
}

bool profiler_view::refresh_panel()
{
    if (first_id_ == 0 || !kglui::kglui_interface::has_instance())
        return first_id_ == 0;
    auto& ui = kglui::kglui_interface::instance();
    auto* profiling = static_cast<kglui::container*>(ui.get_item(first_id_ + o_profiling, type_widget));
    if (!profiling)
        return false;
    if (servers_changed_.exchange(false))
        rebuild_servers_list();
    kglui::container* parent = profiling->get_parent();
    if (!ui.is_ui_shown() || !kglui::item::is_shown(profiling) || (parent && parent->is_minimized())) {
        if (store_)
            store_->set_enabled(false);
        if (recorder_->is_recording())
            recorder_->stop();
        return false;
    }
    auto* enable = static_cast<kglui::toggle*>(profiling->find_by_id(first_id_ + o_enable, type_toggle));
    if (store_ && !store_->is_enabled() && enable && enable->get_value() && !is_playing_back())
        store_->set_enabled(true);
    return profiling->find_by_id(first_id_ + o_body, type_widget) != nullptr;
}

void profiler_view::finish_refresh()
{
    if (first_id_ == 0 || !kglui::kglui_interface::has_instance())
        return;
    auto& ui = kglui::kglui_interface::instance();
    auto* profiling = static_cast<kglui::container*>(ui.get_item(first_id_ + o_profiling, type_widget));
    auto* body = profiling ? static_cast<kglui::container*>(profiling->find_by_id(first_id_ + o_body, type_widget))
                           : nullptr;
    if (!body)
        return;
    refresh_plots(*body);
    const std::uint32_t bits = flags_.exchange(0);
    if (bits & controls_bit)
        refresh_playback_controls(*profiling);
    if (bits & resume_bit)
        if (auto* entry = ui.get_item(first_id_ + o_resume, 0))
            entry->set_enabled(is_playing_back());
    if (bits & layout_bits)
        fit_layout(*profiling, *body);
}

void profiler_view::refresh_plots(kglui::container& body)
{
    auto& ui = kglui::kglui_interface::instance();
    auto* plot = static_cast<kglui::container*>(body.find_by_id(first_id_ + o_plot, type_widget));
    if (!ui.is_ui_shown() || !plot || !kglui::item::is_shown(plot) || plot_set_->peek_flags() == 0)
        return;
    const std::uint32_t bits = plot_set_->take_flags();
    if (bits & plot_height_bit)
        if (auto* hierarchy = body.find_by_id(first_id_ + o_hierarchy, type_widget))
            plot->set_size(plot->get_width(), hierarchy->get_height());
    if (bits & plot_canvas_bit) {
        if (auto* holder = static_cast<kglui::container*>(plot->find_by_id(first_id_ + o_canvas_holder, type_widget))) {
            holder->clear_children(false);
            auto* canvas = new kglui::custom_item("", no_id);
            std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
            std::weak_ptr<plot_set> plots = plot_set_;
            if (playback_table_ && playback_frame_) {
                const int width = std::max(300, 8 * static_cast<int>(playback_table_->size()));
                canvas->set_size(width, 320);
                canvas->draw_callback_ = [plots](const kglui::point& p, float alpha, kglui::custom_item& item) {
                    if (auto set = plots.lock())
                        set->draw_playback_plot(p, alpha, item);
                };
            } else {
                canvas->set_size(320, 320);
                canvas->draw_callback_ = [plots](const kglui::point& p, float alpha, kglui::custom_item& item) {
                    if (auto set = plots.lock())
                        set->draw_live_plot(p, alpha, item);
                };
            }
            holder->add_item(canvas);
            holder->set_size(canvas->get_width(), 320);
        }
    }
    if (bits & plot_scale_bit)
        build_scale();
}

void profiler_view::refresh_playback_controls(kglui::container& panel)
{
    std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
    auto* playback_row = panel.find_by_id(first_id_ + o_playback_row, type_widget);
    auto* enable_row = panel.find_by_id(first_id_ + o_enable_row, type_widget);
    const bool playing = playback_frame_ && playback_header_;
    if (playback_row)
        playback_row->set_enabled(playing);
    if (enable_row)
        enable_row->set_enabled(!playing);
    if (!playing)
        return;
    if (auto* slider = static_cast<kglui::slider*>(panel.find_by_id(first_id_ + o_frame_slider, type_slider))) {
        const double last = static_cast<double>(std::max<std::int64_t>(playback_header_->frame_count_ - 1, 0));
        slider->set_min(0);
        slider->set_max(last);
        slider->set_value_silent(std::clamp(static_cast<double>(*playback_frame_), 0.0, last));
    }
}

void profiler_view::fit_layout(kglui::container& panel, kglui::container& body)
{
    const int height = panel.get_height() - body.get_position().y;
    if (auto* hierarchy = static_cast<kglui::container*>(body.find_by_id(first_id_ + o_hierarchy, type_widget))) {
        hierarchy->set_size(hierarchy->get_width(), height);
        hierarchy->set_min_size(hierarchy->get_min_size().x, height);
        hierarchy->set_max_size(hierarchy->get_max_size().x, height);
        if (auto* list = hierarchy->find_by_id(first_id_ + o_list, type_list))
            list->set_max_size(list->get_max_size().x,
                               height - list->get_parent()->get_edge_offset() - list->get_position().y);
    }
}

// ---- network settings ----

void profiler_view::build_network_settings()
{
    auto& ui = kglui::kglui_interface::instance();
    auto& mesh = network_manager_->get_mesh();
    auto* panel = new kglui::widget("Profiler Network Settings", first_id_ + o_settings_panel, true, true, false,
                                    {0, 0});
    panel->set_closable(true, 12);
    panel->set_minimizable(true);
    panel->set_item_spacing(10);
    panel->set_edge_offset(8);
    panel->set_min_size(170, panel->get_height());
    panel->add_item(make_label("Connected Servers:", no_id, 160, 16, 15));
    panel->add_item(make_box("Servers", first_id_ + o_servers, 0));
    panel->add_item(new kglui::line("", no_id));
    auto* advanced = new kglui::widget("Advanced Settings", first_id_ + o_advanced, true, true, true, {0, 0});
    advanced->set_minimizable(true);
    advanced->set_edge_offset(0);
    advanced->set_item_spacing(10);
    const int width = std::max(advanced->get_width(), 150);
    auto add_field = [&](const std::string& caption, int id, const std::string& text) {
        auto* row = make_box("", no_id, 0);
        row->add_item(make_label(caption, no_id, width, 16, 15));
        auto* field = make_label(text, id, width, 16, 15);
        field->set_editable(true);
        field->set_text_mode(0);
        row->add_item(field);
        advanced->add_item(row);
    };
    add_field("Multicast Address:", first_id_ + o_group, mesh.get_multicast_ip());
    add_field("Communication Port: ", first_id_ + o_port, std::to_string(mesh.get_port()));
    panel->add_item(advanced);
    advanced->minimize();
    ui.add_widget(panel);
    ui.center_widget(panel);
}

void profiler_view::refresh_network_settings()
{
    auto& ui = kglui::kglui_interface::instance();
    if (!ui.get_item(first_id_ + o_settings_panel, type_widget))
        return;
    rebuild_servers_list();
    const auto& mesh = network_manager_->get_mesh();
    if (auto* group = ui.get_item(first_id_ + o_group, type_label))
        group->set_text(mesh.get_multicast_ip());
    if (auto* port = ui.get_item(first_id_ + o_port, type_label))
        port->set_text(std::to_string(mesh.get_port()));
}

void profiler_view::rebuild_servers_list()
{
    kglui::container* servers = find_panel(first_id_ + o_servers);
    if (!servers)
        return;
    servers->clear_children(false);
    const auto& mesh = network_manager_->get_mesh();
    const std::string own = mesh.get_own_name();
    for (const std::string& name : mesh.get_server_names()) {
        const bool local = name == own;
        auto* server = new kglui::toggle(local ? "(local) " + name : name, first_id_ + o_server_toggle,
                                         local || mesh.is_subscribed(name, own));
        server->set_size(160, 16);
        server->set_string_id_direct(name + " " + own);
        server->set_tooltip("Enable to let this host send profiling data.");
        if (mesh.is_inactive(name))
            server->set_style(18);
        servers->add_item(server);
    }
    servers->compute_layout();
}

void profiler_view::toggle_server(const std::string& string_id, bool on)
{
    // The server's own name is the last word but one only when names have
    // no spaces; the toggle's text and the mesh are asked instead.
    const std::vector<std::string> parts = string_utils::split(string_id, ' ');
    auto& mesh = network_manager_->get_mesh();
    const std::string own = mesh.get_own_name();
    std::string server = parts.empty() ? std::string() : parts[0];
    std::string destination = parts.size() > 1 ? parts[1] : std::string();
    if (!own.empty() && string_id.size() > own.size() + 1 &&
        string_id.compare(string_id.size() - own.size() - 1, std::string::npos, " " + own) == 0) {
        server = string_id.substr(0, string_id.size() - own.size() - 1);
        destination = own;
    }
    mesh.set_subscription(server, destination, on);
    if (server == own)
        set_profiling_enabled(on);
    if (!on) {
        std::lock_guard<std::recursive_mutex> lock(playback_mutex_);
        std::lock_guard<std::recursive_mutex> data_lock(data_.data_mutex_);
        data_.hierarchy_items_.erase(server);
    }
    hierarchy_panel_.set_flags(hierarchy_panel::rebuild | hierarchy_panel::reset);
}

void profiler_view::edit_group(const std::string& text, bool from_network)
{
    auto& ui = kglui::kglui_interface::instance();
    if (from_network)
        return;
    auto* field = ui.get_item(first_id_ + o_group, type_label);
    if (!field)
        return;
    auto& mesh = network_manager_->get_mesh();
    const long first = leading_integer(text.substr(0, text.find('.')));
    if (string_utils::is_ip_address(text) && first >= 224 && first <= 239) {
        mesh.set_multicast_ip(text);
        return;
    }
    log_warning() << "Profiler: " << multicast_refused;
    ui.show_information_box(multicast_refused, true, true);
    field->set_text(mesh.get_multicast_ip());
}

void profiler_view::edit_port(const std::string& text)
{
    auto& ui = kglui::kglui_interface::instance();
    auto* field = ui.get_item(first_id_ + o_port, type_label);
    if (!field)
        return;
    auto& mesh = network_manager_->get_mesh();
    const long port = leading_integer(text);
    if (port >= 5000 && port <= 65534) {
        mesh.set_port(static_cast<std::uint16_t>(port));
        return;
    }
    log_warning() << "Profiler: " << port_refused;
    ui.show_information_box(port_refused, true, true);
    field->set_text(std::to_string(mesh.get_port()));
}

} // namespace kesa::monitoring::view
