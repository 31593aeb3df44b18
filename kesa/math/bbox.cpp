#include "kesa/math/bbox.h"

#include <algorithm>
#include <limits>

namespace kesa::math {

bool bbox::intersects(const bbox& other) const
{
    if (!valid || !other.valid)
        return false;
    if (min_x > other.max_x || other.min_x > max_x)
        return false;
    if (min_y > other.max_y || other.min_y > max_y)
        return false;
    return true;
}

bbox bbox::intersection(const bbox& a, const bbox& b)
{
    if (!a.intersects(b))
        return empty();
    bbox out;
    out.min_x = std::max(a.min_x, b.min_x);
    out.min_y = std::max(a.min_y, b.min_y);
    out.max_x = std::min(a.max_x, b.max_x);
    out.max_y = std::min(a.max_y, b.max_y);
    out.valid = true;
    return out;
}

bbox bbox::empty()
{
    bbox out;
    out.min_x = out.min_y = std::numeric_limits<double>::max();
    out.max_x = out.max_y = -std::numeric_limits<double>::max();
    out.valid = false;
    return out;
}

void bbox::grow(double x, double y)
{
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
    valid = true;
}

double bbox::area() const { return valid ? (max_y - min_y) * (max_x - min_x) : -1.0; }

} // namespace kesa::math
