// A clip parameter's value at a show time, as the clip's evaluation and the
// editors' motion paths read it.
#pragma once

#include <cstdint>
#include <optional>

#include "kesa/timing/time.h"

namespace kesa::show {

class layer_container;

struct parameter_sample {
    /// False when the parameter does not exist, or is keyframed without a key near `t`.
    bool found = false;
    /// The curve's value at `t` (the default value when not keyframed).
    double value = 0.0;
    /// The key at or before `t` (the value for stepped parameters).
    double step_value = 0.0;
};
parameter_sample sample_parameter(layer_container& clip, std::int64_t parameter_id, const timing::time& t);

struct keyed_sample {
    /// The keys' curve at `t`: interpolated between the keys around it, the
    /// nearer key's value beyond the first or last.
    double value = 0.0;
    /// The key at or before `t` (the value when there is none).
    double step_value = 0.0;
};
/// The parameter's keys read at `t`, whether or not keyframing is enabled;
/// none without keys.
std::optional<keyed_sample> sample_keys(layer_container& clip, std::int64_t parameter_id, const timing::time& t);

} // namespace kesa::show
