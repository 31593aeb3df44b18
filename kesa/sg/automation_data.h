// One stage-automation binding of a primitive. Its id comes from a
// process-wide counter that the scene file restores.
#pragma once

#include <cstdint>

namespace kesa::sg {

/// The automation issue completes the record; the id is what primitives
/// select a binding by.
struct automation_data {
    automation_data();

    std::int32_t id_;
    /// The binding drives its axis.
    bool active_ = false;

    /// The id the next record takes.
    static std::int32_t next_ad_id();
    static void set_next_ad_id(std::int32_t id);
};

} // namespace kesa::sg
