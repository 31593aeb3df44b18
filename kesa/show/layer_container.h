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
    /// Points the clip's references to layers at their new ids.
    void remap_layer_ids(const std::map<std::int32_t, std::int32_t>& old_to_new);
    /// Creates the entry of a table parameter when the clip has none.
    void add_default_keyframe(std::int64_t parameter_id);
    /// For the entry of that id, or every entry with 19.
    void set_parameter_enabled(std::int64_t parameter_id, bool enabled);
    /// The record that takes a keyframe's values (its time relative to the
    /// clip start): the default keyframe at the start itself, else the
    /// parameter's keyframe at that time, else a new one when the time is
    /// after the start in whole frames. Null when the clip has no entry for
    /// the parameter or the time is not after the start.
    container_keyframe* add_keyframe_copy(const container_keyframe& k);
    /// Drops keyframes and entries outside the common parameters, then
    /// creates the entries the clip's kind animates (after a state is read).
    void update_keyframe_parameters();
    /// Appends a keyframe of a parameter (kept in time order).
    container_keyframe* add_keyframe(std::int64_t parameter_id, const timing::time& t, double value);
    const container_keyframe* find_default_keyframe(std::int64_t parameter_id) const;
    /// 0 when the clip has no entry for the id.
    double default_keyframe_value(std::int64_t parameter_id) const;
    /// Ids of the enabled entries, ascending.
    std::vector<std::int64_t> enabled_parameters() const;
    void set_keyframe_display(std::int64_t parameter_id, std::int32_t value, bool flag);
    /// The number of keyframe records over all parameters.
    std::size_t keyframe_count() const;

    std::int32_t media_mode() const { return state_.media_mode; }
    void set_media_mode(std::int32_t kind) { state_.set_media_mode(kind); }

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
    /// The layer whose picture masks this clip (-1: none).
    std::int32_t mask_layer_id = -1;

private:
    void copy_keyframes(const layer_container& o);
    void reset_values();
};

} // namespace kesa::show
