#include "kesa/math/kd_tree3.h"

#include <algorithm>

namespace kesa::math::kd_tree3 {

void find_nearest(std::span<const vector<3, double>> points, std::span<const std::uint64_t> indices,
                  const vector<3, double>& query, std::size_t first, std::size_t last, int axis, std::size_t& best,
                  double& best_d2)
{
    find_nearest<3>(points, indices, query, first, last, axis, best, best_d2);
}

template <std::size_t D>
void build(std::span<const vector<D, double>> points, std::span<std::uint64_t> indices, std::size_t begin,
           std::size_t end, int axis)
{
    // Iterative on the upper half, recursive on the lower: the recursion is
    // only as deep as the tree.
    while (end - begin > leaf_size) {
        const std::size_t middle = begin + (end - begin) / 2;
        const auto first = indices.begin() + static_cast<std::ptrdiff_t>(begin);
        std::nth_element(first, indices.begin() + static_cast<std::ptrdiff_t>(middle),
                         indices.begin() + static_cast<std::ptrdiff_t>(end),
                         [points, axis](std::uint64_t a, std::uint64_t b) {
                             return points[a][static_cast<std::size_t>(axis)] <
                                    points[b][static_cast<std::size_t>(axis)];
                         });
        const int next = (axis + 1) % static_cast<int>(D);
        build<D>(points, indices, begin, middle, next);
        begin = middle + 1;
        axis = next;
    }
}

template void build<2>(std::span<const vector<2, double>>, std::span<std::uint64_t>, std::size_t, std::size_t, int);
template void build<3>(std::span<const vector<3, double>>, std::span<std::uint64_t>, std::size_t, std::size_t, int);

} // namespace kesa::math::kd_tree3
