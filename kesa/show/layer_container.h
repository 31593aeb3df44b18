// A clip: one box on a layer's time line with its start, duration, kind and
// state block, its composer block, its parameters and their keyframes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesa/show/container_state.h"
#include "kesa/show/keyframe.h"
#include "kesa/timing/time.h"

namespace kesa {
class auto_parameter;
}

namespace kesa::show {

/// One source layer of a composer.
struct layer_parameters {
    std::int32_t id = -1;
    std::int32_t blend_mode = 1;
    double alpha = 1.0;
};

/// The composer block every clip carries (used by clips of kind 13).
struct composer {
    std::vector<layer_parameters> sources;
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    bool use_source_alpha = true;
    bool use_custom_resolution = false;
    std::int32_t render_width = -1;
    std::int32_t render_height = -1;
    bool render_dirty = false;
};

/// The entry of one parameter of a clip: its default keyframe, its name and
/// ranges (copied from the parameter table) and three flags.
struct parameter_entry {
    container_keyframe default_keyframe;
    std::string name;
    double minimum = 0.0;
    double maximum = 0.0;
    double default_value = 0.0;
    double low = 0.0;
    double high = 0.0;
    bool parameter_changed_ = true;
    bool enabled_ = false;
    bool constant_ = true;
    /// Shown in the keyframe editor.
    bool visible_ = true;
};

/// A clip. Layers, editors, undo and the clipboard share it; it owns its
/// state block, composer block, maps and keyframe records.
class layer_container {
public:
    using keyframe_list = std::vector<std::unique_ptr<container_keyframe>>;

    layer_container();
    /// Same id; its own colour-correction entry; keyframes deep-copied.
    layer_container(const layer_container& o);
    layer_container& operator=(const layer_container& o);
    virtual ~layer_container();

    /// With 19: deletes every keyframe of every parameter and marks each
    /// parameter that had a list as changed. Otherwise the one parameter's.
    void clear_keyframes(std::int64_t parameter_id);
    /// Points the clip's references to source layers at their new ids (ids
    /// not in the map stay).
    void remap_ids(const std::map<std::int32_t, std::int32_t>& old_to_new);
    /// Creates the entry of a table parameter when the clip has none.
    void add_default_keyframe(std::int64_t parameter_id);
    /// Enables (animates) the parameter, or every one with 19, and marks it modified.
    void set_keyframes_enabled(std::int64_t parameter_id, bool enabled);
    /// Adds a key at the clip start plus the key's time and copies the key's
    /// fields into it (the target keeps its default marker). Null when no
    /// key can be added there.
    container_keyframe* paste_keyframe(const container_keyframe& k);
    /// Drops keyframes and entries outside the common parameters, then
    /// creates the entries the clip's kind animates, its effects' and the
    /// exposed colour-correction parameters'.
    void reset_parameters_for_kind();
    /// Appends a keyframe record of a parameter at a relative time (kept in
    /// time order), without handles or checks: for readers and generators.
    container_keyframe* add_keyframe(std::int64_t parameter_id, const timing::time& t, double value);
    const container_keyframe* find_default_keyframe(std::int64_t parameter_id) const;
    /// 0 when the clip has no entry for the id.
    double default_keyframe_value(std::int64_t parameter_id) const;
    /// Ids of the enabled entries, ascending.
    std::vector<std::int64_t> enabled_parameters() const;
    void set_keyframe_display(std::int64_t parameter_id, std::int32_t value, bool flag);
    /// The number of keyframe records over all parameters.
    std::size_t keyframe_count() const;

    // Keyframe lookups and edits. Times are absolute show times.

