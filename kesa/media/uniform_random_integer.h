// Uniform random integers from one process-wide generator.
#pragma once

#include <cstdint>

namespace kesa::media {

/// `a` when a >= b; otherwise an integer drawn uniformly from a .. b
/// inclusive, from one process-wide 32-bit Mersenne twister seeded once from
/// the system's random device. Thread-safe.
std::uint64_t uniform_random_integer(std::uint64_t a, std::uint64_t b);

} // namespace kesa::media
