#include "kesa/math/quad.h"

#include <algorithm>

#include "kesa/kesa_utils.h"

namespace kesa {

quad2d::quad2d() : vertices_{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}} {}

const quad2d::point& quad2d::vertex(int indice) const
{
    static const point none{};
    if (!KESA_ASSERT(indice >= 0 && indice < static_cast< int >( vertices_.size() )))
        return none;
    return vertices_[static_cast<std::size_t>(indice)];
}

quad2d::quad2d(double x, double y, double w, double h)
    : vertices_{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
{
}

void quad2d::extend(const point& p)
{
    if (!set_) {
        vertices_.assign(4, p);
        set_ = 1;
        return;
    }
    const point lo = vertex(0);
    const point s = size();
    const double min_x = std::min(lo[0], p[0]);
    const double min_y = std::min(lo[1], p[1]);
    const double max_x = std::max(lo[0] + s[0], p[0]);
    const double max_y = std::max(lo[1] + s[1], p[1]);
    vertices_ = {{min_x, min_y}, {min_x, max_y}, {max_x, max_y}, {max_x, min_y}};
}

quad2d::point quad2d::center() const
{
    point lo = vertex(0);
    point hi = lo;
    for (const point& c : vertices_)
        for (std::size_t k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    return {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1])};
}

quad2d::point quad2d::size() const
{
    return {vertex(3)[0] - vertex(0)[0], vertex(1)[1] - vertex(0)[1]};
}

} // namespace kesa
