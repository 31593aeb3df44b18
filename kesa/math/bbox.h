// A 2D box: minimum and maximum corners and whether it holds anything.
#pragma once

namespace kesa::math {

struct bbox {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    bool valid = false;

    /// False when either box is not valid; boxes that only touch intersect,
    /// and a comparison with a NaN does not separate them.
    bool intersects(const bbox& other) const;
    static bool intersects(const bbox& a, const bbox& b) { return a.intersects(b); }
    /// The overlap of two boxes, an empty box when they do not intersect.
    static bbox intersection(const bbox& a, const bbox& b);
    /// Nothing in it: min at the largest double, max at its negative, so
    /// that the first `grow` takes the point as both corners.
    static bbox empty();
    /// Takes in the point; the box becomes valid.
    void grow(double x, double y);
    /// (max y - min y) x (max x - min x) when valid, else -1.
    double area() const;
};

} // namespace kesa::math
