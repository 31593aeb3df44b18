#include "kesa/math/bbox.h"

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

} // namespace kesa::math
