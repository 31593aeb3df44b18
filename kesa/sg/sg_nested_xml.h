// The elements that the scene document nests on behalf of other owners: a
// primitive's automation bindings and key list, the automation input's
// settings, the scene editor's and the LED editor's state, the scene
// presets. The document calls them at fixed places. Until their owners'
// full forms are written, each writes its owner's empty element and reads
// one back by skipping to its closing tag, so documents stay readable.
#pragma once

#include <iosfwd>

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::sg {

struct automation_data;
class automation;
class led_processor_ui;
class primitive_state_keys;
class sg_animation_key_interface;
class sg_ui;
class view_control;

/// `<automation_data>`: one axis binding.
void save_automation_data(std::ostream& os, const automation_data& record);
void load_automation_data(std::istream& is, automation_data& record);
/// `<pski_save>`: a primitive's key list.
void save_pski(std::ostream& os, const primitive_state_keys& keys);
void load_pski(std::istream& is, primitive_state_keys& keys);
/// `<automation>`: the stage-automation input's settings.
void save_automation_settings(std::ostream& os, automation& input);
void load_automation_settings(std::istream& is, automation& input);
/// `<sg_ui_data>`: the scene editor's state.
void save_sg_ui_data(std::ostream& os, sg_ui& editor);
void load_sg_ui_data(std::istream& is, sg_ui& editor);
/// `<led_processor_ui>`: the LED editor's view settings; the reader side
/// registers the element's children on a pull reader.
void save_led_processor_ui(std::ostream& os, led_processor_ui& editor);
void bind_led_processor_ui(xml_utils::xml_reader& reader, led_processor_ui& editor);
/// `<view_control>`: one camera view.
void load_view_control(std::istream& is, view_control& view);
/// `<spi>`: the scene presets.
void save_spi(std::ostream& os, sg_animation_key_interface& presets);
void load_spi(std::istream& is, sg_animation_key_interface& presets);

} // namespace kesa::sg