    /// The key of the parameter (the nearest of any with 19) before `t`.
    container_keyframe* previous_keyframe(const timing::time& t, std::int64_t parameter_id, bool only_shown);
    container_keyframe* next_keyframe(const timing::time& t, std::int64_t parameter_id, bool only_shown);
    /// The key at exactly `t` (the default keyframe at the clip start).
    container_keyframe* keyframe_at(const timing::time& t, std::int64_t parameter_id);
    /// The key at `t`, else the closer by frame of previous and next.
    container_keyframe* nearest_keyframe(const timing::time& t, std::int64_t parameter_id);
    /// Selected default keyframes, then selected keys, in parameter order.
    std::vector<container_keyframe*> selected_keyframes();
    container_keyframe* single_selected_keyframe();
    bool is_parameter_modified(std::int64_t parameter_id) const;
    /// Adds a key at `t` with the curve's value and automatic handles, or
    /// returns the key already there; null when none can be added.
    container_keyframe* add_keyframe(const timing::time& t, std::int64_t parameter_id);
    /// `y` is the handle's absolute value.
    void set_keyframe_ease_in(std::int64_t parameter_id, bool add, const timing::time& t, double y);
    void set_keyframe_ease_out(std::int64_t parameter_id, bool add, const timing::time& t, double y);
    void set_keyframe_value(std::int64_t parameter_id, bool add, const timing::time& t, double value);
    void move_selected_keyframe(const timing::time& t);
    void delete_unselected_keyframes(std::int64_t parameter_id);
    void set_parameter_visible(std::int64_t parameter_id, bool visible);
    /// The default keyframe of one effect parameter of an FX Stack clip.
    void add_fx_default_keyframe(std::int64_t parameter_id);
    /// Brings the default keyframes of the effect at a stack position in
    /// line with that effect's parameters.
    void sync_fx_default_keyframes(std::int32_t index);
    /// The default keyframes of one exposed colour-correction parameter, in
    /// component order (empty when it exists already or `p` is null).
    std::vector<container_keyframe*> add_auto_parameter_default_keyframes(std::int64_t parameter_id,
                                                                          const auto_parameter* p);
    /// Evaluates every parameter at `t` and delivers the values.
    void apply_parameters_at(const timing::time& t);
    /// Evaluates one parameter at `t` and delivers its value (to the current
    /// values, the effect stack or the colour-correction look).
    void apply_parameter_at(std::int64_t parameter_id, const timing::time& t);
    /// The entry of a parameter, or null.
    parameter_entry* find_parameter_entry(std::int64_t parameter_id);

    std::int32_t media_mode() const { return state_.media_mode; }
    /// Changes the kind: clears the name and media, rebuilds the parameter
    /// set and (unless the kind is Composer) empties the composer. Nothing
    /// when the kind is unchanged.
    void set_media_mode(std::int32_t kind);

    /// The clip's current value of a table parameter (0 for an unknown id).
    double value(std::int64_t parameter_id) const;
    void set_value(std::int64_t parameter_id, double v);

    composer composer_;
    timing::time ti;
    timing::time du;
    std::string na;
    std::int32_t id = -1;
    std::map<std::int64_t, parameter_entry> parameters_;
    std::map<std::int64_t, keyframe_list> keyframes_;
    std::map<std::int64_t, std::pair<std::int32_t, bool>> adi;
    std::int64_t selected_parameter_ = no_parameter;
    container_state state_;
    /// The current value of every table parameter, in table order.
    std::array<double, 53> values_{};
    bool refresh_ = false;
    bool selected_ = false;
    /// The clip's opacity at the current time.
    double current_opacity = 1.0;
    /// The layer whose picture masks this clip (-1: none): the alpha
    /// transfer's source layer, so it is saved and renumbered with that block.
    std::int32_t mask_layer_id() const { return state_.cats.source_layer_id; }
    void set_mask_layer_id(std::int32_t layer_id) { state_.cats.source_layer_id = layer_id; }
    /// The current values of parameters 16 and 17 (outside the table).
    std::array<double, 2> extra_values_{};
    /// Raised when "play mov" changes through evaluation.
    bool play_state_changed_ = false;

private:
    void copy_keyframes(const layer_container& o);
    void reset_values();
};

} // namespace kesa::show
