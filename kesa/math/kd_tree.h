// k-d trees kept as implicit balanced trees in an index array: the space
// tree with its radius, nearest and k-nearest queries, and the plane tree
// with its nearest query.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa::math {

/// A copy of the points and an index array permuted so that every range
/// [b, e) of more than kd_tree3::leaf_size indices is split around its middle
/// entry b + (e - b) / 2 on axis depth mod 3: no index before it has a
/// greater coordinate on that axis and none after it a smaller one.
class kd_tree {
public:
    using point = vector<3, double>;

    explicit kd_tree(const std::vector<point>& points);

    const std::vector<point>& points() const { return points_; }
    const std::vector<std::uint64_t>& indices() const { return indices_; }

    /// Appends to `result` the index of every point whose squared distance to
    /// `query` is strictly below `squared_radius`, in the order the points are
    /// tested (split point of a range first, then the near side).
    void radius_search(const point& query, double squared_radius, std::vector<std::uint64_t>& result) const;
    /// The same over the index range [begin, end) split first on `axis`.
    void radius_search(const point& query, std::size_t begin, std::size_t end, int axis, double squared_radius,
                       std::vector<std::uint64_t>& result) const;

    /// The index of the point nearest to `query` whose squared distance is
    /// strictly below `squared_radius` (the largest double for no limit), or
    /// the point count when there is none. On equal distances the point
    /// found first stays.
    std::uint64_t nearest(const point& query, double squared_radius) const;
    /// Up to `k` point indices by increasing squared distance (a point at the
    /// query itself included); on equal distances the point found first stays
    /// ahead. Fewer only when the tree holds fewer than `k` points.
    std::vector<std::uint64_t> k_nearest(const point& query, std::size_t k) const;

private:
    struct held_point {
        double squared_distance;
        std::uint64_t index;
    };
    void k_nearest(const point& query, std::size_t begin, std::size_t end, int axis, std::size_t k,
                   std::vector<held_point>& held) const;

    std::vector<point> points_;
    std::vector<std::uint64_t> indices_;
};

/// The same tree over plane points, the axis alternating x, y from x at
/// the root.
class kd_tree_2d {
public:
    using point = vector<2, double>;

    explicit kd_tree_2d(const std::vector<point>& points);

    const std::vector<point>& points() const { return points_; }
    const std::vector<std::uint64_t>& indices() const { return indices_; }

    /// The index of the point nearest to `query` whose squared distance is
    /// strictly below `squared_radius`, or the point count when there is
    /// none; on equal distances the point found first stays.
    std::uint64_t nearest(const point& query, double squared_radius) const;

private:
    std::vector<point> points_;
    std::vector<std::uint64_t> indices_;
};

} // namespace kesa::math
