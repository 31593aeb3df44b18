// The 3D scene of the server: the tree of primitives under a root null, the
// counter that hands out primitive ids, the scene-level services that live
// as long as the scene, and the lookups through which every other part of
// the system reaches a primitive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kesa/math/quad.h"
#include "kesa/noncopyable.h"
#include "kesa/sg/automation.h"
#include "kesa/sg/led/led_mapper.h"
#include "kesa/sg/led/led_processor_ui.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object_manipulator.h"
#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/sg/view_control.h"
#include "kesa/signal.h"

namespace kesa::sg {

/// One per application model, used on the main thread. Lookups return
/// non-owning pointers, valid until the primitive leaves the tree: keep ids
/// (or weak references) across frames and structural changes, never the
/// pointers. List results are fresh vectors in depth-first pre-order.
class scene_graph : public noncopyable {
public:
    scene_graph();
    ~scene_graph();

    /// Reads one `<sg>` document into the scene, replacing its content; a
    /// stream not positioned on "<sg>" is set back and nothing changes.
    /// Callers see failures in the stream state.
    std::istream& load(std::istream& is);
    /// Writes the scene as one `<sg>` document.
    std::ostream& save(std::ostream& os);

    /// Takes the tree apart (the presets drop its primitives, the renderer
    /// its depth maps). The id counter keeps counting.
    void clear();

    /// Gives `p` the next primitive id, which then grows by one. Refused
    /// with an ERROR (false, id unchanged) when the counter reached the
    /// 32-bit limit (a counter from a file can be that high).
    bool assign_primitive_id(primitive& p);

    // Queries. Negative ids and unknown ids give null or empty results.
    primitive* get_primitive(std::int32_t id);
    std::vector<primitive*> get_primitives_by_ids(const std::vector<std::int32_t>& ids);
    primitive* get_object(std::int32_t id);
    /// The object's texture-space quad; the unit quad (not set) for any id
    /// that names no object.
    quad2d get_object_quad(std::int32_t id);
    std::shared_ptr<model_3d> get_primitive_model(std::int32_t id);
    vec3 get_primitive_translation(std::int32_t id);
    vec3 get_primitive_scale(std::int32_t id);
    int primitive_count() const;
    primitive* get_primitive_at(int index);
    /// The root's own cached list, emptied by the next structural change:
    /// walk a copy when the walk may change the tree.
    const std::vector<primitive*>& get_all_primitives();
    std::vector<primitive*> get_objects();
    std::vector<primitive*> get_cameras();
    std::vector<primitive*> get_led_processors();
    std::vector<primitive*> get_primitives_of_type(int type);
    /// Direct children of the root, in child order.
    std::vector<primitive*> get_top_level_of_type(int type);
    std::vector<primitive*> get_projector_list(bool exclude_cameras, bool exclude_moving_lights,
                                               bool exclude_depth_sensors);
    /// Model names compare up to their first "|".
    std::vector<primitive*> get_primitives_by_model_name(const std::string& name);
    bool has_model_name(const std::string& name);
    std::vector<primitive*> get_selected_primitives();
    primitive* get_single_selected_primitive();
    std::vector<std::int32_t> get_selected_ids();
    std::vector<primitive*> get_sel_anim_primitives();
    void clear_selection();
    void clear_sel_anim();
    /// Neither virtual cameras nor LED processors.
    std::vector<std::int32_t> primitive_ids();
    std::vector<std::string> primitive_names();
    /// Objects that take part in the mask-blending split.
    std::vector<std::int32_t> get_splitting_object_ids();
    std::vector<std::string> get_splitting_object_names();
    std::vector<std::int32_t> get_virtual_camera_ids();
    /// The same ids written over the caller's list (no new allocation once
    /// it is large enough).
    void fill_virtual_camera_ids(std::vector<std::int32_t>& ids);
    std::vector<std::string> get_virtual_camera_names();
    /// Labels holding every space-separated word of the filter, ignoring case.
    std::vector<std::int32_t> find_virtual_camera_ids(const std::string& filter);
    /// The state key that scene preset `preset_id` shows for a projector or
    /// camera.
    primitive_animation_key* get_preset_projector_key(std::int32_t primitive_id, std::int32_t preset_id);
    /// The current view of that key, or null.
    view_control* get_preset_view_control(std::int32_t primitive_id, std::int32_t preset_id);
    /// Projectors that show `p` (blockers included), and LED processors
    /// once per LED screen of their current key that maps `p`.
    std::vector<primitive*> get_primitives_targeting(const primitive* p);

    /// A new primitive of that type id, unattached and without an id; null
    /// (with an ERROR) for 8 and ids above 15.
    static std::shared_ptr<primitive> create_primitive(std::uint32_t type, const std::string& model_name);
    /// The type of that exact name (any other name: an object), with the
    /// name as model name.
    static std::shared_ptr<primitive> create_primitive_by_type_name(const std::string& type_name);
    /// A copy without children and without an id; null (with a WARNING) for
    /// automation and Dravel primitives.
    static std::shared_ptr<primitive> clone_primitive(const primitive* source);

