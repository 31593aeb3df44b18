// Id counters of the show: the process-wide counters of sub-sequence, layer
// and clip ids, and the same rule for the per-object counters (sequences,
// regions).
#pragma once

#include <cstdint>

namespace kesa::show {

/// A counter that hands out ids: a new id is the absolute value of the
/// counter, which then moves on by one. It never wraps: the smallest int
/// gives the largest id, and a counter at the largest int stays there.
class id_counter {
public:
    explicit id_counter(std::int32_t start = 1) : value_(start) {}

    /// The next id (never negative).
    std::int32_t take();
    /// The value the next `take` starts from.
    std::int32_t get() const { return value_; }
    /// Sets the counter as read from a file or reset by a renumbering.
    void set(std::int32_t value) { value_ = value; }
    /// Raises the counter so that the next id is at least `value`; never lowers it.
    void raise_to_at_least(std::int32_t value);

private:
    std::int32_t value_;
};

/// The process-wide counters (one set per process, saved with the show).
id_counter& next_generate_sub_sequence_id();
id_counter& next_generate_layer_id();
id_counter& next_generate_container_id();

} // namespace kesa::show
