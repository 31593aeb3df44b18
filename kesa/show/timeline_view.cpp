#include "kesa/show/timeline_view.h"

#include <algorithm>
#include <cmath>

#include "kesa/log_stream.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/panel_lookup.h"
#include "kesa/show/time_follow.h"
#include "kesa/show/timeline_widgets.h"

namespace kesa::show {

namespace {
constexpr std::int32_t input_feed_kind = 14;

void assertion_failed(const char* text)
{
    log_error("show") << "kesa/show/time_line_impl : assertion failed : " << text;
}
} // namespace

view_range clamp_view_range(double min, double max, const char* assertion)
{
    const double w = std::min(std::fabs(max - min), 1.0);
    if (min < 0.0) {
        min = 0.0;
        max = w;
    }
    if (max > 1.0) {
        min = 1.0 - w;
        max = 1.0;
    }
    if (!(min < max))
        assertion_failed(assertion);
    return {std::clamp(min, 0.0, 1.0), std::clamp(max, 0.0, 1.0)};
}

void time_line::set_view_range(double minimum, double maximum)
{
    const view_range r = clamp_view_range(minimum, maximum);
    time_pos_min = r.min;
    time_pos_max = r.max;
}

std::optional<double> playhead_fraction(const timing::time& t, const timing::time& duration)
{
    const std::int64_t frames = duration.to_frame();
    if (frames <= 0)
        return std::nullopt;
    return static_cast<double>(t.to_frame()) / static_cast<double>(frames);
}

std::optional<view_range> follow_play_head(double c, const view_range& bar, double speed, bool chasing,
                                           bool dragging, std::int32_t follow_mode)
{
    if ((speed == 0.0 && !chasing) || dragging || follow_mode == 1)
        return std::nullopt;
    const double w = bar.max - bar.min;
    if (!(w > 0.0))
        return std::nullopt;
    auto place = [&](double at) {
        double lo = c - at * w;
        lo = std::clamp(lo, 0.0, std::max(0.0, 1.0 - w));
        return view_range{lo, lo + w};
    };
    if (c >= bar.max || (speed > 0.0 && c <= bar.max && (c - bar.min) / w > 0.8))
        return place(0.2);
    if (c <= bar.min || (speed < 0.0 && c >= bar.min && (bar.max - c) / w > 0.8))
        return place(0.8);
    return std::nullopt;
}

timeline_layout layout_timeline(const timeline_layout_input& in)
{
    timeline_layout out;
    out.tray_height = in.panel_height - in.tray_height < 120.0 ? in.panel_height - 120.0 : in.tray_height;
    out.axis_width = in.panel_width - 2.0 * in.margin - in.header_width - 16.0;
    out.layer_area_width = in.panel_width - 2.0 * in.margin;
    out.layer_area_height = in.panel_height - 2.0 * in.margin - in.top_bar_height - out.tray_height - 30.0;
    out.rows_height = out.layer_area_height - 4.0;
    out.strip_x = in.margin + in.header_width;
    out.strip_height = in.panel_height - 2.0 * in.margin - in.top_bar_height - out.tray_height;
    const double span = in.view.max - in.view.min;
    // Equal or inverted ends would divide by zero or turn the axis round.
    const double e = span > 0.0 ? std::trunc(out.axis_width / span) : 0.0;
    if (!(e > 0.0) || !std::isfinite(e) || e > 2147483647.0) {
        assertion_failed("extrapolate_width >0");
        return out;
    }
    out.valid = true;
    out.extrapolated_width = static_cast<std::int32_t>(e);
    out.ruler_offset = -in.view.min * e;
    return out;
}

playhead_colours playhead_colors(bool snapped, bool preview_programming)
{
    if (snapped)
        return {{0.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 0.0, 0.8}};
    if (preview_programming)
        return {{0.44, 0.87, 0.39, 1.0}, {0.44, 0.87, 0.39, 1.0}};
    return {{1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.8}};
}

rgba current_time_colour(std::int32_t follow_mode, bool ltc_running)
{
    if (follow_mode == 2)
        return {0.44, 0.87, 0.39, 1.0};
    if (ltc_running)
        return {1.0, 0.0, 0.0, 1.0};
    return {1.0, 1.0, 1.0, 1.0};
}

item_geometry item_range(std::int64_t in, std::int64_t out, std::int64_t limit, std::int64_t row_frames,
                         double row_width)
{
    item_geometry g;
    g.out = out;
    if (row_frames < 1)
        return g;
    const auto d = static_cast<double>(row_frames);
    if (out < in)
        g.out = row_frames + out - in;
    g.placed = true;
    g.x = std::trunc(static_cast<double>(in) / d * row_width);
    double end = in == g.out ? row_width : std::trunc(static_cast<double>(g.out) / d * row_width);
    if (limit >= 0)
        end = std::min(std::trunc(static_cast<double>(limit) / d * row_width), end);
    // A box still inverted after the wrap shows empty rather than negative.
    g.width = std::max(0.0, end - g.x);
    return g;
}

void select_clips_in_range(sequence& seq, const timing::time& from, const timing::time& to)
{
    const auto us = [](const timing::time& t) { return std::llround(t.usec); };
    for (layer* l : seq.all_layers())
        for (auto& clip : l->containers_)
            if (clip)
                clip->selected_ = false;
    for (layer* l : seq.all_layers())
        for (auto& clip : l->containers_)
            if (clip && clip->media_mode() != input_feed_kind && us(clip->ti) >= us(from) && us(clip->ti) < us(to))
                clip->selected_ = true;
}

void update_current_region(sub_sequence& sub, const timing::time& t)
{
    const auto us = [](const timing::time& x) { return std::llround(x.usec); };
    const auto holds = [&](const time_region& r) { return us(r.start) <= us(t) && us(t) <= us(r.end()); };
    auto current = std::find_if(sub.regions_.begin(), sub.regions_.end(),
                                [&](const time_region& r) { return r.id == sub.current_region_id_; });
    if (current != sub.regions_.end()) {
        if (holds(*current))
            return;
        if (current->is_looping)
            current->loop_counter = current->num_loops < 1 ? -1 : current->num_loops;
    }
    for (auto it = sub.regions_.rbegin(); it != sub.regions_.rend(); ++it)
        if (holds(*it)) {
            sub.current_region_id_ = it->id;
            return;
        }
}

void set_time_line_time(show_interface& show, const timing::time& t)
{
    time_line& line = show.get_show_controller().time_line_;
    const bool changed = std::llround(line.time_current.usec) != std::llround(t.usec);
    line.time_current = t;
    sequence* seq = show.get_show_data().sequence_interface_.current_sequence();
    if (!seq)
        return;
    if (changed)
        if (sub_sequence* composition = seq->find_sub_sequence(-1))
            update_current_region(*composition, t);
    if (line.panel_.panel && line.base_event_id_ != unset_id && is_container_shown(line.base_event_id_ + 1000))
        show_play_head(show);
    if (std::llround(t.usec) >= std::llround(seq->duration.usec)) {
        auto& post = show.follow_state().post_control_event;
        if (post) {
            if (seq->auto_loop)
                post(show.event_base_id_ + 1013, "0");
            else
                post(show.event_base_id_ + 1016, "pause");
        }
    }
}

std::string frame_numbering_label(bool from_start)
{
    return from_start ? "FS" : "F0";
}

} // namespace kesa::show
