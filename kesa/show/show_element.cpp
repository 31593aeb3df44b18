#include "kesa/show/show_element.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/show/layer.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_line_xml.h"
#include "kesa/timing/measurement.h"
#include "kesa/xml_tokens.h"
#include "kesa/xml_value_element.h"

namespace kesa::show {

namespace {

using xml_utils::write_value_element;

constexpr const char* source_file = "show_interface";

/// The delegated children in write order, with the row before which each one stands.
const char* const delegated_children[] = {"time_line", "time_code_interface", "show_pwm", "show_rendering_interface",
                                          "show_keyframe_editor", "show_sequence_interface"};

bool is_delegated(const std::string& name)
{
    for (const char* d : delegated_children)
        if (name == d)
            return true;
    return false;
}

void write_time(std::ostream& os, const char* tag, const timing::time& t)
{
    os << '<' << tag << ">\n";
    t.write_xml(os);
    os << "</" << tag << ">\n";
}

void write_delegate(std::ostream& os, show_interface& show, const std::string& name)
{
    const auto codec = show_child_codecs().find(name);
    if (codec != show_child_codecs().end() && codec->second.write) {
        os << '<' << name << ">\n";
        codec->second.write(os, show);
        os << "</" << name << ">\n";
        return;
    }
    const auto carried = show.carried_elements_.find(name);
    xml_tokens::write_captured(os, name, carried == show.carried_elements_.end() ? std::string("\n") : carried->second);
}

template <class T>
void read_value(std::istream& is, T& target, const std::string& tag)
{
    xml_tokens::read_scalar(is, target, "</" + tag + ">", source_file);
}

// A delegated child: its codec when one exists, else its text is kept.
// The closing tag (either of `close_tags`) is consumed and checked.
void read_delegate(std::istream& is, show_interface& show, const std::string& name, const std::string& alt_close)
{
    const auto codec = show_child_codecs().find(name);
    if (codec != show_child_codecs().end() && codec->second.read) {
        codec->second.read(is, show);
        const auto before_close = is.tellg();
        std::string token;
        is >> token;
        bool closed = true;
        if (alt_close.empty()) {
            closed = xml_tokens::check_token(token, "</" + name + ">", source_file);
        } else if (token != alt_close && token != "</" + name + ">") {
            report_assertion(false, "token == \"</canvas>\" || token == \"</show_pwm>\"", source_file, 0);
            closed = false;
        }
        if (!closed && is) {
            // Content the codec did not take (an older layout of the child):
            // skipped to the child's own close, so the show's later children
            // are still read in place.
            xml_tokens::put_back(is, before_close);
            std::string skipped;
            const std::string own = alt_close.empty() ? name : alt_close.substr(2, alt_close.size() - 3);
            xml_tokens::capture_element(is, own, skipped, alt_close.empty() ? std::string() : "</" + name + ">");
        }
        return;
    }
    std::string text;
    const std::string own = alt_close.empty() ? name : alt_close.substr(2, alt_close.size() - 3);
    if (!xml_tokens::capture_element(is, own, text, alt_close.empty() ? std::string() : "</" + name + ">"))
        xml_tokens::check_token("", "</" + name + ">", source_file);
    show.carried_elements_[name] = text;
}

// The first sequence's sub-sequence for every screen, or null.
sub_sequence* first_show_sub_sequence(show_interface& show)
{
    auto& sequences = show.get_show_data().sequence_interface_.sequences_;
    return sequences.empty() ? nullptr : sequences.front()->find_sub_sequence(-1);
}

void import_older_layers(std::istream& is, show_interface& show)
{
    std::string token;
    if (!(is >> token) || token != "<layer_list>")
        return;
    show_data& data = show.get_show_data();
    auto& sequences = data.sequence_interface_.sequences_;
    sub_sequence* target = first_show_sub_sequence(show);
    if (target) {
        KESA_ASSERT(target->layers_.size() == 1, "show_s->get_num_layers() == 1");
        sequences.front()->current_screen_id_ = target->sequence_screen_id;
    }
    if (!sequences.empty())
        data.sequence_interface_.set_current_sequence_index(0);
    const auto& reader = show_legacy_readers().read_layer;
    while (is >> token && token != "</layer_list>") {
        if (token != "<layer_list_iter>")
            continue;
        if (!reader) {
            log_warning() << "show_interface - a layer of an older show was skipped: no layer reader";
            std::string skipped;
            xml_tokens::capture_element(is, "layer_list_iter", skipped);
            continue;
        }
        layer read(&data);
        reader(is, read);
        if (target)
            target->insert_layer_copy(read, static_cast<std::int32_t>(target->layers_.size()), true, false);
        xml_tokens::check(is, "</layer_list_iter>", source_file);
    }
    xml_tokens::check_token(token, "</layer_list>", source_file);
    // The copies took ids from counters the rest of the file may also have used: one numbering for everything.
    data.sequence_interface_.renumber_all_ids();
}

void import_older_regions(std::istream& is, show_interface& show)
{
    std::string token;
    if (!(is >> token) || token != "<region_list>")
        return;
    sub_sequence* target = first_show_sub_sequence(show);
    if (target)
        KESA_ASSERT(target->regions_.empty(), "show_s->get_num_regions() == 0");
    const auto& reader = show_legacy_readers().read_time_region;
    while (is >> token && token != "</region_list>") {
        if (token != "<region_list_iter>")
            continue;
        if (!reader) {
            log_warning() << "show_interface - a region of an older show was skipped: no region reader";
            std::string skipped;
            xml_tokens::capture_element(is, "region_list_iter", skipped);
            continue;
        }
        time_region region;
        reader(is, region);
        if (target)
            target->add_region_copy(region, true, false);
        xml_tokens::check(is, "</region_list_iter>", source_file);
    }
    xml_tokens::check_token(token, "</region_list>", source_file);
}

// Scans to `close` from the current position; the position before `marker`, when met.
std::istream::pos_type scan_for(std::istream& is, const std::string& marker, const std::string& close)
{
    std::istream::pos_type found = -1;
    std::string token;
    for (;;) {
        const auto before = is.tellg();
        if (!(is >> token) || token == close)
            break;
        if (token == marker && found == std::istream::pos_type(-1))
            found = before;
    }
    xml_tokens::check_token(token, close, source_file);
    return found;
}

} // namespace

std::map<std::string, show_child_codec>& show_child_codecs()
{
    static std::map<std::string, show_child_codec> codecs = [] {
        std::map<std::string, show_child_codec> c;
        c["time_line"] = {[](std::istream& is, show_interface& s) { is >> s.get_show_controller().time_line_; },
                          [](std::ostream& os, show_interface& s) { os << s.get_show_controller().time_line_; }};
        c["show_keyframe_editor"] = {
            [](std::istream& is, show_interface& s) { is >> s.get_show_controller().keyframe_editor_; },
            [](std::ostream& os, show_interface& s) { os << s.get_show_controller().keyframe_editor_; }};
        c["time_code_interface"] = {
            [](std::istream& is, show_interface& s) { is >> s.get_show_controller().time_code_interface_; },
            [](std::ostream& os, show_interface& s) { os << s.get_show_controller().time_code_interface_; }};
        c["show_pwm"] = {
            [](std::istream& is, show_interface& s) { is >> s.get_show_controller().preview_window_manager_; },
            [](std::ostream& os, show_interface& s) { os << s.get_show_controller().preview_window_manager_; }};
        c["show_rendering_interface"] = {
            [](std::istream& is, show_interface& s) { is >> s.get_show_controller().rendering_interface_; },
            [](std::ostream& os, show_interface& s) { os << s.get_show_controller().rendering_interface_; }};
        c["show_sequence_interface"] = {
            [](std::istream& is, show_interface& s) { is >> s.get_show_data().sequence_interface_; },
            [](std::ostream& os, show_interface& s) { os << s.get_show_data().sequence_interface_; }};
        return c;
    }();
    return codecs;
}

legacy_show_readers& show_legacy_readers()
{
    static legacy_show_readers readers = [] {
        legacy_show_readers r;
        r.read_time_region = [](std::istream& is, time_region& region) { read_time_region(is, region); };
        return r;
    }();
    return readers;
}

std::istream& read_media_file_interface(std::istream& is)
{
    std::string token;
    if (!xml_tokens::open_element(is, "<mfi>", "", token))
        return is;
    while (is >> token && token != "</mfi>") {
    }
    KESA_ASSERT(token == "</mfi>", "token == \"</mfi>\"");
    return is;
}

std::ostream& operator<<(std::ostream& os, show_interface& show)
{
    timing::scoped_duration duration("::kesa::show_interface::operator<<", 0);
    show_data& d = show.get_show_data();
    const time_engine& clock = d.show_clock_;
    os << "<show_interface>\n";
    write_value_element(os, "framerate", clock.framerate());
    write_value_element(os, "network_sync_max_frame_offset", clock.jump_threshold());
    write_value_element(os, "network_sync_max_avg_frame_offset", clock.mean_threshold());
    write_value_element(os, "network_sync_max_system_time_frame_offset", clock.process_threshold());
    write_delegate(os, show, "time_line");
    write_delegate(os, show, "time_code_interface");
    write_delegate(os, show, "show_pwm");
    os << "<media_file_interface>\n<mfi>\n</mfi>\n</media_file_interface>\n";
    write_delegate(os, show, "show_rendering_interface");
    write_delegate(os, show, "show_keyframe_editor");
    write_delegate(os, show, "show_sequence_interface");
    os << "<si_super_widget_size>\n"
       << show.si_super_widget_size[0] << ' ' << show.si_super_widget_size[1] << "\n</si_super_widget_size>\n";
    os << "<default_clips_color>\n" << d.default_clips_color.size() << '\n';
    for (const clip_colour& c : d.default_clips_color)
        os << c[0] << ' ' << c[1] << ' ' << c[2] << ' ';
    os << "\n</default_clips_color>\n";
    write_time(os, "sequence_show_time", d.sequence_show_time);
    write_time(os, "composition_show_time", d.composition_show_time);
    write_time(os, "region_show_time", d.region_show_time);
    write_time(os, "clip_show_time", d.clip_show_time);
    write_time(os, "marker_clip_time", d.marker_clip_time);
    write_value_element(os, "cross_fade_threshold_sec", d.cross_fade_threshold_sec);
    write_value_element(os, "global_free_run", d.global_free_run);
    write_value_element(os, "time_code_sync_max_frame_offset", d.time_code_sync_max_frame_offset);
    write_value_element(os, "time_code_sync_min_consecutive_frames", d.time_code_sync_min_consecutive_frames);
    write_value_element(os, "time_code_sync_min_audio_level", d.time_code_sync_min_audio_level);
    write_value_element(os, "audio_sync_max_frame_offset", d.audio_sync_max_frame_offset);
    write_value_element(os, "freerun_sync_max_frame_offset", d.freerun_sync_max_frame_offset);
    write_value_element(os, "default_frame_number_mode", d.default_frame_number_mode == 0 ? "F0" : "FS");
    write_value_element(os, "default_media_play_mode", d.default_media_play_mode);
    write_value_element(os, "default_media_volume", d.default_media_volume);
    write_value_element(os, "keep_media_resolution", d.keep_media_resolution);
    write_value_element(os, "is_current_sequence_selection_locked", d.is_current_sequence_selection_locked);
    write_value_element(os, "are_clip_loop_cuts_enabled", d.are_clip_loop_cuts_enabled);
    write_value_element(os, "are_clip_icons_enabled", d.are_clip_icons_enabled);
    write_value_element(os, "show_regions_markers", d.show_regions_markers);
    write_value_element(os, "auto_create_regions_cues", d.auto_create_regions_cues);
    os << "</show_interface>\n";
    return os;
}

std::istream& operator>>(std::istream& is, show_interface& show)
{
    std::string token;
    if (!xml_tokens::open_element(is, "<show_interface>", "", token))
        return is;
    show_data& d = show.get_show_data();
    time_engine& clock = d.show_clock_;
    std::istream::pos_type layer_list_at = -1;
    std::istream::pos_type region_list_at = -1;
    struct time_field {
        const char* tag;
        timing::time* target;
    };
    const time_field times[] = {{"<sequence_show_time>", &d.sequence_show_time},
                                {"<composition_show_time>", &d.composition_show_time},
                                {"<region_show_time>", &d.region_show_time},
                                {"<clip_show_time>", &d.clip_show_time},
                                {"<marker_clip_time>", &d.marker_clip_time}};
    while (is >> token && token != "</show_interface>") {
        const std::string name = token.size() > 2 && token.front() == '<' && token.back() == '>'
                                     ? token.substr(1, token.size() - 2)
                                     : std::string();
        if (token == "<framerate>") {
            std::int64_t rate = clock.framerate();
            read_value(is, rate, "framerate");
            show.set_framerate(static_cast<std::int32_t>(std::clamp<std::int64_t>(rate, 0, INT32_MAX)));
        } else if (token == "<network_sync_max_frame_offset>") {
            double v = clock.jump_threshold();
            read_value(is, v, "network_sync_max_frame_offset");
            clock.set_jump_threshold(v);
        } else if (token == "<network_sync_max_avg_frame_offset>") {
            double v = clock.mean_threshold();
            read_value(is, v, "network_sync_max_avg_frame_offset");
            clock.set_mean_threshold(v);
        } else if (token == "<network_sync_max_system_time_frame_offset>") {
            std::int32_t v = clock.process_threshold();
            read_value(is, v, "network_sync_max_system_time_frame_offset");
            clock.set_process_threshold(v);
        } else if (token == "<time_line>") {
            const auto content = is.tellg();
            read_delegate(is, show, "time_line", std::string());
            const auto after = is.tellg();
            // Older files kept their regions in the time line.
            xml_tokens::put_back(is, content);
            region_list_at = scan_for(is, "<region_list>", "</time_line>");
            xml_tokens::put_back(is, after);
        } else if (token == "<canvas>") {
            read_delegate(is, show, "show_pwm", "</canvas>");
        } else if (is_delegated(name)) {
            read_delegate(is, show, name, name == "show_pwm" ? "</canvas>" : std::string());
        } else if (token == "<media_file_interface>") {
            read_media_file_interface(is);
            xml_tokens::check(is, "</media_file_interface>", source_file);
        } else if (token == "<si_super_widget_size>") {
            std::int32_t w = show.si_super_widget_size[0];
            std::int32_t h = show.si_super_widget_size[1];
            if (is >> w >> h)
                show.si_super_widget_size = {w, h};
            xml_tokens::check(is, "</si_super_widget_size>", source_file);
        } else if (token == "<default_clips_color>") {
            std::int32_t count = 0;
            is >> count;
            for (std::int32_t i = 0; i < count && is; ++i) {
                double r = 0, g = 0, b = 0;
                if (!(is >> r >> g >> b))
                    break;
                if (static_cast<std::size_t>(i) < d.default_clips_color.size())
                    d.default_clips_color[static_cast<std::size_t>(i)] = {r, g, b, 1.0};
            }
            xml_tokens::check(is, "</default_clips_color>", source_file);
        } else if (token == "<default_frame_number_mode>") {
            std::string word;
            is >> word;
            d.default_frame_number_mode = word == "FS" ? 1 : 0;
            xml_tokens::check(is, "</default_frame_number_mode>", source_file);
        } else if (token == "<si_layer_height>" || token == "<si_master_layer_height>") {
            std::int32_t ignored = 0;
            read_value(is, ignored, name);
        } else if (token == "<layer_interface>") {
            layer_list_at = scan_for(is, "<layer_list>", "</layer_interface>");
        } else if (token == "<cross_fade_threshold_sec>") {
            read_value(is, d.cross_fade_threshold_sec, name);
        } else if (token == "<global_free_run>") {
            read_value(is, d.global_free_run, name);
        } else if (token == "<time_code_sync_max_frame_offset>") {
            read_value(is, d.time_code_sync_max_frame_offset, name);
        } else if (token == "<time_code_sync_min_consecutive_frames>") {
            read_value(is, d.time_code_sync_min_consecutive_frames, name);
        } else if (token == "<time_code_sync_min_audio_level>") {
            read_value(is, d.time_code_sync_min_audio_level, name);
        } else if (token == "<audio_sync_max_frame_offset>") {
            read_value(is, d.audio_sync_max_frame_offset, name);
        } else if (token == "<freerun_sync_max_frame_offset>") {
            read_value(is, d.freerun_sync_max_frame_offset, name);
        } else if (token == "<default_media_play_mode>") {
            read_value(is, d.default_media_play_mode, name);
        } else if (token == "<default_media_volume>") {
            read_value(is, d.default_media_volume, name);
        } else if (token == "<keep_media_resolution>") {
            read_value(is, d.keep_media_resolution, name);
        } else if (token == "<is_current_sequence_selection_locked>") {
            read_value(is, d.is_current_sequence_selection_locked, name);
        } else if (token == "<are_clip_loop_cuts_enabled>") {
            read_value(is, d.are_clip_loop_cuts_enabled, name);
        } else if (token == "<are_clip_icons_enabled>") {
            read_value(is, d.are_clip_icons_enabled, name);
        } else if (token == "<show_regions_markers>") {
            read_value(is, d.show_regions_markers, name);
        } else if (token == "<auto_create_regions_cues>") {
            read_value(is, d.auto_create_regions_cues, name);
        } else {
            for (const time_field& f : times)
                if (token == f.tag) {
                    timing::time::read_xml(is, *f.target);
                    xml_tokens::check(is, "</" + name + ">", source_file);
                }
        }
    }
    xml_tokens::check_token(token, "</show_interface>", source_file);
    is.clear(is.rdstate() & ~std::ios::failbit);
    const auto end = is.tellg();
    if (layer_list_at != std::istream::pos_type(-1)) {
        xml_tokens::put_back(is, layer_list_at);
        import_older_layers(is, show);
    }
    if (region_list_at != std::istream::pos_type(-1)) {
        xml_tokens::put_back(is, region_list_at);
        import_older_regions(is, show);
    }
    xml_tokens::put_back(is, end);
    return is;
}

} // namespace kesa::show
