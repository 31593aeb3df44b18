// The state keys of projectors (their views and fixture presets) and of LED
// processors (their LED screens), beside the base key of every primitive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/sg/fix_data.h"
#include "kesa/sg/primitive_state_keys.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg {

class primitive;

/// The key of a projector, camera or moving light: a list of views with a
/// current one (never empty) and the fixture presets.
class projector_animation_key : public primitive_animation_key {
public:
    /// Starts with one default view, current.
    projector_animation_key(std::string name, std::int32_t id);

    std::int32_t type() const override { return 1; }
    std::unique_ptr<primitive_animation_key> clone() const override
    {
        return std::make_unique<projector_animation_key>(*this);
    }

    /// The view at `cur_vc_`, or null.
    view_control* get_current_view_control();
    /// Appends a default view and makes it current.
    view_control& add_view_control();
    /// The preset at `cur_fd_`, else the current view's own, else null.
    fix_data* get_current_fix_data();
    /// The current fixture data's ids; without one, the lists of every view,
    /// the last view's first.
    std::vector<std::int32_t> get_visible_ids(bool include_blockers);

    std::int32_t cur_vc_ = -1;
    std::int32_t cur_fd_ = -1;
    std::vector<fix_data> fix_data_list_;
    std::vector<view_control> view_controls_;
};

/// An LED screen of an LED processor key: the primitive it maps.
struct led_screen {
    std::int32_t prim = -1;
};

class led_processor_animation_key : public primitive_animation_key {
public:
    using primitive_animation_key::primitive_animation_key;

    std::int32_t type() const override { return 2; }
    std::unique_ptr<primitive_animation_key> clone() const override
    {
        return std::make_unique<led_processor_animation_key>(*this);
    }

    std::vector<led_screen> screens_;
    std::int32_t cur_pr_ = -1;
};

/// A new key of the class that `key_type` names (1 projector, 2 LED
/// processor, any other the base class).
std::unique_ptr<primitive_animation_key> make_animation_key(std::int32_t key_type, const std::string& name,
                                                            std::int32_t id);

/// The primitive's current key when it is a projector key, else null.
projector_animation_key* get_current_projector_key(primitive& p);

} // namespace kesa::sg
