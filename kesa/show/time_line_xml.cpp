// "<time_line>" and "<keyframe_editor>": the time line's and the keyframe
// editor's view and option state saved with the show.
#include "kesa/show/time_line_xml.h"

#include <mutex>
#include <ostream>
#include <sstream>

#include "kesa/gl/ui/kglui/show_widgets.h"
#include "kesa/log_stream.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_callbacks.h"
#include "kesa/show/show_data.h"

namespace kesa::show {

namespace {

constexpr const char* time_line_source = "kesa/show/time_line_impl";
constexpr const char* keyframe_editor_source = "kesa/show/keyframe_editor";

template <class T>
void write_three_lines(std::ostream& os, const char* name, const T& value)
{
    os << '<' << name << ">\n" << value << "\n</" << name << ">\n";
}

void write_time(std::ostream& os, const char* name, const timing::time& t)
{
    os << '<' << name << ">\n";
    t.write_xml(os);
    os << "\n</" << name << ">\n";
}

void write_size(std::ostream& os, const char* name, const kglui::item& widget)
{
    os << '<' << name << ">\n" << widget.get_width() << '\n' << widget.get_height() << "\n</" << name << ">\n";
}

/// Two ints sizing a widget; false (logged) when a side lies outside the
/// bounds a widget can take, and for unreadable values.
bool read_widget_size(xml::element_reader& r, const char* what, int& width, int& height)
{
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (!r.extract(w) || !r.extract(h))
        return false;
    if (w < min_saved_widget_extent || w > max_saved_widget_extent || h < min_saved_widget_extent ||
        h > max_saved_widget_extent) {
        log_warning("show") << what << " " << w << " x " << h << " is outside " << min_saved_widget_extent << " to "
                            << max_saved_widget_extent << "; the widget keeps its size";
        return false;
    }
    width = w;
    height = h;
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& target, const time_line& t)
{
    std::ostringstream os;
    os.copyfmt(target);
    os << "<time_line>\n";
    write_three_lines(os, "time_control_tab", t.time_control_tab.value_or(0));
    write_three_lines(os, "search_filter", t.search_filter);
    if (t.playhead_follow_mode.load() != 2)
        write_time(os, "time_current", t.time_current);
    write_time(os, "time_offset", t.time_offset);
    write_three_lines(os, "time_pos_min", t.time_pos_min);
    write_three_lines(os, "time_pos_max", t.time_pos_max);
    write_three_lines(os, "play_speed", t.play_speed);
    write_three_lines(os, "show_current_region", t.show_current_region);
    write_three_lines(os, "move_region_group", t.move_region_group);
    write_three_lines(os, "ltc_running", t.ltc_running);
    write_three_lines(os, "tc_auto", t.tc_auto);
    write_three_lines(os, "tc_auto_stop", t.tc_auto_stop);
    write_three_lines(os, "tc_id", t.tc_id);
    if (t.time_line_widget_)
        write_size(os, "time_line_size", *t.time_line_widget_);
    write_three_lines(os, "lock_regions", t.regions_widget && t.regions_widget->lock_regions);
    write_three_lines(os, "region_display_rt", t.regions_widget && t.regions_widget->region_display_rt);
    os << "<source_adjustment_mode> " << t.source_adjustment_mode << "</source_adjustment_mode>\n";
    os << "<glfi> " << t.glfi << "</glfi>\n";
    os << "<playhead_follow_mode> " << t.playhead_follow_mode.load() << "</playhead_follow_mode>\n";
    os << "</time_line>\n";
    target << os.str();
    return target;
}

std::istream& operator>>(std::istream& is, time_line& t)
{
    xml::element_reader r(is, time_line_source);
    if (!r.open("<time_line>"))
        return is;
    while (r.next() && !r.is("</time_line>")) {
        if (r.is("<time_current>")) {
            timing::time::read_xml(r.stream(), t.time_current);
            r.expect("</time_current>");
        } else if (r.is("<time_offset>")) {
            timing::time::read_xml(r.stream(), t.time_offset);
            r.expect("</time_offset>");
        } else if (r.is("<time_control_tab>")) {
            std::int32_t page = 0;
            r.value(page, "</time_control_tab>");
            if (t.time_control_tab)
                t.time_control_tab = page;
        } else if (r.is("<search_filter>")) {
            r.line_text(t.search_filter, "</search_filter>");
        } else if (r.is("<time_pos_min>")) {
            r.value(t.time_pos_min, "</time_pos_min>");
        } else if (r.is("<time_pos_max>")) {
            r.value(t.time_pos_max, "</time_pos_max>");
        } else if (r.is("<play_speed>")) {
            r.value(t.play_speed, "</play_speed>");
            type::show_update_event e;
            e.value = update_kind::play_speed;
            e.module_types = sender_bit(t.get_module_type());
            e.payload = &t.play_speed;
            t.call_update_callback(e);
        } else if (r.is("<frame_rate>")) {
            std::int32_t rate = 0;
            r.value(rate, "</frame_rate>");
            if (rate < 0)
                rate = 0;
            if (show_data* data = t.get_show_data()) {
                std::lock_guard<std::recursive_mutex> lock(data->show_clock_.mutex());
                data->show_clock_.set_framerate(rate);
            }
            timing::set_default_frame_rate(rate);
        } else if (r.is("<show_current_region>")) {
            r.flag(t.show_current_region, "</show_current_region>");
        } else if (r.is("<move_region_group>")) {
            r.flag(t.move_region_group, "</move_region_group>");
        } else if (r.is("<ltc_running>")) {
            r.flag(t.ltc_running, "</ltc_running>");
        } else if (r.is("<tc_auto>")) {
            r.flag(t.tc_auto, "</tc_auto>");
        } else if (r.is("<tc_auto_stop>")) {
            r.flag(t.tc_auto_stop, "</tc_auto_stop>");
        } else if (r.is("<tc_id>")) {
            r.value(t.tc_id, "</tc_id>");
        } else if (r.is("<lock_regions>")) {
            bool locked = false;
            r.flag(locked, "</lock_regions>");
            t.region_controls_enabled = !locked;
            if (t.regions_widget)
                t.regions_widget->lock_regions = locked;
        } else if (r.is("<time_line_size>")) {
            int width = 0;
            int height = 0;
            if (read_widget_size(r, "time line size", width, height) && t.time_line_widget_)
                t.time_line_widget_->set_size(width, height);
            r.expect("</time_line_size>");
        } else if (r.is("<region_display_rt>")) {
            bool on = false;
            r.flag(on, "</region_display_rt>");
            if (t.regions_widget)
                t.regions_widget->region_display_rt = on;
        } else if (r.is("<source_adjustment_mode>")) {
            r.value(t.source_adjustment_mode, "</source_adjustment_mode>");
        } else if (r.is("<glfi>")) {
            r.value(t.glfi, "</glfi>");
        } else if (r.is("<playhead_follow_mode>")) {
            // Read and not applied: the mode is the operator's, not the file's.
            std::int32_t unused = 0;
            r.value(unused, "</playhead_follow_mode>");
        }
    }
    t.set_view_range(t.time_pos_min, t.time_pos_max);
    const view_range_payload range{t.time_pos_min, t.time_pos_max};
    type::show_update_event e;
    e.value = update_kind::view_range;
    e.module_types = sender_bit(t.get_module_type());
    e.payload = &range;
    t.call_update_callback(e);
    t.loaded_ = true;
    return is;
}

std::ostream& operator<<(std::ostream& os, const keyframe_editor& k)
{
    os << "<keyframe_editor>\n";
    for (const keyframe_curve_entry& view : k.curves_) {
        os << "<key_data_iter>\n";
        write_three_lines(os, "pan_zoom_in_x", view.pan_zoom[0]);
        write_three_lines(os, "pan_zoom_out_x", view.pan_zoom[1]);
        write_three_lines(os, "pan_zoom_in_y", view.pan_zoom[2]);
        write_three_lines(os, "pan_zoom_out_y", view.pan_zoom[3]);
        write_three_lines(os, "grid_subdivisions", view.grid_subdivisions);
        write_three_lines(os, "sync_with_timeline", view.sync_with_timeline);
        if (view.widget)
            write_size(os, "keyframe_editor_size", *view.widget);
        os << "</key_data_iter>\n";
    }
    os << "</keyframe_editor>\n";
    return os;
}

std::istream& operator>>(std::istream& is, keyframe_editor& k)
{
    xml::element_reader r(is, keyframe_editor_source);
    if (!r.open("<keyframe_editor>"))
        return is;
    std::size_t counter = 0;
    keyframe_curve_entry* view = nullptr;
    keyframe_curve_entry dropped; // takes the values of views the editor does not have
    static const char* const pan_zoom_tags[] = {"<pan_zoom_in_x>", "<pan_zoom_out_x>", "<pan_zoom_in_y>",
                                                "<pan_zoom_out_y>"};
    while (r.next() && !r.is("</keyframe_editor>")) {
        keyframe_curve_entry& target = view ? *view : dropped;
        bool handled = false;
        for (std::size_t i = 0; i < 4; ++i)
            if (r.is(pan_zoom_tags[i])) {
                std::string close = std::string("</") + (pan_zoom_tags[i] + 1);
                r.value(target.pan_zoom[i], close);
                handled = true;
            }
        if (handled)
            continue;
        if (r.is("<key_data_iter>")) {
            view = counter < k.curves_.size() ? &k.curves_[counter] : nullptr;
        } else if (r.is("</key_data_iter>")) {
            if (view)
                ++view->applied_;
            view = nullptr;
            ++counter;
        } else if (r.is("<grid_subdivisions>")) {
            r.value(target.grid_subdivisions, "</grid_subdivisions>");
        } else if (r.is("<sync_with_timeline>")) {
            r.flag(target.sync_with_timeline, "</sync_with_timeline>");
        } else if (r.is("<keyframe_editor_size>")) {
            int width = 0;
            int height = 0;
            if (read_widget_size(r, "keyframe editor size", width, height) && view && view->widget)
                view->widget->set_size(width, height);
            r.expect("</keyframe_editor_size>");
        }
    }
    return is;
}

} // namespace kesa::show
