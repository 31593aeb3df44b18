// Nearest-point search in a k-d tree kept as an implicit balanced tree in an
// index array (point matching: marker registration and scene alignment), in
// space and in the plane.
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
/// middle entry first + count / 2 splits it on axis d mod D. `best` is a
/// position in `indices` and `best_d2` its squared distance; both are updated
/// when a closer point is found. Callers start with best = indices.size() and
/// best_d2 = the squared distance limit (or the largest double): a best still
/// at the end means no point within the limit. Keeps no state: safe to call
/// from parallel loops.
template <std::size_t D>
void find_nearest(std::span<const vector<D, double>> points, std::span<const std::uint64_t> indices,
                  const vector<D, double>& query, std::size_t first, std::size_t last, int axis, std::size_t& best,
                  double& best_d2)
{
    const auto squared_distance = [&query](const vector<D, double>& p) {
        double sum = 0.0;
        for (std::size_t k = 0; k < D; ++k)
            sum += (p[k] - query[k]) * (p[k] - query[k]);
        return sum;
    };
    // The near half is searched recursively, the far half by the loop, so
    // the recursion is only as deep as the tree.
    while (last - first > leaf_size) {
        const std::size_t middle = first + (last - first) / 2;
        const vector<D, double>& p = points[indices[middle]];
        const double d2 = squared_distance(p);
        if (d2 < best_d2) {
            best = middle;
            best_d2 = d2;
            if (best_d2 == 0.0)
                return;
        }
        const double diff = p[static_cast<std::size_t>(axis)] - query[static_cast<std::size_t>(axis)];
        axis = (axis + 1) % static_cast<int>(D);
        if (diff >= 0.0) {
            find_nearest<D>(points, indices, query, first, middle, axis, best, best_d2);
            if (!(diff * diff < best_d2))
                return;
            first = middle + 1;
        } else {
            find_nearest<D>(points, indices, query, middle + 1, last, axis, best, best_d2);
            if (!(diff * diff < best_d2))
                return;
            last = middle;
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        const double d2 = squared_distance(points[indices[i]]);
        if (d2 < best_d2) {
            best = i;
            best_d2 = d2;
        }
    }
}

/// The space form, kept as a plain function for its callers.
void find_nearest(std::span<const vector<3, double>> points, std::span<const std::uint64_t> indices,
                  const vector<3, double>& query, std::size_t first, std::size_t last, int axis, std::size_t& best,
                  double& best_d2);

/// Permutes `indices` (positions into `points`) into the layout that
/// find_nearest searches, splitting on axis depth mod D from the root.
template <std::size_t D>
void build(std::span<const vector<D, double>> points, std::span<std::uint64_t> indices, std::size_t begin,
           std::size_t end, int axis);

} // namespace kesa::math::kd_tree3
