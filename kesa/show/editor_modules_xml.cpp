// The offline render settings element "<rendering_interface>" and the
// preview windows element "<pwm>" (older "<canvas>"). Values that later
// size GPU objects or windows are checked against what the panels offer.
#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/log_stream.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_xml.h"
#include "kesa/xml_value_element.h"

namespace kesa::show {

namespace {

using xml_utils::write_value_element;

constexpr const char* render_source = "kesa/show/rendering_interface";
constexpr const char* pwm_source = "kesa/show/preview_window_manager_impl";

constexpr double min_render_extent = 16.0;
constexpr double max_render_extent = 4096.0;
constexpr std::int32_t render_msaa[] = {0, 2, 4, 8, 16};
constexpr std::int32_t render_frame_rates[] = {23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};
constexpr double min_window_extent = 1.0;
constexpr double max_window_extent = 16384.0;
/// Far more preview windows than screens; entries past it are not kept.
constexpr std::size_t max_preview_windows = 256;

double finite_or_zero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

template <std::size_t N>
bool is_one_of(std::int32_t v, const std::int32_t (&allowed)[N])
{
    return std::find(std::begin(allowed), std::end(allowed), v) != std::end(allowed);
}

/// Two doubles for a size that must lie in [lo, hi] on both axes.
bool read_size(xml::element_reader& r, std::array<double, 2>& out, double lo, double hi, const char* what)
{
    std::array<double, 2> v{};
    if (!r.extract(v[0]) || !r.extract(v[1]))
        return false;
    if (!(v[0] >= lo && v[0] <= hi && v[1] >= lo && v[1] <= hi)) {
        log_warning("show") << what << " " << v[0] << " x " << v[1] << " is outside " << lo << " to " << hi
                            << "; kept " << out[0] << " x " << out[1];
        return false;
    }
    out = v;
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const rendering_interface& ri)
{
    const render_settings& s = ri.settings_;
    os << "<rendering_interface>\n";
    os << "<output_resolution> " << finite_or_zero(s.output_resolution[0]) << ' '
       << finite_or_zero(s.output_resolution[1]) << " </output_resolution>\n";
    os << "<time_in> ";
    s.time_in.write_xml(os);
    os << " </time_in>\n<time_out> ";
    s.time_out.write_xml(os);
    os << " </time_out>\n";
    write_value_element(os, "output_video_format", s.output_video_format);
    write_value_element(os, "output_video_format_mp4_quality",
                        static_cast<std::uint32_t>(ri.encoder_settings_.mp4_quality));
    write_value_element(os, "sequence_id", s.sequence_id);
    write_value_element(os, "sub_sequence_id", s.sub_sequence_id);
    write_value_element(os, "rendering_mode", s.rendering_mode);
    write_value_element(os, "frame_rate", s.frame_rate);
    write_value_element(os, "msaa", s.msaa);
    write_value_element(os, "file_name", s.file_name);
    os << "</rendering_interface>\n";
    return os;
}

std::istream& operator>>(std::istream& is, rendering_interface& ri)
{
    xml::element_reader r(is, render_source);
    if (!r.open("<rendering_interface>"))
        return is;
    render_settings& s = ri.settings_;
    while (r.next() && !r.is("</rendering_interface>")) {
        if (r.is("<output_resolution>")) {
            read_size(r, s.output_resolution, min_render_extent, max_render_extent, "render resolution");
            r.expect("</output_resolution>");
        } else if (r.is("<time_in>")) {
            timing::time::read_xml(is, s.time_in);
            r.expect("</time_in>");
        } else if (r.is("<time_out>")) {
            timing::time::read_xml(is, s.time_out);
            r.expect("</time_out>");
        } else if (r.is("<output_video_format>")) {
            r.value(s.output_video_format, "</output_video_format>");
            if (s.output_video_format == 0)
                s.output_video_format = 2;
        } else if (r.is("<output_video_format_mp4_quality>")) {
            std::uint32_t q = static_cast<std::uint32_t>(ri.encoder_settings_.mp4_quality);
            if (r.extract(q)) {
                if (q <= 100)
                    ri.encoder_settings_.mp4_quality = static_cast<std::int32_t>(q);
                else
                    log_warning("show") << "render MP4 quality " << q << " is above 100; kept "
                                        << ri.encoder_settings_.mp4_quality;
            }
            r.expect("</output_video_format_mp4_quality>");
        } else if (r.is("<rendering_mode>")) {
            r.value(s.rendering_mode, "</rendering_mode>");
        } else if (r.is("<sequence_id>")) {
            r.value(s.sequence_id, "</sequence_id>");
        } else if (r.is("<sub_sequence_id>")) {
            r.value(s.sub_sequence_id, "</sub_sequence_id>");
        } else if (r.is("<frame_rate>")) {
            std::int32_t rate = s.frame_rate;
            if (r.extract(rate)) {
                if (is_one_of(rate, render_frame_rates))
                    s.frame_rate = rate;
                else
                    log_warning("show") << "render frame rate " << rate << " mHz is not offered; kept " << s.frame_rate;
            }
            r.expect("</frame_rate>");
        } else if (r.is("<msaa>")) {
            std::int32_t msaa = s.msaa;
            if (r.extract(msaa)) {
                if (is_one_of(msaa, render_msaa))
                    s.msaa = msaa;
                else
                    log_warning("show") << "render MSAA " << msaa << " is not offered; kept " << s.msaa;
            }
            r.expect("</msaa>");
        } else if (r.is("<file_name>")) {
            r.line_text(s.file_name, "</file_name>");
        }
    }
    r.check("</rendering_interface>");
    if (ri.update_callback_func_)
        ri.call_update_callback(1);
    return is;
}

std::ostream& operator<<(std::ostream& os, const preview_window_manager& m)
{
    os << "<pwm>\n";
    for (const preview_window& w : m.windows_) {
        os << "<pwm_data_iter>\n";
        os << "<preview_window_size> " << finite_or_zero(w.preview_window_size[0]) << ' '
           << finite_or_zero(w.preview_window_size[1]) << " </preview_window_size>\n";
        write_value_element(os, "view_zoom", w.view_zoom);
        os << "<view_pan>\n" << finite_or_zero(w.view_pan[0]) << ' ' << finite_or_zero(w.view_pan[1])
           << "\n</view_pan>\n";
        write_value_element(os, "canvas_manipulation_tool", w.canvas_manipulation_tool);
        write_value_element(os, "set_view_type", w.set_view_type);
        write_value_element(os, "path_opacity", w.path_opacity);
        write_value_element(os, "preview_mode", w.preview_mode);
        write_value_element(os, "selection_id", w.selection_id);
        write_value_element(os, "selection_locked", w.selection_locked ? 1 : 0);
        write_value_element(os, "base_container_id", w.base_container_id);
        write_value_element(os, "clips_alignment_mode", w.clips_alignment_mode);
        write_value_element(os, "display_clip_info", w.display_clip_info ? 1 : 0);
        os << "</pwm_data_iter>\n";
    }
    os << "</pwm>\n";
    return os;
}

std::istream& operator>>(std::istream& is, preview_window_manager& m)
{
    xml::element_reader r(is, pwm_source);
    const int form = r.open({"<pwm>", "<canvas>"});
    if (form < 0)
        return is;
    if (form == 0)
        m.windows_.clear();
    std::size_t index = 0;
    const auto window = [&]() -> preview_window* {
        return index < m.windows_.size() ? &m.windows_[index] : nullptr;
    };
    const auto window_id = [&] { return static_cast<std::int32_t>(std::min<std::size_t>(index, INT32_MAX)); };
    preview_window dropped;
    while (r.next() && !r.is("</pwm>") && !r.is("</canvas>")) {
        preview_window* w = window();
        preview_window& target = w ? *w : dropped;
        if (r.is("<pwm_data_iter>")) {
            if (m.windows_.size() < max_preview_windows)
                m.windows_.emplace_back();
            else if (m.windows_.size() == max_preview_windows && index == max_preview_windows)
                log_warning("show") << "preview windows: more than " << max_preview_windows << " entries, the rest dropped";
        } else if (r.is("</pwm_data_iter>")) {
            ++index;
        } else if (r.is("<preview_window_size>")) {
            std::array<double, 2> size = target.preview_window_size;
            if (read_size(r, size, min_window_extent, max_window_extent, "preview window size"))
                m.set_preview_window_size(size, window_id());
            r.expect("</preview_window_size>");
        } else if (r.is("<view_zoom>")) {
            r.value(target.view_zoom, "</view_zoom>");
        } else if (r.is("<view_pan>")) {
            std::array<double, 2> pan{};
            if (r.extract(pan[0]) && r.extract(pan[1]))
                target.view_pan = pan;
            r.expect("</view_pan>");
        } else if (r.is("<path_opacity>")) {
            r.value(target.path_opacity, "</path_opacity>");
        } else if (r.is("<set_view_type>")) {
            r.value(target.set_view_type, "</set_view_type>");
        } else if (r.is("<base_container_id>")) {
            r.value(target.base_container_id, "</base_container_id>");
        } else if (r.is("<clips_alignment_mode>")) {
            r.value(target.clips_alignment_mode, "</clips_alignment_mode>");
        } else if (r.is("<canvas_manipulation_tool>")) {
            std::int32_t tool = target.canvas_manipulation_tool;
            if (r.extract(tool))
                m.set_canvas_manipulation_tool(tool, window_id());
            r.expect("</canvas_manipulation_tool>");
        } else if (r.is("<preview_mode>")) {
            std::int32_t mode = target.preview_mode;
            if (r.extract(mode))
                m.set_preview_mode(mode, window_id());
            r.expect("</preview_mode>");
        } else if (r.is("<selection_id>")) {
            r.value(target.selection_id, "</selection_id>");
        } else if (r.is("<selection_locked>")) {
            std::int32_t locked = 0;
            if (r.extract(locked))
                target.selection_locked = locked != 0;
            r.expect("</selection_locked>");
        } else if (r.is("<display_clip_info>")) {
            bool shown = target.display_clip_info;
            if (r.extract(shown))
                target.display_clip_info = shown;
            r.next();
        }
    }
    if (!r.is("</pwm>") && !r.is("</canvas>"))
        xml::report(pwm_source, "token == \"</pwm>\" || token == \"</canvas>\"");
    for (std::size_t j = 0; j < m.windows_.size(); ++j)
        m.set_preview_window_size(m.windows_[j].preview_window_size, static_cast<std::int32_t>(j));
    return is;
}

} // namespace kesa::show
