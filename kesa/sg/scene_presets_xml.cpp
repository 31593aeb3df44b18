// The scene presets as `<spi>`: the recall durations, the blending options,
// and every preset `<ssk>` with one `<sakd>` entry per primitive it covers.
#include <istream>
#include <ostream>

#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/sg/slac_input_settings_xml.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* tools_source = "kesa/sg/sg_animation_key_tools";
constexpr const char* interface_source = "kesa/sg/sg_animation_key_interface_impl";

} // namespace

void save_preset_entry(std::ostream& os, const scene_animation_key_data& e)
{
    xml_utils::token_writer w(os);
    w.put("<sakd>\n");
    w.value("sg_id", e.sg_id).value("primitive_animation_key_id", e.primitive_animation_key_id);
    w.value("fix_preset_id", e.fix_preset_id);
    w.put("<bpd>\n");
    save_blending_parameters(w.stream(), e.bpd);
    w.put("\n</bpd>\n<is>\n");
    w.flush();
    write_preset_input_settings(w.stream(), e.input_settings);
    w.put("\n</is>\n</sakd>\n");
}

void load_preset_entry(std::istream& is, scene_animation_key_data& e)
{
    xml_utils::token_reader r(is, tools_source);
    if (!r.open("<sakd>"))
        return;
    while (r.next("</sakd>")) {
        const std::string& t = r.token();
        if (t == "<sg_id>") {
            r.value(e.sg_id, "</sg_id>", __LINE__);
        } else if (t == "<primitive_animation_key_id>") {
            r.value(e.primitive_animation_key_id, "</primitive_animation_key_id>", __LINE__);
        } else if (t == "<fix_preset_id>") {
            r.value(e.fix_preset_id, "</fix_preset_id>", __LINE__);
        } else if (t == "<bpd>") {
            load_blending_parameters(is, e.bpd);
            r.expect("</bpd>", __LINE__);
        } else if (t == "<is>") {
            read_preset_input_settings(is, e.input_settings);
            r.expect("</is>", __LINE__);
        }
    }
    r.check("</sakd>", __LINE__);
}

void load_scene_preset(std::istream& is, scene_state_key& preset)
{
    xml_utils::token_reader r(is, tools_source);
    if (!r.open("<ssk>"))
        return;
    preset.entries.clear();
    while (r.next("</ssk>")) {
        const std::string& t = r.token();
        if (t == "<ssk_name>") {
            r.text(preset.name, "</ssk_name>", "no name", __LINE__);
        } else if (t == "<ssk_id>") {
            r.value(preset.id, "</ssk_id>", __LINE__);
        } else if (t == "<sak_data_iter>") {
            scene_animation_key_data entry(-1, -1, -1);
            load_preset_entry(is, entry);
            r.expect("</sak_data_iter>", __LINE__);
            preset.entries.push_back(std::move(entry));
        }
    }
    r.check("</ssk>", __LINE__);
}

void save_spi(std::ostream& os, sg_animation_key_interface& k)
{
    xml_utils::token_writer w(os);
    w.put(" <spi>\n  <cur> ").number(static_cast<std::int64_t>(k.cur_)).put(" </cur> \n");
    w.put(" <auto_save_locked> ").number(k.auto_save_locked_).put(" </auto_save_locked> \n");
    w.put("\n<blending_interface>\n");
    save_blending_interface(w.stream(), k.blending_interface_);
    w.put("\n</blending_interface>\n\n");
    w.text("new_preset_name", k.new_preset_name_);
    w.put('\n').value("pfod", k.pfod_).put('\n').value("pfid", k.pfid_).put('\n').value("pbd", k.pbd_);
    w.put('\n').value("caci", k.caci_);
    for (const scene_state_key& preset : k.scene_presets_) {
        w.put("<spi_sp_iter>\n<ssk>\n");
        w.text("ssk_name", preset.name);
        w.value("ssk_id", preset.id);
        for (const scene_animation_key_data& entry : preset.entries) {
            w.put("<sak_data_iter>\n");
            save_preset_entry(w.stream(), entry);
            w.put("\n</sak_data_iter>\n");
        }
        w.put("</ssk>\n</spi_sp_iter>\n");
    }
    w.put("</spi>");
}

void load_spi(std::istream& is, sg_animation_key_interface& k)
{
    xml_utils::token_reader r(is, interface_source);
    if (!r.open("<spi>"))
        return;
    k.clear_scene_presets();
    bool preset_read = false;
    while (r.next("</spi>")) {
        const std::string& t = r.token();
        if (t == "<cur>") {
            r.value(k.cur_, "</cur>", __LINE__);
        } else if (t == "<auto_save_locked>") {
            r.value(k.auto_save_locked_, "</auto_save_locked>", __LINE__);
        } else if (t == "<pfod>") {
            r.value(k.pfod_, "</pfod>", __LINE__);
        } else if (t == "<pfid>") {
            r.value(k.pfid_, "</pfid>", __LINE__);
        } else if (t == "<pbd>") {
            r.value(k.pbd_, "</pbd>", __LINE__);
        } else if (t == "<caci>") {
            r.value(k.caci_, "</caci>", __LINE__);
        } else if (t == "<blending_interface>") {
            load_blending_interface(is, k.blending_interface_);
            r.expect("</blending_interface>", __LINE__);
        } else if (t == "<new_preset_name>") {
            // An empty line keeps the name the manager had.
            std::string name = k.new_preset_name_;
            r.text(name, "</new_preset_name>", k.new_preset_name_, __LINE__);
            if (r.good())
                k.new_preset_name_ = name;
        } else if (t == "<spi_sp_iter>") {
            scene_state_key preset;
            preset.name = "Preset";
            preset.id = -1;
            load_scene_preset(is, preset);
            r.expect("</spi_sp_iter>", __LINE__);
            k.scene_presets_.push_back(std::move(preset));
            preset_read = true;
        }
    }
    r.check("</spi>", __LINE__);
    if (!preset_read)
        k.add_scene_preset(std::string());
}

} // namespace kesa::sg
