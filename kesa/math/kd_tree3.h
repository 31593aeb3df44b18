// Nearest-point search in a three-dimensional k-d tree kept as an implicit
// balanced tree in an index array (point matching: marker registration and
// scene alignment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kesa/math/vector.h"

namespace kesa::math::kd_tree3 {

/// Ranges of at most this many indices are leaves, scanned linearly.
inline constexpr std::size_t leaf_size = 8;

/// Searches the index range [first, last) of `indices` (positions into
/// `points`) arranged as a k-d tree: in every range handled at depth d, the
/// middle entry first + count / 2 splits it on axis d mod 3. `best` is a
/// position in `indices` and `best_d2` its squared distance; both are updated
/// when a closer point is found. Callers start with best = indices.size() and
/// best_d2 = the squared distance limit (or the largest double): a best still
/// at the end means no point within the limit. Keeps no state: safe to call
/// from parallel loops.
void find_nearest(std::span<const vector<3, double>> points, std::span<const std::uint64_t> indices,
                  const vector<3, double>& query, std::size_t first, std::size_t last, int axis, std::size_t& best,
                  double& best_d2);

} // namespace kesa::math::kd_tree3
