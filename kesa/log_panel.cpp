// The Logs panel: a column of the connected servers with a visibility switch
// each, the filter controls and the list of log lines. It lives on the UI
// thread; the records are only read through copies.
#include <algorithm>
#include <mutex>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_manager.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/network_log_manager.h"

namespace kesa {

namespace {

using kglui::container;
using kglui::item;

constexpr std::int32_t no_panel = -999999999;
constexpr int scroll_bar_width = 16;

// Control offsets from the panel's id.
enum offset : int {
    log_options = 1,
    modules_combo = 2,
    errors_toggle = 3,
    warnings_toggle = 4,
    infos_toggle = 5,
    recent_errors = 7,
    show_errors_button = 8,
    log_messages = 9,
    auto_error_toggle = 15,
    auto_warning_toggle = 16,
    clear_logs_button = 17,
    connected_servers = 18,
    visibility_widget = 19,
    active_servers = 21,
    list_widget = 22,
    horizontal_list_items = 23,
    logs_display = 24,
    visibility_toggle = 25,
    verbose_toggle = 26,
};

// Process-wide caches of the panel code: the module count last put into
// the combo (-1 fills it on the first refresh) and the line width applied.
int cached_module_count = -1;
int cached_message_width = 0;

kglui::widget* make_box(const std::string& name, int id, int direction)
{
    auto* w = new kglui::widget(name, id, true, false, true, {0, 0});
    w->set_layout_direction(direction);
    return w;
}

kglui::toggle* make_toggle(const std::string& text, int id, int width)
{
    auto* t = new kglui::toggle(text, id, false);
    t->set_size(width, 16);
    return t;
}

std::int64_t newest_id(const std::array<std::deque<std::shared_ptr<const log_record>>, log_level_all>& lists)
{
    std::int64_t newest = -1;
    for (const auto& list : lists)
        if (!list.empty())
            newest = std::max(newest, list.back()->id);
    return newest;
}

bool has_newer(const std::deque<std::shared_ptr<const log_record>>& list, std::int64_t after)
{
    return !list.empty() && list.back()->id > after;
}

int message_area_width(container* messages)
{
    return messages->get_width() - 2 * messages->get_edge_offset() - scroll_bar_width;
}

kglui::label* make_line(const log_record& record, int width)
{
    auto* line = new kglui::label("", 0);
    line->set_text_alignment(0, 0);
    line->set_text_mode(2);
    line->set_min_size(width, 20);
    line->set_max_size(width, line->get_max_size().y);
    const std::string text = log_manager::format_line(record);
    line->set_text(text);
    line->set_tooltip(text);
    kglui::rgba colour{0.4, 0.4, 0.4, 1};
    int style = 15;
    if (record.level == log_level_warning) {
        colour = {0.4, 0.4, 0, 1};
        style = 18;
    } else if (record.level == log_level_error) {
        colour = {0.4, 0, 0, 1};
        style = 16;
    } else if (record.level == log_level_debug) {
        colour = {0, 0, 0.4, 1};
    }
    line->set_colors(colour, colour);
    line->set_style(style);
    return line;
}

} // namespace

container* log_manager::find_panel() const
{
    if (panel_base_id_ == no_panel || !kglui::kglui_interface::has_instance())
        return nullptr;
    return kglui::kglui_interface::instance().get_widget(panel_base_id_, 0);
}

void log_manager::build_panel(kglui::container* panel)
{
    if (!panel)
        return;
    panel->clear_children(false);
    panel_base_id_ = panel->get_id();
    const int base = panel_base_id_;
    panel->set_layout_direction(1);
    panel->set_edge_offset(8);
    panel->set_item_spacing(2);

    rebuild_server_column(panel);

    auto* display = make_box("Logs Display Widget", base + logs_display, 0);
    panel->add_item(display);
    auto* options = make_box("Log Options", base + log_options, 1);
    display->add_item(options);

    auto* modules = new kglui::combo("Modules", base + modules_combo);
    modules->set_size(180, 16);
    options->add_item(modules);
    options->add_item(new kglui::line(2, 16, 1.0f, true, base));

    auto* error_row = make_box("", base, 1);
    auto* errors = make_toggle("Errors", base + errors_toggle, 80);
    errors->set_state(level_filter_.load() & 4u);
    error_row->add_item(errors);
    auto* auto_error = make_toggle("", base + auto_error_toggle, 16);
    auto_error->set_style(112);
    auto_error->set_tooltip("Automatically show Logs window when an error occurs.");
    auto_error->set_state(auto_show_on_error_);
    error_row->add_item(auto_error);
    options->add_item(error_row);

    auto* warning_row = make_box("", base, 1);
    auto* warnings = make_toggle("Warnings", base + warnings_toggle, 80);
    warnings->set_state(level_filter_.load() & 2u);
    warning_row->add_item(warnings);
    auto* auto_warning = make_toggle("", base + auto_warning_toggle, 16);
    auto_warning->set_style(112);
    auto_warning->set_tooltip("Automatically show Logs window when a warning occurs.");
    auto_warning->set_state(auto_show_on_warning_);
    warning_row->add_item(auto_warning);
    options->add_item(warning_row);

    auto* infos = make_toggle("Infos", base + infos_toggle, 80);
    infos->set_state(level_filter_.load() & 1u);
    options->add_item(infos);
    auto* verbose = make_toggle("Verbose", base + verbose_toggle, 80);
    verbose->set_state(level_filter_.load() & 32u);
    options->add_item(verbose);

    auto* recent = make_box("Recent Errors", base + recent_errors, 1);
    recent->set_edge_offset(0);
    recent->add_item(new kglui::line(2, 16, 1.0f, true, base));
    auto* show_errors = new kglui::button("Show Errors", base + show_errors_button);
    show_errors->set_style(15);
    show_errors->set_colors({0.4, 0, 0, 1}, {0.4, 0, 0, 1});
    show_errors->set_size(80, 16);
    recent->add_item(show_errors);
    options->add_item(recent);
    recent->set_visible_in_place(false);

    options->add_item(new kglui::line(2, 16, 1.0f, true, base));
    auto* clear = new kglui::button("Clear Logs", base + clear_logs_button);
    clear->set_size(80, 16);
    options->add_item(clear);
    options->compute_layout();

    auto* messages = make_box("Log Messages", base + log_messages, 0);
    messages->set_edge_offset(0);
    messages->set_item_spacing(0);
    const kglui::point option_size = options->get_size();
    messages->set_min_size(option_size.x + 140, option_size.y);
    messages->set_size(option_size.x + 140, option_size.y + 140);
    messages->set_resizable(true);
    messages->set_scroll_modes(0, 2);
    display->add_item(messages);

    cached_module_count = -1;
    last_shown_id_ = -1;
    panel->compute_layout();
    fit_lines();
}

void log_manager::rebuild_server_column(kglui::container* panel)
{
    const int base = panel_base_id_;
    auto* column = dynamic_cast<container*>(panel->find_by_id(base + connected_servers, 0));
    auto* names = dynamic_cast<kglui::list*>(panel->find_by_id(base + active_servers, 0));
    auto* switches = dynamic_cast<container*>(panel->find_by_id(base + visibility_widget, 0));
    if (!column || !names || !switches) {
        column = make_box("Connected Servers", base + connected_servers, 0);
        column->set_edge_offset(0);
        column->set_item_spacing(0);
        column->set_min_size(190, 0);
        column->set_scroll_modes(0, 2);
        panel->insert_item(0, column);
        auto* row = make_box("Horizontal List Items Widget", base + horizontal_list_items, 1);
        column->add_item(row);
        auto* holder = make_box("List Widget", base + list_widget, 0);
        holder->set_edge_offset(0);
        holder->set_item_spacing(0);
        row->add_item(holder);
        names = new kglui::list("Active Servers", base + active_servers);
        names->set_edge_offset(0);
        names->set_item_spacing(0);
        names->set_max_size(189, 600);
        holder->add_item(names);
        switches = make_box("Visibility Widget", base + visibility_widget, 0);
        switches->set_edge_offset(0);
        switches->set_item_spacing(0);
        row->add_item(switches);
    } else {
        names->clear();
        switches->clear_children(false);
    }
    visibility_servers_.clear();

    // The mesh is asked outside `messages_mutex_`: a logging thread holding
    // it may be waiting for the mesh's own lock.
    auto& mesh = network_log_->get_network();
    const std::string own = mesh.get_own_name();
    for (const std::string& server : mesh.get_server_names()) {
        const bool local = server == own;
        auto* row = new kglui::list_item(local ? "(local) " + server : server, 0);
        row->set_string_id_direct(server);
        row->set_text_alignment(0, 0);
        row->set_size(175, 20);
        row->set_style(mesh.is_inactive(server) ? 123 : 18);
        names->append_list_item(row);

        auto* visible = new kglui::toggle("", base + visibility_toggle, false);
        visible->set_size(20, 20);
        visible->set_tooltip("Hide/Show Logs from server");
        const std::string name = server + " " + own;
        visible->set_string_id_direct(name);
        visible->set_colors({1, 1, 1, 1}, {1, 1, 1, 1});
        visible->set_style(40);
        if (local) {
            visible->set_state(true);
            visible->set_enabled(false);
        } else {
            visible->set_state(mesh.is_subscribed(server, own));
            visibility_servers_[name] = server;
        }
        switches->add_item(visible);
    }
    column->compute_layout();
    fit_lines();
}

void log_manager::update_kglui()
{
    container* panel = find_panel();
    if (!panel)
        return;
    // Brackets cost a load and a test while the profiler does not record.
    struct timed_section {
        timed_section() { monitoring::profiler_manager::instance().begin("log_manager::update_kglui", false); }
        ~timed_section() { monitoring::profiler_manager::instance().end("log_manager::update_kglui"); }
    } timed;
    const int base = panel_base_id_;

    if (servers_changed_.exchange(false)) {
        rebuild_server_column(panel);
        last_shown_id_ = -1;
        if (!item::is_shown(panel))
            return;
    }

    bool new_error = false;
    bool new_warning = false;
    {
        std::lock_guard<std::mutex> lock(messages_mutex_);
        new_error = has_newer(messages_[log_level_error], last_error_id_);
        if (auto_show_on_warning_)
            new_warning = has_newer(messages_[log_level_warning], last_warning_id_);
        const std::int64_t newest = newest_id(messages_);
        if (newest >= 0) {
            last_error_id_ = newest;
            if (auto_show_on_warning_)
                last_warning_id_ = newest;
        }
    }
    if (new_error) {
        show_recent_errors(true);
        if (auto_show_on_error_) {
            if (!(level_filter_.load() & 4u)) {
                level_filter_.fetch_or(4u);
                last_shown_id_ = -1;
            }
            show_panel(true, false);
        }
    }
    if (new_warning) {
        if (!(level_filter_.load() & 2u)) {
            level_filter_.fetch_or(2u);
            last_shown_id_ = -1;
        }
        show_panel(true, false);
    }

    if (item::is_shown(panel)) {
        const std::vector<std::string> modules = get_modules();
        if (auto* combo = dynamic_cast<kglui::combo*>(panel->find_by_id(base + modules_combo, 0))) {
            if (static_cast<int>(modules.size()) != cached_module_count) {
                cached_module_count = static_cast<int>(modules.size());
                combo->clear();
                for (std::size_t i = 0; i < modules.size(); ++i)
                    combo->add_entry(modules[i], static_cast<int>(i));
            }
            if (combo->get_current_text() != module_filter_)
                combo->select_text(module_filter_);
        }
        const std::uint32_t bits = level_filter_.load();
        panel->set_toggle_state(base + errors_toggle, bits & 4u, false);
        panel->set_toggle_state(base + warnings_toggle, bits & 2u, false);
        panel->set_toggle_state(base + infos_toggle, bits & 1u, false);

        auto* messages = dynamic_cast<container*>(panel->find_by_id(base + log_messages, 0));
        if (messages) {
            if (last_shown_id_ == -1)
                messages->clear_children(false);
            std::vector<log_record> records;
            {
                std::lock_guard<std::mutex> lock(messages_mutex_);
                const std::int64_t newest = newest_id(messages_);
                // Copied here, filtered and turned into lines after the lock.
                for (std::size_t level = 0; level < messages_.size(); ++level) {
                    if (level >= 32 || (bits & (1u << level)) == 0)
                        continue;
                    for (const auto& record : messages_[level])
                        if (record->id > last_shown_id_ &&
                            record->module.compare(0, module_filter_.size(), module_filter_) == 0)
                            records.push_back(*record);
                }
                if (newest >= 0)
                    last_shown_id_ = newest;
            }
            std::sort(records.begin(), records.end(),
                      [](const log_record& a, const log_record& b) { return a.id < b.id; });
            if (!records.empty()) {
                auto& mesh = network_log_->get_network();
                const std::string own = mesh.get_own_name();
                const int width = message_area_width(messages);
                for (const log_record& record : records) {
                    // Records logged here carry the host's name, which need
                    // not be the name this server has in the mesh.
                    const bool shown = record.server_name.empty() || record.server_name == own ||
                                       record.server_name == local_server_name() ||
                                       mesh.is_subscribed(record.server_name, own);
                    if (shown)
                        messages->add_item(make_line(record, width));
                }
                kglui::kglui_interface::instance().status_bar_notify(records.back());
                const std::size_t cap = static_cast<std::size_t>(log_level_all) *
                                        static_cast<std::size_t>(std::max(max_num_messages_per_log_level_, 0));
                if (messages->child_count() > cap)
                    messages->remove_children_range(0, static_cast<int>(messages->child_count() - cap));
                messages->compute_layout();
            }
        }
    }
}

void log_manager::set_level_bit(int bit, bool on)
{
    if (on)
        level_filter_.fetch_or(1u << bit);
    else
        level_filter_.fetch_and(~(1u << bit));
    update_verbose_flag();
    last_shown_id_ = -1;
}

void log_manager::on_kglui_event(const kglui::event& e)
{
    container* panel = find_panel();
    if (!panel)
        return;
    const int offset = e.id - panel_base_id_;
    switch (offset) {
    case modules_combo: {
        auto* combo = dynamic_cast<kglui::combo*>(panel->find_by_id(e.id, 0));
        const std::string chosen = !e.s_value.empty() ? e.s_value : combo ? combo->get_current_text() : "";
        if (chosen.empty())
            return;
        module_filter_ = chosen;
        last_shown_id_ = -1;
        break;
    }
    case errors_toggle:
        set_level_bit(2, e.b_value);
        break;
    case warnings_toggle:
        set_level_bit(1, e.b_value);
        break;
    case infos_toggle:
        set_level_bit(0, e.b_value);
        break;
    case verbose_toggle:
        set_level_bit(5, e.b_value);
        break;
    case auto_error_toggle:
        auto_show_on_error_ = e.b_value;
        return;
    case auto_warning_toggle:
        auto_show_on_warning_ = e.b_value;
        return;
    case show_errors_button:
        module_filter_ = "global";
        level_filter_.fetch_or(4u);
        level_filter_.fetch_and(~(1u | 2u | 8u | 32u));
        update_verbose_flag();
        last_shown_id_ = -1;
        show_recent_errors(false);
        break;
    case clear_logs_button: {
        show_recent_errors(false);
        std::lock_guard<std::mutex> lock(messages_mutex_);
        for (auto& list : messages_)
            list.clear();
        last_shown_id_ = -1;
        break;
    }
    case visibility_toggle: {
        const auto found = visibility_servers_.find(e.string_id);
        if (found == visibility_servers_.end())
            return;
        auto& mesh = network_log_->get_network();
        mesh.set_subscription(found->second, mesh.get_own_name(), e.b_value);
        last_shown_id_ = -1;
        break;
    }
    case log_messages:
        if (e.event_type == kglui::event_types::resized)
            fit_lines();
        return;
    default:
        return;
    }
    update_kglui();
}

void log_manager::set_filter(const std::string& module, std::uint32_t level_bits)
{
    module_filter_ = module;
    level_filter_.store(level_bits);
    update_verbose_flag();
    last_shown_id_ = -1;
    update_kglui();
}

void log_manager::show_panel(bool visible, bool bring_to_front)
{
    container* panel = find_panel();
    if (!panel)
        return;
    if (bring_to_front)
        panel->set_visible(visible);
    else
        panel->set_visible_in_place(visible);
}

void log_manager::show_recent_errors(bool visible)
{
    container* panel = find_panel();
    if (!panel)
        return;
    auto* recent = dynamic_cast<container*>(panel->find_by_id(panel_base_id_ + recent_errors, 0));
    auto* options = panel->find_by_id(panel_base_id_ + log_options, 0);
    auto* messages = panel->find_by_id(panel_base_id_ + log_messages, 0);
    if (!recent || recent->is_visible() == visible)
        return;
    recent->set_visible_in_place(visible);
    if (auto* holder = dynamic_cast<container*>(options))
        holder->compute_layout();
    if (options && messages) {
        const kglui::point before = messages->get_size();
        messages->set_min_size(options->get_width(), messages->get_min_size().y);
        if (!(messages->get_size() == before))
            fit_lines();
    }
}

void log_manager::fit_lines()
{
    container* panel = find_panel();
    if (!panel)
        return;
    auto* messages = dynamic_cast<container*>(panel->find_by_id(panel_base_id_ + log_messages, 0));
    if (!messages)
        return;
    const int width = message_area_width(messages);
    if (width != cached_message_width) {
        cached_message_width = width;
        for (item* line : messages->get_children()) {
            line->set_min_size(width, line->get_min_size().y);
            line->set_max_size(width, line->get_max_size().y);
        }
        messages->compute_layout();
    }
    if (auto* column = panel->find_by_id(panel_base_id_ + connected_servers, 0))
        column->set_height(messages->get_height() + 20);
}

} // namespace kesa
