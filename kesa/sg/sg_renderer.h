// The scene renderer's state that the scene graph drives: the flag that asks
// for the per-projector depth maps to be redrawn, and their cache.
#pragma once

#include <cstdint>
#include <map>

#include "kesa/gl/texture.h"

namespace kesa::sg {

class sg_renderer {
public:
    /// Set by the scene update and by clearing the scene; cleared by the
    /// depth-map pass once it redrew.
    bool depth_maps_dirty_ = true;
    /// Depth map per projector id.
    std::map<std::int32_t, gl::texture_rectangle> depth_maps_;
};

} // namespace kesa::sg
