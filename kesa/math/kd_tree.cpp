#include "kesa/math/kd_tree.h"

#include <algorithm>
#include <numeric>

#include "kesa/math/kd_tree3.h"

namespace kesa::math {

kd_tree::kd_tree(const std::vector<point>& points) : points_(points), indices_(points.size())
{
    std::iota(indices_.begin(), indices_.end(), std::uint64_t{0});
    build(0, indices_.size(), 0);
}

void kd_tree::build(std::size_t begin, std::size_t end, int axis)
{
    // Iterative on the upper half, recursive on the lower: the recursion is
    // only as deep as the tree.
    while (end - begin > kd_tree3::leaf_size) {
        const std::size_t middle = begin + (end - begin) / 2;
        const auto first = indices_.begin() + static_cast<std::ptrdiff_t>(begin);
        std::nth_element(first, indices_.begin() + static_cast<std::ptrdiff_t>(middle),
                         indices_.begin() + static_cast<std::ptrdiff_t>(end),
                         [this, axis](std::uint64_t a, std::uint64_t b) {
                             return points_[a][static_cast<std::size_t>(axis)] <
                                    points_[b][static_cast<std::size_t>(axis)];
                         });
        const int next = (axis + 1) % 3;
        build(begin, middle, next);
        begin = middle + 1;
        axis = next;
    }
}

} // namespace kesa::math
