// One stage-automation binding of a primitive: which received value drives
// which transform component, through which range and curve. Its own id
// (`ad_id_`) comes from a process-wide counter that the scene file restores.
#pragma once

#include <cstdint>

#include "kesa/gl/splines/curve_interface.h"

namespace kesa::sg {

struct automation_data {
    /// Takes the counter's value as `ad_id_` and advances the counter; the
    /// curve is the straight line from (0, 0) to (1, 1).
    automation_data();

    /// The received value (its filter state's key) that drives the binding; -1 none.
    std::int32_t id_ = -1;
    /// The transform component driven.
    std::int32_t axis_ = 0;
    double src_v1_ = 0.0;
    double src_v2_ = 1.0;
    double axis_v1_ = 0.0;
    double axis_v2_ = 1.0;
    /// The binding drives its axis.
    bool active_ = true;
    /// The binding's own id.
    std::int32_t ad_id_;
    bool clamp_enable_ = false;
    bool curve_interpolation_enable_ = false;
    gl::splines::curve_interface curve_interpolation_v2_;
    /// The value received last and two working values; not saved.
    double value_ = 0.0;
    double work_a_ = 0.0;
    double work_b_ = 0.0;

    /// The id the next record takes.
    static std::int32_t next_ad_id();
    static void set_next_ad_id(std::int32_t id);
};

} // namespace kesa::sg
