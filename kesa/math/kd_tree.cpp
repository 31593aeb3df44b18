#include "kesa/math/kd_tree.h"

#include <algorithm>
#include <numeric>

#include "kesa/math/kd_tree3.h"

namespace kesa::math {

kd_tree::kd_tree(const std::vector<point>& points) : points_(points), indices_(points.size())
{
    std::iota(indices_.begin(), indices_.end(), std::uint64_t{0});
    kd_tree3::build<3>(points_, indices_, 0, indices_.size(), 0);
}

void kd_tree::radius_search(const point& query, double squared_radius, std::vector<std::uint64_t>& result) const
{
    radius_search(query, 0, indices_.size(), 0, squared_radius, result);
}

void kd_tree::radius_search(const point& query, std::size_t begin, std::size_t end, int axis, double squared_radius,
                            std::vector<std::uint64_t>& result) const
{
    const auto test = [&](std::uint64_t index) {
        const point& p = points_[index];
        const double dx = p[0] - query[0];
        const double dy = p[1] - query[1];
        const double dz = p[2] - query[2];
        if (dx * dx + dy * dy + dz * dz < squared_radius)
            result.push_back(index);
    };
    // The lower half recursively, the upper half by the loop: the recursion
    // is only as deep as the tree.
    while (end - begin > kd_tree3::leaf_size) {
        const std::size_t middle = begin + (end - begin) / 2;
        const std::uint64_t index = indices_[middle];
        test(index);
        const double d = points_[index][static_cast<std::size_t>(axis)] - query[static_cast<std::size_t>(axis)];
        const int next = (axis + 1) % 3;
        if (d > 0.0 || d * d <= squared_radius)
            radius_search(query, begin, middle, next, squared_radius, result);
        if (d >= 0.0 && d * d > squared_radius)
            return;
        begin = middle + 1;
        axis = next;
    }
    for (std::size_t i = begin; i < end; ++i)
        test(indices_[i]);
}

std::uint64_t kd_tree::nearest(const point& query, double squared_radius) const
{
    std::size_t best = indices_.size();
    double best_d2 = squared_radius;
    kd_tree3::find_nearest<3>(points_, indices_, query, 0, indices_.size(), 0, best, best_d2);
    return best == indices_.size() ? points_.size() : indices_[best];
}

std::vector<std::uint64_t> kd_tree::k_nearest(const point& query, std::size_t k) const
{
    std::vector<held_point> held;
    if (k > 0) {
        held.reserve(std::min(k, points_.size()) + 1);
        k_nearest(query, 0, indices_.size(), 0, k, held);
    }
    std::vector<std::uint64_t> out;
    out.reserve(held.size());
    for (const held_point& h : held)
        out.push_back(h.index);
    return out;
}

void kd_tree::k_nearest(const point& query, std::size_t begin, std::size_t end, int axis, std::size_t k,
                        std::vector<held_point>& held) const
{
    const auto offer = [&](std::uint64_t index) {
        const point& p = points_[index];
        const double dx = p[0] - query[0], dy = p[1] - query[1], dz = p[2] - query[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (held.size() == k && !(d2 < held.back().squared_distance))
            return;
        // After every held point at the same distance: the first found stays ahead.
        const auto at = std::upper_bound(held.begin(), held.end(), d2,
                                         [](double v, const held_point& h) { return v < h.squared_distance; });
        held.insert(at, held_point{d2, index});
        if (held.size() > k)
            held.pop_back();
    };
    // The near half recursively, the far half by the loop.
    while (end - begin > kd_tree3::leaf_size) {
        const std::size_t middle = begin + (end - begin) / 2;
        const std::uint64_t index = indices_[middle];
        offer(index);
        const double d = points_[index][static_cast<std::size_t>(axis)] - query[static_cast<std::size_t>(axis)];
        const int next = (axis + 1) % 3;
        if (d >= 0.0) {
            k_nearest(query, begin, middle, next, k, held);
            begin = middle + 1;
        } else {
            k_nearest(query, middle + 1, end, next, k, held);
            end = middle;
        }
        if (held.size() == k && !(d * d < held.back().squared_distance))
            return;
        axis = next;
    }
    for (std::size_t i = begin; i < end; ++i)
        offer(indices_[i]);
}

kd_tree_2d::kd_tree_2d(const std::vector<point>& points) : points_(points), indices_(points.size())
{
    std::iota(indices_.begin(), indices_.end(), std::uint64_t{0});
    kd_tree3::build<2>(points_, indices_, 0, indices_.size(), 0);
}

std::uint64_t kd_tree_2d::nearest(const point& query, double squared_radius) const
{
    std::size_t best = indices_.size();
    double best_d2 = squared_radius;
    kd_tree3::find_nearest<2>(points_, indices_, query, 0, indices_.size(), 0, best, best_d2);
    return best == indices_.size() ? points_.size() : indices_[best];
}

} // namespace kesa::math
