// Construction of a 3D k-d tree kept as an implicit balanced tree in an
// index array; kd_tree3::find_nearest searches the result.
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

private:
    void build(std::size_t begin, std::size_t end, int axis);

    std::vector<point> points_;
    std::vector<std::uint64_t> indices_;
};

} // namespace kesa::math
