// The colour-correction service: the registry of colour-correction entries
// (clip and look corrections) and the callbacks of the show it serves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kesa/color/color_correction_data.h"
#include "kesa/noncopyable.h"
#include "kesa/owned_callback.h"
#include "kesa/singleton.h"

namespace kesa {

class auto_parameter;
struct exposable_callback_event;
namespace gl {
class texture;
}

namespace kglui {
class custom_item;
class event;
struct point;
} // namespace kglui

namespace show::type {
struct show_update_event;
}

/// The process-wide colour-correction service. It outlives the show, which
/// removes its callbacks when it is destroyed.
class color_correction_interface : public singleton<color_correction_interface>, public noncopyable {
public:
    using entry = std::shared_ptr<color_correction_data>;

    /// A new clip entry registered with the service.
    entry new_cc();
    /// A new registered entry copied from `source` (a new clip entry when null).
    entry create_cc(const entry& source);
    /// Removes an entry from the service (nothing for an unknown one).
    void destroy_cc(const entry& e);
    /// Whether the service holds the entry.
    bool has_cc(const entry& e) const;
    std::size_t entry_count() const;

    /// Called for exposed-parameter events of the clip editor.
    owned_callback<void(auto_parameter*, const exposable_callback_event&)> exposed_parameter_callback;
    /// Called with show updates that the correction panels make.
    owned_callback<void(show::type::show_update_event&)> show_update_callback;

    /// Exposes a parameter for animation (replaces one with the same id).
    void expose_parameter(std::shared_ptr<auto_parameter> p);
    void clear_exposed_parameters();
    /// The exposed parameters in the order they were exposed.
    std::vector<std::shared_ptr<auto_parameter>> exposed_parameters() const;
    /// The exposed parameter whose ids [id, id + components) hold `id`, or null.
    std::shared_ptr<auto_parameter> exposed_parameter_by_id(std::int32_t id) const;
    /// The look's current value of an exposed parameter id; false when the
    /// look or parameter does not exist or the value cannot be read.
    bool read_look_parameter(const color_correction_data* look, std::int32_t id, double& value) const;
    /// Sets that parameter of the look; false when it cannot.
    bool apply_look_parameter(color_correction_data* look, std::int32_t id, double value) const;

    /// What the module corrects: 0 the selected clips, 1 the current screen.
    std::int32_t target_mode() const { return target_mode_; }
    void set_target_mode(std::int32_t mode) { target_mode_ = mode; }
    /// The picture the module previews (shared with the show's texture).
    void set_preview_texture(const gl::texture& t);
    const gl::texture* preview_texture() const { return preview_.get(); }
    /// The record a target slot edits, the look ids of the selection and its label.
    void set_target(std::int32_t slot, const entry& record, const std::vector<std::int32_t>& look_ids,
                    const std::string& label);
    struct target {
        entry record;
        std::vector<std::int32_t> look_ids;
        std::string label;
    };
    /// The target of a slot (empty when never set).
    target get_target(std::int32_t slot) const;

    /// Hands the GPU resources of the correction back (nothing is held here).
    void release_cuda_resources() {}

    // ---- the colour-correction panel's state ----

    /// The first control id of the panel; its hue wheels are base + 17
    /// (shadows), base + 22 (midtones) and base + 27 (highlights).
    std::int32_t get_panel_base_id() const { return panel_base_id_; }
    void set_panel_base_id(std::int32_t id) { panel_base_id_ = id; }
    /// The look the panel edits; none when no look is selected.
    void set_current_look(entry look);
    entry get_current_look() const;
    /// What the panel previews: 1 the sub-sequence being shown, 0 the
    /// current layer. Set by the panel's control base + 62.
    std::int32_t get_preview_source() const { return preview_source_; }
    /// Applies the panel events this service keeps the state of.
    void handle_panel_event(const kglui::event& event);
    /// Back to the state after construction: no look, preview source 0.
    void reset_panel();
    /// The hue the wheel with control id `id` marks: the current look's
    /// shadows, midtones or highlights hue; 0 for other ids or without a look.
    double wheel_marker_hue(std::int32_t id) const;
    /// Draw callback of the hue wheels (toolkit custom items).
    void draw_hue_wheel(const kglui::point& position, float alpha, kglui::custom_item& wheel) const;

private:
    friend class singleton<color_correction_interface>;
    color_correction_interface() = default;
    ~color_correction_interface();

    mutable std::mutex mutex_;
    std::set<entry> entries_;
    std::vector<std::shared_ptr<auto_parameter>> exposed_;
    std::int32_t target_mode_ = 0;
    std::shared_ptr<gl::texture> preview_;
    std::map<std::int32_t, target> targets_;
    std::int32_t panel_base_id_ = 0;
    entry current_look_;
    std::int32_t preview_source_ = 0;
};

/// One vertex of the hue wheel: colour, then position.
struct hue_wheel_vertex {
    float r, g, b, a, x, y;
};
/// The fully saturated colour of hue `degrees` (red at 0, green at 120).
std::array<float, 3> hue_colour(double degrees);
/// The ring as a triangle strip (182 vertices, outer then inner per step of
/// 4 degrees, closed in red at 0) around (cx, cy), radii `outer` and `inner`;
/// hue 0 at the bottom on a y-down screen, hues growing clockwise.
std::vector<hue_wheel_vertex> hue_wheel_ring(float cx, float cy, float outer, float inner, float alpha);

} // namespace kesa
