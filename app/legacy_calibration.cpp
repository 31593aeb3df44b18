// Readers of the older calibration records and the two conversions that
// turn them into projectors, projector keys and scene presets.
#include "app/legacy_calibration.h"

#include <algorithm>
#include <istream>
#include <sstream>

#include "app/data.h"
#include "kesa/kesa_utils.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/calibration_3d_interface.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/xml_tokens.h"

namespace kesa {

namespace {

constexpr const char* source_file = "sivrel_utils";

// Every count read from a file sizes a list only up to this many entries;
// the entries present are what the list then holds.
constexpr std::int32_t max_announced_entries = 4096;

bool open_element(std::istream& is, const char* tag)
{
    std::string token;
    return xml_tokens::open_element(is, tag, "", token);
}

template <class T>
void value(std::istream& is, T& target, const std::string& name)
{
    xml_tokens::read_scalar(is, target, "</" + name + ">", source_file);
}

// A line value: when the line is the closing tag itself the value stays.
void line_value(std::istream& is, std::string& target, const std::string& name)
{
    const std::string close = "</" + name + ">";
    const std::string line = xml_tokens::read_line_value(is);
    if (line == close)
        return;
    target = line;
    xml_tokens::check(is, close, source_file);
}

std::size_t bounded(std::int32_t count)
{
    return static_cast<std::size_t>(std::clamp(count, 0, max_announced_entries));
}

void read_gamma(std::istream& is, double& target, const std::string& name, const char* other_close = nullptr)
{
    double g = 0.0;
    const bool ok = static_cast<bool>(is >> g);
    std::string token;
    is >> token;
    if (!other_close || token != other_close)
        xml_tokens::check_token(token, "</" + name + ">", source_file);
    if (ok && g > 0.0)
        target = 1.0 / g;
}

} // namespace

legacy_calibration_reader_fn& legacy_calibration_reader()
{
    // The scene's own calibration element, inside the wrapper older
    // documents put around it.
    static legacy_calibration_reader_fn reader = [](std::istream& is, sg::calibration_3d_interface& target) {
        if (!open_element(is, "<calib_interface>"))
            return;
        sg::load_calibration(is, target);
        xml_tokens::check(is, "</calib_interface>", source_file);
    };
    return reader;
}

std::istream& read_preset_cc_data(std::istream& is, preset_cc_data& t)
{
    if (!open_element(is, "<color_correction_data>"))
        return is;
    std::string token;
    while (is >> token && token != "</color_correction_data>") {
        const std::string name = token.size() > 2 ? token.substr(1, token.size() - 2) : std::string();
        if (token == "<brightness>")
            value(is, t.brightness, name);
        else if (token == "<contrast>")
            value(is, t.contrast, name);
        else if (token == "<proj_gamma_new>")
            value(is, t.proj_gamma, name);
        else if (token == "<proj_gamma>")
            read_gamma(is, t.proj_gamma, name);
        else if (token == "<alpha_brightness>")
            value(is, t.alpha_brightness, name);
        else if (token == "<alpha_contrast>")
            value(is, t.alpha_contrast, name);
        else if (token == "<alpha_gamma_new>")
            value(is, t.alpha_gamma, name);
        else if (token == "<alpha_gamma>" || token == "<gamma>")
            read_gamma(is, t.alpha_gamma, "alpha_gamma", "</gamma>");
        else if (token == "<alpha_blend_1>")
            value(is, t.alpha_blend_1, name);
        else if (token == "<alpha_offset_x>")
            value(is, t.alpha_offset_x, name);
        else if (token == "<alpha_offset_y>")
            value(is, t.alpha_offset_y, name);
        else if (token == "<black_level>")
            value(is, t.black_level, name);
        else if (token == "<black_level_gamma>")
            value(is, t.black_level_gamma, name);
    }
    xml_tokens::check_token(token, "</color_correction_data>", source_file);
    return is;
}

std::istream& read_calibration_data(std::istream& is, legacy_calibration& t)
{
    if (!open_element(is, "<calibration_data>"))
        return is;
    std::string token;
    while (is >> token && token != "</calibration_data>") {
        if (token != "<calib_interface>")
            continue;
        std::string text;
        xml_tokens::capture_element(is, "calib_interface", text);
        t.calib_interface = text;
        if (const auto& reader = legacy_calibration_reader()) {
            // The calibration reader reads the element itself, tags included.
            std::istringstream element("<calib_interface>" + text + "</calib_interface>");
            sg::calibration_3d_interface scratch;
            reader(element, scratch);
            t.active_points = scratch.active_count();
        }
    }
    xml_tokens::check_token(token, "</calibration_data>", source_file);
    return is;
}

std::istream& read_calibration_preset_data(std::istream& is, calibration_preset_data& t)
{
    if (!open_element(is, "<calibration_preset_data>"))
        return is;
    std::string token;
    while (is >> token && token != "</calibration_preset_data>") {
        const std::string name = token.size() > 2 ? token.substr(1, token.size() - 2) : std::string();
        if (token == "<calibration_preset_data_name>")
            line_value(is, t.name, name);
        else if (token == "<calibration_preset_data_id>")
            value(is, t.id, name);
        else if (token == "<calibration_preset_data_sivrel_id>")
            line_value(is, t.sivrel_id, name);
        else if (token == "<calibration_preset_data_projector_id>")
            value(is, t.projector_id, name);
        else if (token == "<calibration_preset_data_preset_id>")
            value(is, t.preset_id, name);
        else if (token == "<calibration_preset_data_cc_data>") {
            read_preset_cc_data(is, t.cc_data);
            xml_tokens::check(is, "</calibration_preset_data_cc_data>", source_file);
        } else if (token == "<calibration_preset_data_selected>")
            value(is, t.selected, name);
    }
    xml_tokens::check_token(token, "</calibration_preset_data>", source_file);
    return is;
}

std::istream& read_calibration_preset(std::istream& is, calibration_preset& t)
{
    if (!open_element(is, "<calibration_preset>"))
        return is;
    std::string token;
    std::int32_t preset_list_size = 0;
    while (is >> token && token != "</calibration_preset>") {
        const std::string name = token.size() > 2 ? token.substr(1, token.size() - 2) : std::string();
        if (token == "<calibration_preset_name>") {
            line_value(is, t.name, name);
        } else if (token == "<calibration_preset_id>") {
            value(is, t.id, name);
        } else if (token == "<calibration_preset_list_size>") {
            value(is, preset_list_size, name);
        } else if (token == "<calibration_preset_list>") {
            t.preset_list.resize(bounded(preset_list_size));
            KESA_ASSERT((int)t.preset_list.size() == preset_list_size,
                        "(int)cp.preset_list.size() == preset_list_size");
            std::int32_t iter = 0;
            while (is >> token && token != "</calibration_preset_list>") {
                if (token != "<calibration_preset_list_iter>")
                    continue;
                if (static_cast<std::size_t>(iter) < t.preset_list.size()) {
                    calibration_preset_data fresh;
                    read_calibration_preset_data(is, fresh);
                    t.preset_list[static_cast<std::size_t>(iter)] = fresh;
                }
                xml_tokens::check(is, "</calibration_preset_list_iter>", source_file);
                ++iter;
            }
            xml_tokens::check_token(token, "</calibration_preset_list>", source_file);
            KESA_ASSERT(preset_list_size == iter, "preset_list_size == iter");
        }
    }
    xml_tokens::check_token(token, "</calibration_preset>", source_file);
    return is;
}

std::istream& read_multi_calibration_data(std::istream& is, multi_calibration_data& t)
{
    if (!open_element(is, "<multi_calibration_data>"))
        return is;
    std::string token;
    std::int32_t map_size = 0;
    while (is >> token && token != "</multi_calibration_data>") {
        const std::string name = token.size() > 2 ? token.substr(1, token.size() - 2) : std::string();
        if (token == "<multi_calibration_data_name>") {
            line_value(is, t.name, name);
        } else if (token == "<multi_calibration_data_id>") {
            value(is, t.id, name);
        } else if (token == "<multi_calibration_data_mode_flat>") {
            value(is, t.mode_flat, name);
        } else if (token == "<multi_calibration_data_video_render_bb>") {
            const auto before = is.tellg();
            std::int32_t size = 0;
            is >> size;
            if (KESA_ASSERT(size == 4, "size == 4")) {
                std::array<double, 8> bb = t.video_render_bb;
                bool ok = true;
                for (double& v : bb)
                    ok = ok && static_cast<bool>(is >> v);
                if (ok)
                    t.video_render_bb = bb;
            } else {
                is.clear();
                if (before != std::istream::pos_type(-1))
                    is.seekg(before);
            }
            xml_tokens::check(is, "</" + name + ">", source_file);
        } else if (token == "<multi_calibration_data_map_size>") {
            value(is, map_size, name);
        } else if (token == "<current_calibration_data_id>") {
            value(is, t.current_calibration_id, name);
        } else if (token == "<mcd_view_rotation>") {
            value(is, t.view_rotation, name);
        } else if (token == "<mcd_view_flip>") {
            value(is, t.view_flip, name);
        } else if (token == "<multi_calibration_data_map_list>") {
            std::int32_t iter = 0;
            std::vector<std::int32_t> keys_read;
            while (is >> token && token != "</multi_calibration_data_map_list>") {
                if (token != "<multi_calibration_data_map_list_iter>")
                    continue;
                if (!(is >> token) || token != "<key>")
                    continue;
                std::int32_t key = -1;
                value(is, key, "key");
                xml_tokens::check(is, "<multi_calibration_data>", source_file);
                legacy_calibration scratch;
                read_calibration_data(is, key >= 0 ? t.calibrations[key] : scratch);
                if (key >= 0)
                    keys_read.push_back(key);
                xml_tokens::check(is, "</multi_calibration_data>", source_file);
                xml_tokens::check(is, "</multi_calibration_data_map_list_iter>", source_file);
                ++iter;
            }
            xml_tokens::check_token(token, "</multi_calibration_data_map_list>", source_file);
            KESA_ASSERT(map_size == iter, "calibration_data_map_size == iter");
            for (auto it = t.calibrations.begin(); it != t.calibrations.end();)
                it = std::find(keys_read.begin(), keys_read.end(), it->first) == keys_read.end()
                         ? t.calibrations.erase(it)
                         : std::next(it);
        }
    }
    xml_tokens::check_token(token, "</multi_calibration_data>", source_file);
    return is;
}

bool data::read_calibration_presets(const std::string& token, std::istream& is, std::int32_t expected_size)
{
    if (token != "<calibration_presets_list>")
        return false;
    legacy_presets.resize(bounded(expected_size));
    std::string t;
    std::int32_t iter = 0;
    while (is >> t && t != "</calibration_presets_list>") {
        if (t != "<calibration_presets_list_iter>")
            continue;
        if (static_cast<std::size_t>(iter) < legacy_presets.size()) {
            calibration_preset fresh;
            read_calibration_preset(is, fresh);
            legacy_presets[static_cast<std::size_t>(iter)] = fresh;
        }
        xml_tokens::check(is, "</calibration_presets_list_iter>", source_file);
        ++iter;
    }
    KESA_ASSERT(expected_size == iter, "calibration_presets_size == iter");
    // The caller checks the list's closing tag: leave it in the stream.
    if (t == "</calibration_presets_list>")
        for (std::size_t i = t.size(); i > 0; --i)
            is.unget();
    return true;
}

namespace {

// Step 4 of the conversion: one older output with its projector presets.
void convert_output(data& d, sivrel_data& entry, sivrel_output& output,
                    const std::vector<multi_calibration_data>& presets)
{
    d.legacy_conversion_ran = true;
    sg::scene_graph& scene = d.get_scene();
    std::shared_ptr<sg::primitive> made = sg::scene_graph::create_primitive(sg::projector_type, "projector");
    auto* projector = dynamic_cast<sg::projector*>(made.get());
    if (!projector)
        return;
    projector->set_label(output.name.empty() ? output.label : output.name);
    sg::primitive_state_keys& keys = projector->state_keys();
    keys.clear();
    std::vector<std::int32_t> key_ids;
    for (const multi_calibration_data& preset : presets) {
        if (preset.calibrations.empty()) {
            key_ids.push_back(-1);
            continue;
        }
        const std::int32_t id = keys.add_key(preset.name);
        key_ids.push_back(id);
        auto* key = dynamic_cast<sg::projector_animation_key*>(keys.find_key(id));
        if (!key)
            continue;
        sg::view_control* last_view = nullptr;
        for (const auto& [target, calibration] : preset.calibrations) {
            if (calibration.active_points > 0 && legacy_calibration_reader()) {
                last_view = &key->add_view_control();
                last_view->set_prim_ref_id(target);
                std::istringstream element("<calib_interface>" + calibration.calib_interface + "</calib_interface>");
                legacy_calibration_reader()(element, last_view->calib_interface_);
            }
            if (last_view)
                key->add_visible(target);
        }
    }
    if (!scene.assign_primitive_id(*projector))
        return;
    scene.root().add_child(made);
    output.linked_primitive_id = projector->get_id();
    d.legacy_projector_ids.push_back(projector->get_id());

    auto& scene_keys = scene.animation_keys();
    for (std::size_t k = 0; k < d.legacy_presets.size(); ++k) {
        sg::scene_state_key* scene_preset = scene_keys.get_scene_preset(static_cast<int>(k));
        if (!scene_preset)
            continue;
        for (const calibration_preset_data& entry_data : d.legacy_presets[k].preset_list) {
            const sivrel_data* server = d.find_sivrel_data(entry_data.sivrel_id);
            if (!server || server->get_name() != entry.get_name() || entry_data.projector_id != output.id)
                continue;
            auto* linked = dynamic_cast<sg::projector*>(scene.get_primitive(output.linked_primitive_id));
            if (!linked)
                continue;
            std::size_t index = presets.size();
            for (std::size_t i = 0; i < presets.size(); ++i)
                if (presets[i].id == entry_data.preset_id) {
                    index = i;
                    break;
                }
            if (index >= presets.size())
                continue;
            sg::primitive_animation_key* key = linked->state_keys().get_key(static_cast<int>(index));
            if (!key)
                continue;
            if (sg::scene_animation_key_data* found = scene_preset->find_entry(linked->get_id()))
                found->primitive_animation_key_id = key->id_;
            else
                scene_preset->add_entry(sg::scene_animation_key_data(linked->get_id(), key->id_, -1));
        }
    }
}

} // namespace

void data::convert_legacy_outputs(std::istream& is, sivrel_data& entry)
{
    std::string token;
    if (!(is >> token) || token != "<sivrel_data>" || !(is >> token) || token != "<sivrel_data>")
        return;
    while (is >> token && token != "</sivrel_data>") {
        if (token != "<projector_data_list>")
            continue;
        while (is >> token && token != "</projector_data_list>") {
            if (token != "<projector_data_list_iter>")
                continue;
            if (!(is >> token) || token != "<projector_data>")
                return;
            sivrel_output& output = entry.add_output();
            bool linked = false;
            std::vector<multi_calibration_data> presets;
            while (is >> token && token != "</projector_data>") {
                if (token == "<name>") {
                    output.name.clear();
                    std::string line;
                    std::getline(is, line);
                    bool closed = false;
                    while (std::getline(is, line)) {
                        if (line == "</name>") {
                            closed = true;
                            break;
                        }
                        output.name = line;
                    }
                    if (output.name == "no_name")
                        output.name.clear();
                    xml_tokens::check_token(closed ? "</name>" : "", "</name>", source_file);
                } else if (token == "<id>") {
                    value(is, output.id, "id");
                } else if (token == "<linked_output>") {
                    value(is, output.linked_primitive_id, "linked_output");
                    linked = true;
                } else if (token == "<projector_preset_list>") {
                    while (is >> token && token != "</projector_preset_list>") {
                        if (token != "<projector_preset_list_iter>")
                            continue;
                        multi_calibration_data preset;
                        read_multi_calibration_data(is, preset);
                        presets.push_back(std::move(preset));
                    }
                    xml_tokens::check_token(token, "</projector_preset_list>", source_file);
                }
            }
            xml_tokens::check_token(token, "</projector_data>", source_file);
            if (!presets.empty() && !linked)
                convert_output(*this, entry, output, presets);
            xml_tokens::check(is, "</projector_data_list_iter>", source_file);
        }
        xml_tokens::check_token(token, "</projector_data_list>", source_file);
    }
    xml_tokens::check_token(token, "</sivrel_data>", source_file);
}

} // namespace kesa
