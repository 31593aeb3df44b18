// Which vertices of a control's vertex array make up which piece of its
// drawing: the geometry cache of an item is a list of ranges, each a list
// of (first vertex, count, primitive) entries, so a control can change the
// colour between pieces without uploading its vertices again.
#pragma once

#include <cstdint>
#include <vector>

namespace kesa::kglui {

/// A run of vertices drawn as one primitive; `first` -1 disables it.
struct geometry_range_entry {
    int first = -1;
    int count = 0;
    int primitive = 0;
};

using geometry_range = std::vector<geometry_range_entry>;
using geometry_cache = std::vector<geometry_range>;

/// Draws range `index` of `cache` from `array` (any vertex array with
/// `draw_arrays`); an index outside the cache, a disabled entry or an empty
/// one draws nothing.
template <class VertexArray>
void draw_geometry_range(const geometry_cache& cache, int index, VertexArray& array)
{
    if (index < 0 || index >= static_cast<int>(cache.size()))
        return;
    // A copy: drawing code may rebuild the cache while it draws.
    const geometry_range range = cache[static_cast<std::size_t>(index)];
    for (const geometry_range_entry& e : range)
        if (e.first != -1 && e.count > 0)
            array.draw_arrays(static_cast<std::uint32_t>(e.primitive), static_cast<std::uint32_t>(e.first),
                              static_cast<std::uint32_t>(e.count));
}

} // namespace kesa::kglui
