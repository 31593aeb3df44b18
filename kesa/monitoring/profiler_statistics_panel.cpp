// The version 1 store's statistics table: one row per section under a row
// per thread, CPU and GPU columns coloured by how close they come to the
// configured thresholds.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/monitoring/gpu_timing.h"
#include "kesa/monitoring/panel_item_types.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_repository_v1.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/statistics_panel.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

namespace {

using namespace panel_items;

constexpr int centred = 0;
constexpr int left = 1;
constexpr int right = 2;
constexpr int text_style = 15;
constexpr int name_width = 400;
constexpr int indent = 15;

/// Counts above this are shown in red: a section entered that often per
/// period is usually a loop that should have been one section.
constexpr int count_alarm = 62;

kglui::widget* make_row()
{
    auto* row = new kglui::widget("", no_id, true, false, true, {0, 0});
    row->set_layout_direction(1);
    return row;
}

kglui::label* make_cell(const std::string& text, int width, int alignment)
{
    auto* cell = new kglui::label(text, no_id);
    cell->set_size(width, 16);
    cell->set_min_size(width, 16);
    cell->set_max_size(width, 16);
    cell->set_text_alignment(alignment, 0);
    return cell;
}

kglui::label* make_title(const std::string& text, int width)
{
    kglui::label* cell = make_cell(text, width, centred);
    cell->set_style(text_style);
    return cell;
}

void paint(kglui::label* cell, const kglui::rgba& colour)
{
    cell->set_colors(colour, colour);
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

/// Milliseconds coloured against the yellow threshold, both scaled by the
/// red threshold when one is set.
kglui::label* make_milliseconds(double value)
{
    const profiler_manager& manager = profiler_manager::instance();
    const double red = manager.get_red_threshold();
    const double scale = red > 0.0 ? red : 1.0;
    kglui::label* cell = make_cell(format("% 8.4f", value), 80, centred);
    cell->set_style(text_style);
    paint(cell, statistics_colour(value / scale, manager.get_yellow_threshold() / scale));
    return cell;
}

kglui::label* make_share(double fraction)
{
    kglui::label* cell = make_cell(format("%0.1f   ", fraction * 100.0), 40, right);
    cell->set_style(text_style);
    paint(cell, statistics_colour(2.0 * fraction, 0.3));
    return cell;
}

kglui::label* make_count(std::int32_t count)
{
    char text[32];
    std::snprintf(text, sizeof text, "%5d", static_cast<int>(count));
    kglui::label* cell = make_cell(text, 40, centred);
    if (count > count_alarm)
        paint(cell, {1, 0, 0, 1});
    return cell;
}

struct row_node {
    std::shared_ptr<profiler> record;
    std::vector<row_node> children;
};

void add_rows(kglui::container& rows, const row_node& node, int depth, double period_ms, double gpu_frame_ms)
{
    kglui::widget* row = make_row();
    row->add_item(make_cell("", depth * indent, left));
    row->add_item(make_cell(node.record->get_name(), name_width - depth * indent, left));
    if (depth > 0) {
        const profiler& record = *node.record;
        const std::int32_t count = record.get_num_iter();
        row->add_item(make_count(count));
        row->add_item(make_milliseconds(record.get_cpu_min()));
        row->add_item(make_milliseconds(record.get_cpu_total() / (count == 0 ? 1 : count)));
        row->add_item(make_milliseconds(record.get_cpu_max()));
        row->add_item(make_share(statistics_share(record.get_cpu_total(), period_ms)));
        const std::int32_t gpu_count = record.get_gpu_count();
        if (gpu_count <= 0) {
            for (int i = 0; i < 3; ++i)
                row->add_item(make_cell("-", 80, centred));
            row->add_item(make_cell("-", 40, centred));
        } else {
            row->add_item(make_milliseconds(record.get_gpu_min()));
            row->add_item(make_milliseconds(record.get_gpu_total() / gpu_count));
            row->add_item(make_milliseconds(record.get_gpu_max()));
            row->add_item(make_share(statistics_share(record.get_gpu_last(), gpu_frame_ms)));
        }
    }
    rows.add_item(row);
    for (const row_node& child : node.children)
        add_rows(rows, child, depth + 1, period_ms, gpu_frame_ms);
}

void build_panel(kglui::container& container, int ui_id)
{
    container.clear_children(false);
    container.set_edge_offset(18);
    container.set_item_spacing(18);
    container.set_child_alignment(1);

    kglui::widget* header = make_row();
    auto* freeze = new kglui::toggle("", ui_id + 2, false);
    freeze->set_size(20, 16);
    freeze->set_style(28);
    header->add_item(freeze);
    header->add_item(make_cell("", 380, centred));
    header->get_children().back()->set_id(ui_id + 3);
    header->add_item(make_cell("", 40, centred));
    header->add_item(make_title("CPU (ms)", 280));
    header->add_item(make_title("GPU (ms)", 280));
    container.add_item(header);

    kglui::widget* titles = make_row();
    const std::pair<const char*, int> columns[] = {{"Name", 400}, {"Count", 40}, {"Min", 80}, {"Avg", 80},
                                                   {"Max", 80},   {"%", 40},     {"Min", 80}, {"Avg", 80},
                                                   {"Max", 80},   {"%", 40}};
    for (const auto& [text, width] : columns)
        titles->add_item(make_title(text, width));
    container.add_item(titles);

    auto* rows = new kglui::widget("", ui_id + 1, true, false, true, {0, 0});
    rows->set_child_alignment(1);
    rows->set_max_size(rows->get_max_size().x, 640);
    container.add_item(rows);
}

} // namespace

std::array<double, 4> statistics_colour(double a, double b)
{
    const kglui::rgba green{0.0, 0.3, 0.0, 1};
    const kglui::rgba yellow{0.9, 0.9, 0.0, 1};
    const kglui::rgba red{0.8, 0.0, 0.0, 1};
    auto mix = [](const kglui::rgba& from, const kglui::rgba& to, double t) {
        if (!(t > 0.0))
            t = 0.0;
        if (t > 1.0)
            t = 1.0;
        kglui::rgba out{0, 0, 0, 1};
        for (int i = 0; i < 3; ++i)
            out[i] = from[i] * (1 - t) + to[i] * t;
        return out;
    };
    if (a < b)
        return mix(green, yellow, a / b);
    // A threshold of 1 leaves no room above yellow: reaching it is red.
    return mix(yellow, red, b == 1.0 ? 1.0 : (a - b) / (1.0 - b));
}

double statistics_share(double part, double whole)
{
    // An empty period or a GPU frame not measured yet has no share rather
    // than an infinite one.
    if (!(whole > 0.0) || !std::isfinite(part))
        return 0.0;
    return part / whole;
}

void profiler_repository_v1::show_view(kglui::container& container)
{
    if (!is_enabled())
        return;
    const int ui_id = container.get_id();
    set_ui_id(ui_id);
    if (!container.find_by_id(ui_id + 1, type_widget))
        build_panel(container, ui_id);
    if (is_paused())
        return;
    auto* rows = static_cast<kglui::container*>(container.find_by_id(ui_id + 1, type_widget));
    rows->clear_children(false);

    // The row tree is copied under the lock; formatting and the toolkit
    // work run after it, reading the shared records.
    std::vector<row_node> threads;
    {
        const std::vector<section_row> sections = copy_sections();
        std::vector<row_node*> path;
        for (const section_row& section : sections) {
            path.resize(static_cast<std::size_t>(section.depth));
            std::vector<row_node>& siblings = path.empty() ? threads : path.back()->children;
            siblings.push_back({section.record, {}});
            path.push_back(&siblings.back());
        }
    }

    const double period_ms = static_cast<double>(timing::get_precise_time_ms()) - get_frame_start_ms();
    double frame = 0.0;
    double fps = 0.0;
    double latency = 0.0;
    double wait = 0.0;
    if (!threads.empty()) {
        const gpu_query_manager& gpu = gpu_query_manager::instance();
        frame = gpu.get_gpu_frame_ms();
        fps = frame > 0.0 ? 1000.0 / frame : 0.0;
        latency = gpu.get_latency_ms();
        wait = gpu.get_wait_ms();
    }
    if (auto* summary = container.find_by_id(ui_id + 3, type_label)) {
        char text[160];
        std::snprintf(text, sizeof text, "GPU - frame: %.1f ms (%.0f fps)  latency: %.3f ms  wait: %.3f ms", frame,
                      fps, latency, wait);
        summary->set_text(text);
    }
    for (const row_node& thread : threads)
        add_rows(*rows, thread, 0, period_ms, frame);
    container.compute_layout();
}

void profiler_repository_v1::handle_event(const kglui::event& event)
{
    // Before the panel was shown no id is the store's.
    if (get_ui_id() == 0 || event.id != get_ui_id() + 2)
        return;
    const int freeze_id = get_ui_id() + 2;
    set_paused(event.b_value);
    if (!kglui::kglui_interface::has_instance())
        return;
    // The toggle lives in the store's panel; the event may outlive it.
    for (kglui::container* panel : kglui::kglui_interface::instance().widgets())
        if (auto* freeze = dynamic_cast<kglui::toggle*>(panel->find_by_id(freeze_id, type_toggle))) {
            freeze->set_style(event.b_value ? 25 : 28);
            return;
        }
}

} // namespace kesa::monitoring
