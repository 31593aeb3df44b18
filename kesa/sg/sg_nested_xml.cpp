#include "kesa/sg/sg_nested_xml.h"

#include <ostream>
#include <string_view>

#include "kesa/sg/automation.h"
#include "kesa/sg/led/led_processor_ui.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/xml_value_element.h"
#include "kesa/xml_token_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

void save_automation_settings(std::ostream& os, automation& input) { input.save(os); }

void load_automation_settings(std::istream& is, automation& input) { input.load(is); }

void save_sg_ui_data(std::ostream& os, sg_ui& editor) { write_sg_ui_data(os, editor); }

void load_sg_ui_data(std::istream& is, sg_ui& editor)
{
    xml_utils::token_reader r(is, "kesa/sg/sg_ui");
    if (!r.open("<sg_ui_data>"))
        return;
    while (r.next("</sg_ui_data>")) {
        const std::string& t = r.token();
        if (t == "<selected_calibration_display_id>") {
            r.value(editor.selected_calibration_display_id_, "</selected_calibration_display_id>", __LINE__);
        } else if (t == "<task_mode>") {
            r.value(editor.mode_, "</task_mode>", __LINE__);
        } else if (t == "<sg_cdo>") {
            read_cdo(is, editor.display_options_);
            r.expect("</sg_cdo>", __LINE__);
        } else if (t == "<pss>") {
            read_pss(is, editor.projection_study_);
            r.expect("</pss>", __LINE__);
        }
    }
    r.check("</sg_ui_data>", __LINE__);
}

void save_led_processor_ui(std::ostream& os, led_processor_ui& editor)
{
    os << "<" << "led_processor_ui" << ">" << '\n';
    xml_utils::write_value_element(os, "is_snap_enabled", editor.is_snap_enabled);
    xml_utils::write_value_element(os, "is_snap_grid_visible", editor.is_snap_grid_visible);
    xml_utils::write_value_element(os, "are_borders_locked", editor.are_borders_locked);
    xml_utils::write_value_element(os, "are_quad_tools_visible", editor.are_quad_tools_visible);
    xml_utils::write_value_element(os, "are_distance_lines_visible", editor.are_distance_lines_visible);
    xml_utils::write_value_element(os, "is_dmx_fixture_config_visible", editor.is_dmx_fixture_config_visible);
    xml_utils::write_value_element(os, "dmx_output_view", editor.dmx_output_view);
    xml_utils::write_value_element(os, "keep_dmx_edit", editor.keep_dmx_edit);
    os << "</" << "led_processor_ui" << ">" << '\n';
}

void bind_led_processor_ui(xml_utils::xml_reader& reader, led_processor_ui& editor) { editor.read_state(reader); }

} // namespace kesa::sg
