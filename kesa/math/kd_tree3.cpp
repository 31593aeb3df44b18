#include "kesa/math/kd_tree3.h"

namespace kesa::math::kd_tree3 {

namespace {

double squared_distance(const vector<3, double>& a, const vector<3, double>& b)
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

void find_nearest(std::span<const vector<3, double>> points, std::span<const std::uint64_t> indices,
                  const vector<3, double>& query, std::size_t first, std::size_t last, int axis, std::size_t& best,
                  double& best_d2)
{
    // The near half is searched recursively, the far half by the loop, so
    // the recursion is only as deep as the tree.
    while (last - first > leaf_size) {
        const std::size_t middle = first + (last - first) / 2;
        const vector<3, double>& p = points[indices[middle]];
        const double d2 = squared_distance(p, query);
        if (d2 < best_d2) {
            best = middle;
            best_d2 = d2;
            if (best_d2 == 0.0)
                return;
        }
        const double diff = p[axis] - query[axis];
        axis = (axis + 1) % 3;
        if (diff >= 0.0) {
            find_nearest(points, indices, query, first, middle, axis, best, best_d2);
            if (!(diff * diff < best_d2))
                return;
            first = middle + 1;
        } else {
            find_nearest(points, indices, query, middle + 1, last, axis, best, best_d2);
            if (!(diff * diff < best_d2))
                return;
            last = middle;
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        const double d2 = squared_distance(points[indices[i]], query);
        if (d2 < best_d2) {
            best = i;
            best_d2 = d2;
        }
    }
}

} // namespace kesa::math::kd_tree3
