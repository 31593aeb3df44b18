// A 2D quad: four corners, by default the unit square.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa {

/// Four 2D corners in the order bottom-left, top-left, top-right,
/// bottom-right, plus a set flag that starts at 0.
class quad2d {
public:
    using point = math::vector<2, double>;

    /// The unit square: (0, 0), (0, 1), (1, 1), (1, 0).
    quad2d();
    /// The rectangle with origin (x, y) and size (w, h): corners (x, y),
    /// (x, y + h), (x + w, y + h), (x + w, y); not set.
    quad2d(double x, double y, double w, double h);

    /// An unset quad becomes the point (all four corners) and is set; a set
    /// one grows to contain the point, its corners rewritten as the box.
    void extend(const point& p);
    /// The midpoint of the extremes of x and of y over the corners.
    point center() const;

    /// The corner `indice`; an index outside the corners is reported and
    /// answered with (0, 0).
    const point& vertex(int indice) const;

    /// Width (x of corner 3 minus x of corner 0) and height (y of corner 1
    /// minus y of corner 0).
    point size() const;

    std::vector<point>& vertices() { return vertices_; }
    const std::vector<point>& vertices() const { return vertices_; }
    std::int32_t is_set() const { return set_; }
    void set_is_set(std::int32_t value) { set_ = value; }

private:
    std::vector<point> vertices_;
    std::int32_t set_ = 0;
};

} // namespace kesa
