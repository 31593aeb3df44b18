#include "kesa/show/timeline_widgets.h"

#include <cmath>
#include <mutex>
#include <sstream>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"

namespace kesa::show {

namespace {

kglui::item* find_control(const time_line& line, std::int32_t offset)
{
    auto* panel = dynamic_cast<kglui::container*>(line.panel_.panel);
    if (!panel || line.base_event_id_ == unset_id)
        return nullptr;
    return panel->find_by_id(line.base_event_id_ + offset, 0);
}

constexpr const char* push_title = "Push / Agglutinate";

/// The push/agglutinate window: the free-floating window of that title.
kglui::container* find_push_window()
{
    for (kglui::container* w : kglui::kglui_interface::instance().widgets())
        if (w && w->get_id() == kglui::invalid_id && w->get_text() == push_title)
            return w;
    return nullptr;
}

kglui::container* raise_window(kglui::container* w)
{
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    ui.add_widget(w);
    ui.set_foreground_container(w);
    return w;
}

int pixels(double v)
{
    return static_cast<int>(std::trunc(v));
}

} // namespace

timeline_layout resize_time_line(time_line& line, const timeline_frame& frame)
{
    kglui::container* panel = line.panel_.panel;
    if (!panel)
        return {};
    timeline_layout_input in;
    in.panel_width = panel->get_width();
    in.panel_height = panel->get_height();
    in.margin = frame.margin;
    in.header_width = frame.header_width;
    in.top_bar_height = frame.top_bar_height;
    in.tray_height = frame.tray_height;
    in.view = {line.time_pos_min, line.time_pos_max};
    const timeline_layout out = layout_timeline(in);
    if (!out.valid)
        return out;
    const int e = out.extrapolated_width;
    const int offset = pixels(out.ruler_offset);
    if (auto* bar = dynamic_cast<kglui::pan_zoom_slider*>(find_control(line, 1051))) {
        bar->set_width(pixels(out.axis_width));
        bar->set_range(line.time_pos_min, line.time_pos_max);
    }
    if (kglui::item* ruler = find_control(line, 1041)) {
        ruler->set_width(e);
        ruler->set_position(offset, ruler->get_position().y);
    }
    if (kglui::item* rows = find_control(line, 1053)) {
        rows->set_size(e, pixels(out.rows_height));
        rows->set_position(offset, rows->get_position().y);
    }
    if (kglui::item* regions = find_control(line, 1055)) {
        regions->set_width(e);
        regions->set_position(offset, regions->get_position().y);
    }
    return out;
}

void show_play_head(show_interface& show)
{
    time_line& line = show.get_show_controller().time_line_;
    const std::int64_t frame = line.time_current.to_frame();
    if (auto* ruler = dynamic_cast<kglui::time_bar_widget*>(find_control(line, 1041)))
        ruler->current_time_ = static_cast<double>(frame);
    const rgba colour = current_time_colour(line.playhead_follow_mode.load(), line.ltc_running);
    if (auto* current = dynamic_cast<kglui::slider*>(find_control(line, 1013))) {
        current->set_value(static_cast<double>(frame), true);
        current->set_color(colour);
    }
    if (kglui::container* push = find_push_window())
        if (auto* value = dynamic_cast<kglui::slider*>(push->find_by_id(line.base_event_id_ + 1065, 0)))
            value->set_value(static_cast<double>(frame), true);
    if (auto* compact = dynamic_cast<kglui::slider*>(find_control(line, 51310064)))
        compact->set_value(static_cast<double>(frame), true);
    if (kglui::item* label = find_control(line, 51310065)) {
        time_engine& clock = show.get_show_data().show_clock_;
        std::int32_t rate = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(clock.mutex());
            rate = clock.framerate();
        }
        std::ostringstream os;
        os << "(" << static_cast<double>(rate) / 1000.0 << " fps)";
        label->set_text(os.str());
    }
}

kglui::container* show_advanced_search(time_line& line)
{
    if (line.base_event_id_ == unset_id)
        return nullptr;
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    const std::int32_t id = line.base_event_id_ + 51200001;
    kglui::container* w = ui.get_widget(id, 0);
    if (!w) {
        w = new kglui::widget("Timeline Advanced Search", id, true, true, false, {100, 100});
        w->set_size(400, 300);
    }
    return raise_window(w);
}

kglui::container* show_push_agglutinate(time_line& line)
{
    if (line.base_event_id_ == unset_id)
        return nullptr;
    kglui::container* w = find_push_window();
    kglui::slider* value = nullptr;
    if (!w) {
        w = new kglui::widget(push_title, kglui::invalid_id, true, true, false, {100, 100});
        w->set_size(300, 80);
        value = new kglui::slider("Time", line.base_event_id_ + 1065, 0.0, 0.0, 1e9);
        w->add_item(value);
    } else {
        value = dynamic_cast<kglui::slider*>(w->find_by_id(line.base_event_id_ + 1065, 0));
    }
    if (value)
        value->set_value(static_cast<double>(line.time_current.to_frame()), true);
    return raise_window(w);
}

} // namespace kesa::show
