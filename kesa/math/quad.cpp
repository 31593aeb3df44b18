#include "kesa/math/quad.h"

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

quad2d::point quad2d::size() const
{
    return {vertex(3)[0] - vertex(0)[0], vertex(1)[1] - vertex(0)[1]};
}

} // namespace kesa
