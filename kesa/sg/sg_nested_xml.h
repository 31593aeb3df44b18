// The elements that the scene document nests on behalf of other owners: a
// primitive's automation bindings and key list, the automation input's
// settings, the scene editor's and the LED editor's state, the views, the
// blending records, the fixture presets and the scene presets. The document
// calls them at fixed places.
#pragma once

#include <iosfwd>
#include <string>

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::sg {

struct automation_data;
struct blending_parameters_data;
struct fix_data;
struct visibility_entry;
class automation;
class calibration_3d_interface;
class mask_blending;
class projector_animation_key;
class scene_state_key;
struct scene_animation_key_data;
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
/// `<view_control>`: one camera view. The reader rebuilds the frame of an
/// older view from its eye, look-at point and up vector.
void save_view_control(std::ostream& os, const view_control& view);
void load_view_control(std::istream& is, view_control& view);
/// `<calibration_3d_interface>`: a view's correspondences and solved matrices.
void save_calibration(std::ostream& os, const calibration_3d_interface& calibration);
void load_calibration(std::istream& is, calibration_3d_interface& calibration);

/// `<blending_parameters_data>`; older reciprocal gammas are taken back.
void save_blending_parameters(std::ostream& os, const blending_parameters_data& bpd);
void load_blending_parameters(std::istream& is, blending_parameters_data& bpd);
/// `<bi>` around the blending interface's `<blending_options>`.
void save_blending_interface(std::ostream& os, const mask_blending& blending);
void load_blending_interface(std::istream& is, mask_blending& blending);
void load_blending_options(std::istream& is, mask_blending& blending);
/// The name the blending panel shows for a blending type; empty when unknown.
std::string blending_type_name(int type);

/// `<fix_data>`: one fixture preset with its visibility list.
void save_fix_data(std::ostream& os, const fix_data& record);
void load_fix_data(std::istream& is, fix_data& record);
/// `<vs>`: one visibility entry.
void load_visibility_entry(std::istream& is, visibility_entry& entry);

/// `<pak>`: one projector key.
void save_projector_key(std::ostream& os, const projector_animation_key& key);
void load_projector_key(std::istream& is, projector_animation_key& key);

/// `<sakd>`: one primitive's entry in a scene preset.
void save_preset_entry(std::ostream& os, const scene_animation_key_data& entry);
void load_preset_entry(std::istream& is, scene_animation_key_data& entry);
/// `<ssk>`: one scene preset (written by `save_spi`).
void load_scene_preset(std::istream& is, scene_state_key& preset);
/// `<spi>`: the scene presets.
void save_spi(std::ostream& os, sg_animation_key_interface& presets);
void load_spi(std::istream& is, sg_animation_key_interface& presets);

} // namespace kesa::sg
