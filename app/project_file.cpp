#include "app/project_file.h"

#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "app/data.h"
#include "app/legacy_calibration.h"
#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/network_log_manager.h"
#include "kesa/show/show_element.h"
#include "kesa/timing/measurement.h"
#include "kesa/undo_manager.h"
#include "kesa/xml_stream.h"
#include "kesa/xml_tokens.h"
#include "kesa/xml_value_element.h"

namespace kesa::Sivrel {

namespace {

using xml_utils::write_value_element;

constexpr const char* source_file = "data";
constexpr std::int32_t toggle_profiler_v2 = 46;

/// Component sections in save order; the scalar rows stand between them.
const char* const component_sections_head[] = {"media_system", "data_cc_interface", "show_interface", "monitoring",
                                               "data_cue_interface", "slac_v2", "mappings", "scene_graph",
                                               "custom_ui_manager", "display_ident_manager", "undo_manager"};

bool is_component_section(const std::string& name)
{
    for (const char* s : component_sections_head)
        if (name == s)
            return true;
    return name == "network_log_manager" || name == "scheduler" || name == "data_config_singleton";
}

void write_component(data& d, std::ostream& os, const std::string& name)
{
    const auto codec = section_codecs().find(name);
    if (codec != section_codecs().end() && codec->second.write) {
        os << '<' << name << ">\n";
        codec->second.write(d, os);
        os << "\n</" << name << ">\n";
        return;
    }
    const auto carried = d.carried_sections.find(name);
    xml_tokens::write_captured(os, name, carried == d.carried_sections.end() ? std::string("\n") : carried->second);
}

// A master-server line value, which may be empty.
void read_master(std::istream& is, std::string& target, const std::string& name)
{
    const std::string close = "</" + name + ">";
    const std::string line = xml_tokens::read_line_value(is);
    if (line == close) {
        target.clear();
        return;
    }
    target = line;
    xml_tokens::check(is, close, source_file);
}

void read_line(std::istream& is, std::string& target, const std::string& name)
{
    target = xml_tokens::read_line_value(is);
    xml_tokens::check(is, "</" + name + ">", source_file);
}

template <class T>
void read_value(std::istream& is, T& target, const std::string& name)
{
    xml_tokens::read_scalar(is, target, "</" + name + ">", source_file);
}

// Copies the whole input, from its start, to `path`; the position is restored.
void dump_stream(std::istream& is, const char* path)
{
    const auto state = is.rdstate();
    is.clear();
    const auto at = is.tellg();
    is.seekg(0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out << is.rdbuf();
    is.clear();
    if (at != std::istream::pos_type(-1))
        is.seekg(at);
    is.setstate(state);
}

struct load_state {
    std::int32_t expected_map_size = 0;
    std::int32_t expected_presets = 0;
    std::istream::pos_type map_at = -1;
    xml_stream::ptr config_tree;
    bool incomplete = false;
};

// Dispatches one section token; false when the token is not one of ours.
bool dispatch(data& d, std::istream& is, const std::string& token, load_state& st)
{
    const std::string name = token.size() > 2 && token.front() == '<' && token.back() == '>'
                                 ? token.substr(1, token.size() - 2)
                                 : std::string();
    if (name.empty() || name.front() == '/')
        return false;
    if (token == "<version>") {
        const std::string version = xml_tokens::read_line_value(is);
        log_info() << "Loading project from version : " << version;
        xml_tokens::check(is, "</version>", source_file);
        return true;
    }
    if (name == "data_config_singleton") {
        std::string text;
        st.incomplete |= !xml_tokens::capture_element(is, name, text);
        st.config_tree = xml_stream::parse_text(text);
        std::istringstream element(text);
        config_singleton::instance().read(element);
        return true;
    }
    if (name == "monitoring") {
        monitoring::profiler_manager& profiler = monitoring::profiler_manager::instance();
        profiler.read_xml(is);
        if (config_singleton::get_toggle(toggle_profiler_v2))
            profiler.use_repository_v2();
        else
            profiler.use_repository_v1();
        return true;
    }
    if (is_component_section(name)) {
        const auto start = is.tellg();
        std::string text;
        const bool closed = xml_tokens::capture_element(is, name, text);
        st.incomplete |= !closed;
        const auto codec = section_codecs().find(name);
        if (codec == section_codecs().end() || !codec->second.read) {
            d.carried_sections[name] = text;
            return true;
        }
        // The reader sees its own section only: a damaged section can
        // neither take the sections after it with it nor stop short of
        // its end unnoticed.
        std::istringstream section(text);
        codec->second.read(d, section);
        const bool ran_off = section.eof() || section.fail();
        section.clear();
        const std::streamoff stopped =
            ran_off ? static_cast<std::streamoff>(text.size()) : static_cast<std::streamoff>(section.tellg());
        std::string rest;
        if (ran_off || section >> rest) {
            xml_tokens::check_token(ran_off ? std::string() : rest, "</" + name + ">", source_file);
            log_error() << "Sivrel::load - the section <" << name
                        << "> is damaged; the sections after it are read, and the file will be kept aside before "
                           "it is saved over.";
            st.incomplete = true;
        }
        // A section that never closed took the rest of the document: the
        // reading goes on where its reader stopped.
        if (!closed && start != std::istream::pos_type(-1) && stopped < static_cast<std::streamoff>(text.size())) {
            is.clear();
            is.seekg(start + stopped);
        }
        return true;
    }
    if (name == "selected_sivrel") {
        read_line(is, d.selected_sivrel, name);
    } else if (name == "default_sivrel_settings_id") {
        read_line(is, d.default_sivrel_settings_id, name);
    } else if (name == "dravel_master") {
        read_master(is, d.dravel_master, name);
    } else if (name == "autocalib_master") {
        read_master(is, d.autocalib_master, name);
    } else if (name == "dmx_master") {
        read_master(is, d.dmx_master, name);
    } else if (name == "ds_master") {
        read_master(is, d.ds_master, name);
    } else if (name == "io_master") {
        read_master(is, d.io_master, name);
    } else if (name == "local_network_id") {
        read_value(is, d.local_network_id, name);
    } else if (name == "accurate_vsync") {
        read_value(is, d.accurate_vsync, name);
    } else if (name == "vsync_fps") {
        read_value(is, d.vsync_fps, name);
    } else if (name == "gl_threaded") {
        read_value(is, d.gl_threaded, name);
    } else if (name == "gsync_time") {
        read_value(is, d.gsync_time, name);
    } else if (name == "individual_genlock") {
        read_value(is, d.individual_genlock, name);
    } else if (name == "alt_tab_fix") {
        read_value(is, d.alt_tab_fix, name);
    } else if (name == "autosave_enable") {
        read_value(is, d.autosave_enable, name);
    } else if (name == "autosave_frequency") {
        read_value(is, d.autosave_frequency, name);
    } else if (name == "show_linked_displays_only") {
        read_value(is, d.show_linked_displays_only, name);
    } else if (name == "media_input_manager") {
        // The input device manager reads no element of its own yet.
        std::string skipped;
        xml_tokens::capture_element(is, name, skipped);
        log_warning() << "Sivrel::load - an older <media_input_manager> section was skipped";
    } else if (name == "calibration_presets_size") {
        read_value(is, st.expected_presets, name);
    } else if (d.read_calibration_presets(token, is, st.expected_presets)) {
        xml_tokens::check(is, "</calibration_presets_list>", source_file);
    } else if (name == "automatic_window_creation") {
        bool flag = false;
        read_value(is, flag, name);
        if (sivrel_data* local = d.find_sivrel_data(d.local_sivrel_id))
            local->auto_window_creation = flag;
    } else {
        return false;
    }
    return true;
}

// End-of-load step: the older calibration presets become scene presets and
// the map list is read again so that each output's conversion meets them.
void finish_legacy_conversion(data& d, std::istream& is, const load_state& st)
{
    if (!d.legacy_conversion_ran || st.map_at == std::istream::pos_type(-1))
        return;
    // The second reading converts the outputs again: the projectors of the
    // first one go, or every converted output would leave two.
    for (std::int32_t id : d.legacy_projector_ids)
        d.get_scene().root().remove_descendant_by_id(id);
    d.legacy_projector_ids.clear();
    auto& keys = d.get_scene().animation_keys();
    keys.clear_scene_presets();
    for (const calibration_preset& p : d.legacy_presets)
        keys.add_scene_preset(p.name);
    const auto state = is.rdstate();
    is.clear();
    const auto back = is.tellg();
    is.seekg(st.map_at);
    std::string token;
    is >> token;
    d.read_sivrel_data_map(token, is, st.expected_map_size);
    is.clear();
    if (back != std::istream::pos_type(-1))
        is.seekg(back);
    is.setstate(state);
}

void apply_config_tree(data& d, const xml_stream::ptr& tree)
{
    if (!tree)
        return;
    auto& clock = d.get_show().get_show_data().show_clock_;
    double frames = 0.0;
    if (tree->get_value("max_sync_frame_diff", frames))
        clock.set_jump_threshold(frames);
    double seconds = 0.0;
    if (tree->get_value("max_audio_seek_time_offset", seconds))
        d.get_show().get_show_data().audio_sync_max_frame_offset = clock.framerate() / 1000.0 * seconds;
}

} // namespace

std::map<std::string, section_codec>& section_codecs()
{
    static std::map<std::string, section_codec> codecs = [] {
        std::map<std::string, section_codec> c;
        c["data_config_singleton"] = {nullptr, [](data&, std::ostream& os) { config_singleton::instance().write(os); }};
        c["show_interface"] = {[](data& d, std::istream& is) { is >> d.get_show(); },
                               [](data& d, std::ostream& os) { os << d.get_show(); }};
        c["monitoring"] = {nullptr,
                           [](data&, std::ostream& os) { monitoring::profiler_manager::instance().write_xml(os); }};
        c["mappings"] = {[](data&, std::istream& is) { mapping::mapping_manager::instance().read_xml(is); },
                         [](data&, std::ostream& os) { mapping::mapping_manager::instance().write_xml(os); }};
        c["scene_graph"] = {[](data& d, std::istream& is) { d.get_scene().load(is); },
                            [](data& d, std::ostream& os) { d.get_scene().save(os); }};
        c["undo_manager"] = {[](data&, std::istream& is) { undo_manager::instance().read_xml(is); },
                             [](data&, std::ostream& os) { undo_manager::instance().write_xml(os); }};
        c["scheduler"] = {[](data& d, std::istream& is) { d.get_scheduler_playlists().read_xml(is); },
                          [](data& d, std::ostream& os) { d.get_scheduler_playlists().write_xml(os); }};
        c["network_log_manager"] = {
            [](data&, std::istream& is) { log_manager::instance().get_network_log().read_xml(is); },
            [](data&, std::ostream& os) { log_manager::instance().get_network_log().write_xml(os); }};
        return c;
    }();
    return codecs;
}

void save(data& d, std::ostream& os)
{
    timing::scoped_duration duration("Sivrel::save", 0);
    os << magic_token << "\n<data>\n<version>\n" << build::product_and_version << "\n</version>\n";
    write_component(d, os, "data_config_singleton");
    d.write_sivrel_data_map(os);
    write_value_element(os, "selected_sivrel", d.selected_sivrel);
    write_value_element(os, "default_sivrel_settings_id", d.default_sivrel_settings_id);
    for (const char* name : component_sections_head)
        write_component(d, os, name);
    write_value_element(os, "dravel_master", d.dravel_master);
    write_value_element(os, "local_network_id", d.local_network_id);
    write_value_element(os, "autocalib_master", d.autocalib_master);
    write_value_element(os, "dmx_master", d.dmx_master);
    write_value_element(os, "ds_master", d.ds_master);
    write_value_element(os, "io_master", d.io_master);
    write_value_element(os, "accurate_vsync", d.accurate_vsync);
    write_value_element(os, "vsync_fps", d.vsync_fps);
    write_value_element(os, "gl_threaded", d.gl_threaded);
    write_value_element(os, "gsync_time", d.gsync_time);
    write_value_element(os, "individual_genlock", d.individual_genlock);
    write_value_element(os, "alt_tab_fix", d.alt_tab_fix);
    write_value_element(os, "autosave_enable", d.autosave_enable);
    write_value_element(os, "autosave_frequency", d.autosave_frequency);
    write_value_element(os, "show_linked_displays_only", d.show_linked_displays_only);
    write_component(d, os, "network_log_manager");
    write_component(d, os, "scheduler");
    os << "</data>\n" << magic_token << "\n";
}

bool load(data& d, std::istream& is)
{
    timing::scoped_duration duration("Sivrel::load", 0);
    std::string first;
    std::getline(is, first);
    bool complete = true;
    if (first != magic_token) {
        dump_stream(is, "logs/network_error.log");
        std::printf("magic token begin error:\ntoken1:%send1\ntoken2:%send2\n\n", first.c_str(), magic_token);
        report_assertion(false, "magic_token == std::string( \"F2939F2F-B7F6-4AAF-B9D1-DAC84C6A6696\" )", source_file,
                         0);
        complete = false;
    }
    std::string token;
    if (!(is >> token) || token != "<data>")
        return false;
    load_state st;
    d.legacy_conversion_ran = false;
    d.legacy_projector_ids.clear();
    d.local_entry_read = false;
    int depth = 0;
    while (is.good() && token != "</data>") {
        const auto at = is.tellg();
        if (!(is >> token))
            break;
        if (token == "<data>") {
            ++depth;
        } else if (token == "</data>") {
            if (--depth >= 0 && !(is >> token))
                break;
        }
        if (token == "<sivrel_data_map_size>") {
            read_value(is, st.expected_map_size, "sivrel_data_map_size");
        } else if (d.read_sivrel_data_map(token, is, st.expected_map_size)) {
            st.map_at = at;
        } else {
            dispatch(d, is, token, st);
        }
    }
    if (!xml_tokens::check_token(token, "</data>", source_file))
        complete = false;
    complete = complete && !st.incomplete;
    is.clear(is.rdstate() & ~std::ios::failbit);
    finish_legacy_conversion(d, is, st);

    sivrel_data* local = d.local_sivrel_data();
    if (local)
        d.get_show().get_show_data().default_resolution = {local->canvas_width, local->canvas_height};
    if (!d.find_sivrel_data(d.selected_sivrel))
        d.selected_sivrel = d.local_sivrel_id;
    if (!d.local_entry_read && local) {
        if (const sivrel_data* defaults = d.find_sivrel_data(d.default_sivrel_settings_id);
            defaults && defaults != local) {
            const std::string own = local->get_name();
            *local = *defaults;
            local->set_name(own);
        }
    }
    const std::string last = xml_tokens::read_line_value(is);
    if (last != magic_token) {
        dump_stream(is, "config/network_error.log");
        report_assertion(false, "magic_token == std::string( \"F2939F2F-B7F6-4AAF-B9D1-DAC84C6A6696\" )", source_file,
                         0);
        complete = false;
    }
    d.update_sivrel_ids();
    apply_config_tree(d, st.config_tree);
    return complete;
}

void load_show(data& d, std::istream& is)
{
    std::string token;
    while (is >> token) {
        if (token == "<show_interface>") {
            is >> d.get_show();
            xml_tokens::check(is, "</show_interface>", source_file);
        } else if (token == "<data_cue_interface>" || token == "<data_cc_interface>") {
            const std::string name = token.substr(1, token.size() - 2);
            std::string text;
            xml_tokens::capture_element(is, name, text);
            d.carried_sections[name] = text;
        }
    }
}

} // namespace kesa::Sivrel
