// Construction of a 3D k-d tree kept as an implicit balanced tree in an
// index array, with its radius query; kd_tree3::find_nearest searches the
// same layout for the nearest point.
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

private:
    void build_range(std::size_t begin, std::size_t end, int axis);

    std::vector<point> points_;
    std::vector<std::uint64_t> indices_;
};

} // namespace kesa::math
