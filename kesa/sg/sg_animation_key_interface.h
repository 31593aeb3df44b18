// The scene presets of a scene: for every primitive, which of its own state
// keys a preset shows, with the blending and calibration-input settings
// that go with it; the recall durations and the scene's dynamic
// mask-blending engine. Owned by the scene graph, used on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/sg/fix_data.h"
#include "kesa/sg/mask_blending.h"
#include "kesa/sg/preset_transition.h"

namespace kesa::kglui {
class container;
class event;
} // namespace kesa::kglui

namespace kesa::sg {

class primitive;
class scene_graph;

/// The input settings of a camera, projector or reconstruction pass.
struct slac_input_settings {
    double gain = 0.0;
    double ir_power = 0.0;
    double threshold = 0.0;
    std::int32_t frame_rate = 0;
    std::int32_t exposure = 0;
    std::int32_t video_mode = 0;
    bool ir_filter = false;
    bool track_marvelins = false;

    bool operator==(const slac_input_settings&) const = default;
};

/// The three input settings of one primitive in one preset.
struct preset_input_settings {
    slac_input_settings camera{0.0, 0.0, 150.0, 240, 500, 7, true, true};
    slac_input_settings projector{0.0, 0.0, 0.0, 60, 4000, 1, false, false};
    slac_input_settings reconstruction{0.0, 15.0, 150.0, 240, 500, 7, true, true};
};

/// One primitive of a preset.
struct scene_animation_key_data {
    scene_animation_key_data() = default;
    scene_animation_key_data(std::int32_t primitive_id, std::int32_t key_id, std::int32_t fixture_preset_id)
        : sg_id(primitive_id), primitive_animation_key_id(key_id), fix_preset_id(fixture_preset_id)
    {
    }

    /// A whole copy (the blending texture shares its record).
    void assign(const scene_animation_key_data& other) { *this = other; }

    std::int32_t sg_id = -1;
    std::int32_t primitive_animation_key_id = -1;
    std::int32_t fix_preset_id = -1;
    blending_parameters_data bpd;
    preset_input_settings input_settings;
};

/// One scene preset.
class scene_state_key {
public:
    std::string name;
    std::int32_t id = 0;
    std::vector<scene_animation_key_data> entries;

    /// The first entry of that primitive, or null.
    const scene_animation_key_data* find_entry(std::int32_t sg_id) const;
    scene_animation_key_data* find_entry(std::int32_t sg_id);
    /// Does nothing when the primitive is listed already.
    void add_entry(const scene_animation_key_data& entry);
    /// Erases the first entry of that primitive.
    void remove_primitive(std::int32_t sg_id);
};

/// Runs the per-frame key updates of the running transitions.
class sg_key_updater {
public:
    scene_graph* sg_ = nullptr;
};

class sg_animation_key_interface {
public:
    /// One preset, "Scene Preset 0", current; blending modes {7, 8}, mode 7.
    sg_animation_key_interface();

    // Presets.
    /// First free id from 0; the entries of the current preset or, without
    /// one, one entry per primitive of the scene. The new preset is current.
    scene_state_key& add_scene_preset(const std::string& name);
    /// As with an empty name, then the name and entries of `preset`.
    scene_state_key& add_scene_preset(const scene_state_key& preset);
    /// The preset at the same index (or the one before) becomes current; the
    /// list never stays empty.
    void delete_scene_preset(std::int32_t id);
    bool move_scene_preset(int index, bool up);
    void clear_scene_presets() { scene_presets_.clear(); }
    scene_state_key* get_scene_preset(int index);
    /// The first preset with that id, or null.
    scene_state_key* find_scene_preset(std::int32_t id);
    scene_state_key* get_current_preset() { return find_scene_preset(cur_); }

    /// The current preset follows the primitives' current keys (not while
    /// locked).
    void save_current_preset();
    void update_preset_keys(scene_state_key* preset);
    /// Entries in the order of the scene's primitives, one per primitive.
    void sort_current_preset();
    /// In every preset, erases the first entry of that primitive.
    void remove_primitive(std::int32_t primitive_id);
    /// Erases the entries of primitives that are not in the scene.
    void remove_missing_primitives();
    /// The preset's primitives in entry order (`type` -1: every kind).
    std::vector<primitive*> get_preset_primitives(std::int32_t preset_id, int type);
    /// Projectors, cameras, moving lights, depth sensors and LED processors.
    std::vector<primitive*> get_preset_output_primitives(std::int32_t preset_id);
    std::vector<primitive*> get_current_preset_output_primitives();

