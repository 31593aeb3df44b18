// The state keys of projectors (their views, fixture presets, warp grid and
// fixture-tracking settings) and of LED processors (their LED screens),
// beside the base key of every primitive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/gl/splines/warp.h"
#include "kesa/sg/fade_value.h"
#include "kesa/sg/fix_data.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/primitive_state_keys.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg {

class primitive;

/// The key of a projector, camera or moving light: a list of views with a
/// current one (never empty), the fixture presets, the warp grid and the
/// fixture-tracking settings.
class projector_animation_key : public primitive_animation_key {
public:
    /// Starts with one default view, current, and a 6 x 6 warp grid at rest.
    projector_animation_key(std::string name, std::int32_t id);
    projector_animation_key(const projector_animation_key&) = default;
    /// Copies every member; the copied warp grid is rebuilt before use.
    projector_animation_key& operator=(const projector_animation_key& other) = default;

    std::int32_t type() const override { return 1; }
    std::unique_ptr<primitive_animation_key> clone() const override
    {
        return std::make_unique<projector_animation_key>(*this);
    }

    // Views.
    /// The view at `cur_vc_`, or null.
    view_control* get_current_view_control();
    view_control* get_view_control(int index);
    int view_control_count() const { return static_cast<int>(view_controls_.size()); }
    /// The first view whose calibration target is `prim_ref_id`, or null.
    view_control* find_view_control(std::int32_t prim_ref_id);
    /// Appends a default view (or a copy) and makes it current.
    view_control& add_view_control();
    view_control& add_view_control(const view_control& view);
    /// The key keeps at least one view: deleting the only one leaves a fresh
    /// view with its fixture data, field of view, aspect and pyramid length.
    void delete_view_control(int index);
    /// Swaps with the neighbour above or below; the current index follows.
    bool move_view_control(int index, bool up);
    /// Removes the views calibrated on that primitive (at least one stays).
    void remove_view_controls_of(std::int32_t primitive_id);
    /// `remove_view_controls_of`, then the primitive's first entry leaves
    /// every view's and every fixture preset's visibility list.
    void remove_primitive_references(std::int32_t primitive_id);

    // Fixture presets.
    /// The preset at `cur_fd_`, else the current view's own, else null.
    fix_data* get_current_fix_data();
    fix_data* get_fix_data(int index);
    /// A copy of the current fixture data named "Preset <id>" (first free
    /// id from 1), appended and made current.
    fix_data* add_fix_data();
    /// Erases the entry at `index` when valid; `cur_fd_` goes down by one.
    void delete_fix_data(int index);
    bool move_fix_data(int index, bool up);
    /// The current view's calibrated pose and its error into `target` (the
    /// current fixture data when null).
    void store_pose(fix_data* target);

    // Visibility of the current fixture data.
    void add_visible(std::int32_t primitive_id);
    void remove_visible(std::int32_t primitive_id);
    std::vector<std::int32_t> get_blocker_ids();
    /// The current fixture data's ids; without one, the lists of every view,
    /// the last view's first.
    std::vector<std::int32_t> get_visible_ids(bool include_blockers);

    /// Also the fixture id of every view's calibration.
    void set_fix_id(std::int32_t id);
    void set_rt_calib(bool on) { fix_rt_calib_ = on; }
    bool is_rt_calib() const { return fix_rt_calib_; }

    // View interpolation.
    /// Snapshots the views and runs the progress from 0 to 1 over `seconds`.
    double start_view_interpolation(double seconds);
    double start_view_interpolation(double seconds, std::int64_t now_ms);
    bool is_view_interpolating() const;
    bool is_view_interpolating(std::int64_t now_ms) const;
    void swap_view_controls() { view_controls_.swap(view_snapshot_); }

    std::int32_t cur_vc_ = -1;
    std::int32_t cur_fd_ = -1;
    std::int32_t fix_id_ = -1;
    std::int32_t fix_vc_ = 0;
    bool fix_rt_calib_ = false;
    std::int32_t fix_track_mode_ = 1;
    std::int32_t fix_screen_id_ = -1;
    std::int32_t fix_mrv_id_ = -1;
    bool fix_st_enable_ = false;
    double fix_target_diameter_ = 0.0;
    double fix_target_vertical_dampening_ = 0.0;
    double fix_target_min_distance_tracking_ = 0.0;
    double fix_flip_fade_angle_ = 20.0;
    bool fix_flip_quick_tilt_ = true;
    bool fix_fade_input_dimmer_ = false;
    double fix_flip_fade_time_ = 0.0;
    double fix_flip_ease_in_ = 0.0;
    double fix_flip_ease_out_ = 0.0;
    double fix_block_in_ = 0.0;
    double fix_block_out_ = 0.0;
    double blob_dist_ = 0.0;
    double blob_time_ = 0.0;
    double blob_diam_ = 0.0;
    double track_fade_ = 0.0;
    double tracker_lost_fade_in_ = 0.0;
    double tracker_lost_fade_out_ = 0.0;
    vec3 fix_center_{0.0, 0.0, 0.0};
    vec3 fix_direction_{0.0, 0.0, 0.0};
    vec3 fix_up_vector_{0.0, 0.0, 0.0};
    vec2 fix_pt_{0.0, 0.0};
    vec3 fix_to_{0.0, 0.0, 0.0};
    std::vector<fix_data> fix_data_list_;
    std::vector<view_control> view_controls_;
    std::vector<view_control> view_snapshot_;
    fade_value view_blend_{0.0};
    gl::splines::warp twister_;

private:
    /// The list the visibility operations work on, or null.
    std::vector<visibility_entry>* current_visibility();
};

class led_processor_animation_key : public primitive_animation_key {
public:
    using primitive_animation_key::primitive_animation_key;

    std::int32_t type() const override { return 2; }
    std::unique_ptr<primitive_animation_key> clone() const override
    {
        return std::make_unique<led_processor_animation_key>(*this);
    }

    /// The first screen whose `prim` is `cur_pr_`, or null.
    led_screen* get_current_screen();

    std::vector<led_screen> screens_;
    std::int32_t cur_pr_ = -1;
};

/// A new key of the class that `key_type` names (1 projector, 2 LED
/// processor, any other the base class).
std::unique_ptr<primitive_animation_key> make_animation_key(std::int32_t key_type, const std::string& name,
                                                            std::int32_t id);

/// The primitive's current key when it is a projector key, else null.
projector_animation_key* get_current_projector_key(primitive& p);

/// The smallest id from 1 upward that `ids` does not hold.
std::int32_t first_free_id(std::vector<std::int32_t> ids, std::int32_t from);

} // namespace kesa::sg
