// One sample of a tracked object: what tracking cameras, marker vision and
// the tracking-protocol receiver hand each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa {

/// A tracked marker or object at one instant. Numbers start at 0, the scale
/// at (1, 1, 1) and `aux_value` at -1 (none).
struct tracked_object {
    using vec3 = math::vector<3, double>;

    std::string name;
    vec3 position;
    vec3 speed;
    vec3 rotation;
    std::vector<vec3> points;
    vec3 extra;
    vec3 scale{1.0, 1.0, 1.0};
    /// Milliseconds of the source's clock (a light analyser: the last match).
    std::int64_t time_stamp = 0;
    /// A second time key (a light analyser: when the marker was first seen).
    std::int64_t creation_time = 0;
    /// How sure the source is of the sample (a light analyser: the vote share).
    float validity = 0.0f;
    float decode_ratio = 0.0f;
    float history_fill = 0.0f;
    std::int32_t value = 0;
    float aux_value = -1.0f;
    std::int32_t flags = 0;
    std::int32_t id = 0;
};

} // namespace kesa