    // Lookups.
    /// The projector's current fixture data's parameters; only without a
    /// current fixture preset or view, those of its entry in the current
    /// preset.
    blending_parameters_data* get_blending_parameters(std::int32_t primitive_id);
    /// The entry's settings in that preset (the current one for -1).
    preset_input_settings* get_preset_input_settings(std::int32_t primitive_id, std::int32_t preset_id);
    /// The editor's selected calibration display, else its current primitive.
    primitive* get_focus_primitive();
    /// In the dynamic mask modes the engine prepares the current preset; in
    /// mode 8 every projector (not depth sensors) renders its mask again.
    void invalidate_projector_masks();
    /// Moves the preset's primitives to their keys (objects and nulls take
    /// theirs at once) and makes the preset current; nothing for an unknown id.
    void recall_scene_preset(std::int32_t id);

    // Calibration preset on the clipboard (the focus primitive's current
    // projector key as its "pak" element).
    void copy_calibration_preset();
    /// Mode 1 replaces the focus primitive's key (keeping its id), mode 2
    /// appends the pasted view's calibration points, any other reads nothing.
    /// A text that is not a key of the same class changes nothing.
    void paste_calibration_preset(const std::string& text, int mode);

    // Panels of the scene editor (controls found by id; missing ones skipped).
    void update_preset_panel();
    void update_projector_blending_display(kglui::container* panel);
    void update_depth_sensor_panel(kglui::container* panel);
    void update_blending_panel(kglui::container* widget);

    // The "Add Preset..." dialog (base + 133): its name field (+134) holds
    // `new_preset_name_`, "Apply" (+135, Return) gives every selected
    // primitive a key of that name, "Cancel" (+136, Escape) hides it.
    /// Builds the dialog on first use; every call gives it and its items
    /// `name` (carried by their events), shows or hides it and centres it
    /// on the mouse.
    void show_add_preset_dialog(bool show, const std::string& name);
    /// The dialog's events; false for any other id.
    bool handle_event(const kglui::event& e);

    /// Reads "<selection> id id ... </selection>" and an optional
    /// "<user_data>" block; ids that are not numbers or name no primitive
    /// are skipped.
    void parse_selection(const std::string& text, std::vector<primitive*>& primitives, std::string& user_data);
    /// Gives a projector, camera, moving light or depth sensor a view
    /// calibrated on the target (a new view unless its only view has no
    /// target yet).
    void link_view_to_primitive(primitive* p, std::int32_t target_id);

    // Transitions. The forms with `now_ms` take the millisecond clock's
    // reading (timing::get_monotonic_ms) from the caller.
    /// Starts the primitive's move to the preset entry (its current key
    /// when null) with the recall durations; nothing for a projector that
    /// already shows that key and fixture preset.
    void start_transition(primitive* p, const scene_animation_key_data* entry);
    void start_transition(primitive* p, const scene_animation_key_data* entry, std::int64_t now_ms);
    /// Creates or restarts the primitive's transition.
    void start(primitive* p, const scene_animation_key_data* entry, double fade_out, double black, double fade_in);
    void start(primitive* p, const scene_animation_key_data* entry, double fade_out, double black, double fade_in,
               std::int64_t now_ms);
    /// Advances every transition; once per frame.
    void update();
    void update(std::int64_t now_ms);
    /// Switches the transition's key in: fixture preset, DMX pan and tilt,
    /// calibrated pose.
    void apply_key(primitive* p, preset_transition& transition);

    scene_graph* sg_ = nullptr;
    std::string new_preset_name_;
    double pfod_ = 0.0;
    double pfid_ = 0.0;
    double pbd_ = 0.0;
    std::int32_t base_id_ = -1;
    std::int32_t editor_base_id_ = -1;
    std::int32_t cur_ = -1;
    std::int32_t caci_ = 0;
    bool auto_save_locked_ = false;
    std::vector<scene_state_key> scene_presets_;
    std::vector<preset_transition> transitions_;
    mask_blending blending_interface_;
    sg_key_updater key_updater_;
};

} // namespace kesa::sg
