// The record every render pass hands to a primitive's `render`.
#pragma once

#include <array>
#include <cstdint>

namespace kesa::sg {

struct render_params {
    /// Handed to an object's custom render callback.
    std::int32_t callback_id = -1;
    /// An object with a custom render callback is drawn by it.
    bool use_callback = false;
    /// Meshes are drawn through their cached display lists.
    bool use_display_lists = true;
    /// The full world matrix; otherwise the parent's local transform, then
    /// the primitive's own.
    bool world_matrix = true;
    /// An opacity below 1 is honoured with alpha blending.
    bool transparency = false;
    /// Objects with `silh_aa`: blending and line smoothing instead of
    /// multisampling.
    bool smooth_lines = false;
    /// Objects also draw the pose without offsets, in grey.
    bool ghost = false;
    /// Drawing colour; an object ignores it when red is below 0.
    std::array<double, 4> colour{1.0, 1.0, 1.0, 1.0};
    /// Below 0 the primitive's own opacity is used.
    double opacity = -1.0;
};

} // namespace kesa::sg
