// One running transition of a scene preset recall: an output primitive's
// fade through black with its key switched in while dark, or another
// primitive's glide to the transform and opacity of its current key.
#pragma once

#include <cstdint>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

struct preset_transition {
    std::int32_t primitive_id = -1;
    vec3 start_translate{0.0, 0.0, 0.0};
    vec3 start_scale{0.0, 0.0, 0.0};
    vec3 start_rotate{0.0, 0.0, 0.0};
    double start_axis_angle = 0.0;
    /// Opacity at the start of a glide; contrast at the start of a fade.
    double start_value = 0.0;
    vec3 target_translate{0.0, 0.0, 0.0};
    vec3 target_scale{0.0, 0.0, 0.0};
    vec3 target_rotate{0.0, 0.0, 0.0};
    double target_axis_angle = 0.0;
    /// The key's opacity for a glide; the contrast a fade returns to.
    double target_value = 0.0;
    double start_ms = 0.0;
    /// Seconds; the opacity duration of a glide.
    double fade_out = 0.0;
    double black = 0.0;
    double fade_in = 0.0;
    std::int32_t key_id = -1;
    std::int32_t fix_preset_id = -1;
    bool applied = false;
};

} // namespace kesa::sg
