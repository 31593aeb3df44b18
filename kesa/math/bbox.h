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
};

} // namespace kesa::math