    // Editing (main thread): ids from `next_primitive_id`, an entry in every
    // scene preset, the selection kept in step.
    /// A primitive of the type named (a Blender file: a group of its
    /// objects); library models made of parts become a hierarchy. Null when
    /// the factory refuses the name.
    primitive* add_primitive(const std::string& model_name, primitive* parent);
    /// Gives ids (descendants first) and preset entries to an unattached
    /// subtree, selects it and attaches it under the root; a subtree already
    /// in the scene is refused.
    void add_subtree(const std::shared_ptr<primitive>& subtree, bool deselect_others);
    primitive* add_projector();
    primitive* add_led_processor();
    /// A copy named after the next free copy name, placed into `target_id`
    /// or (negative) after the source's last selected sibling.
    primitive* duplicate_primitive(std::int32_t source_id, std::int32_t target_id);
    /// A "Null" group where the first selected primitive was, holding the
    /// selection; refused (with a warning) across parents.
    void group_selection();
    /// Removes the primitive and its subtree, with their preset entries and
    /// the projector views that target them.
    void delete_primitive(std::int32_t id);
    void delete_selection();
    /// Every projector key of the scene loses its views calibrated on `id`.
    void remove_view_targets(std::int32_t id);
    /// The projectors chosen for animation show these primitives.
    void add_projection_targets(const std::vector<std::int32_t>& ids);

    /// Sets the primitive's text and tells the text listeners.
    void set_primitive_smd(std::int32_t id, const std::string& text);
    /// Once per frame before rendering: transitions, dynamic blending,
    /// fades, automation, the structure signal, then the change flags are
    /// cleared. `now_ms` is the millisecond clock's reading.
    void update();
    void update(std::int64_t now_ms);
    /// The dynamic mask-blending step of `update`: each object in mode 6
    /// chooses its projector and the weights fade one step.
    void dynamic_blending();
    /// Applies the axis values bound to one primitive through
    /// `automation_applier`.
    static void update_automation(scene_graph& sg, primitive& p, const automation_axis_values& values);
    /// Once per frame: drops every object's callable and marks the objects
    /// in display mode 4 as changed.
    void post_update();

    null_primitive& root() { return root_; }
    const null_primitive& root() const { return root_; }
    sg_ui& editor() { return sg_ui_; }
    led_mapper& get_led_mapper() { return led_mapper_; }
    led_processor_ui& get_led_processor_ui() { return led_processor_ui_; }
    /// Draws the primitive with that id alone (picking, scene effects):
    /// optionally as lines, with its points, its texture rectangle mapped
    /// onto 0..1, and skipped while hidden.
    void render_primitive_by_id(std::int32_t id, bool show_points, bool wireframe, bool use_display_lists,
                                bool world_matrix, bool use_tex_transfer, bool skip_hidden,
                                const std::array<double, 3>& colour, double line_width);
    sg_renderer& renderer() { return sg_renderer_; }
    object_manipulator& manipulator(int index) { return manipulators_[index]; }
    sg_animation_key_interface& animation_keys() { return sg_animation_key_interface_; }
    kesa::sg::automation& get_automation() { return automation_; }

    kesa::signal<> structure_listeners;
    /// Emitted after primitives changed as a whole (a loaded document) and
    /// by the editor after it edited primitive properties.
    kesa::signal<> primitive_change_listeners;
    /// Installed by the automation subsystem; empty: values go nowhere.
    std::function<void(primitive&, const automation_axis_values&)> automation_applier;
    kesa::signal<> transition_listeners;
    kesa::signal<std::int32_t> primitive_text_listeners;

private:
    null_primitive root_;
    sg_ui sg_ui_;
    led_mapper led_mapper_;
    led_processor_ui led_processor_ui_;
    sg_renderer sg_renderer_;
    object_manipulator manipulators_[3];
    sg_animation_key_interface sg_animation_key_interface_;
    kesa::sg::automation automation_;

public:
    std::set<std::int32_t> mask_blend_ids;
    std::map<std::int32_t, bool> changed_objects;
    vec3 world_size{20.0, 20.0, 20.0};
    bool mask_blending_dirty = true;
    /// The output menu's "Display Ident": outputs may show their
    /// identification picture instead of their content.
    bool display_ident_enabled = false;
    std::int32_t next_primitive_id = 1;

private:
    template <class Pred>
    std::vector<primitive*> collect(Pred pred);
    // The older flat primitive list; returns the number of its entries.
    std::int32_t load_sg_list(xml_utils::token_reader& r);
};

} // namespace kesa::sg
