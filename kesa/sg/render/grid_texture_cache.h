// The UV test grids of the editor's texture view: in place of an object's
// media, numbered coloured cells with grid lines drawn at the object's own
// texture resolution, so the operator sees how texture space lies on the
// surface. One texture per resolution, shared by the objects of that size.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "kesa/gl/texture.h"

namespace kesa::sg::render {

class grid_texture_cache {
public:
    using resolution = std::pair<std::int32_t, std::int32_t>; // width, height

    static constexpr std::int32_t cell_size = 200;
    static constexpr std::int32_t line_width = 20;
    static constexpr std::int32_t sub_line_width = 5;

    /// The colour of cell (`column`, `row`) of a grid `columns` cells across
    /// (counted by whole cells): palest at the outer columns, strongest in
    /// the middle, in six row patterns. A grid narrower than one cell is
    /// all middle.
    static std::array<double, 4> cell_colour(std::int32_t column, std::int32_t columns, std::int32_t row);
    /// "column-row", both counted from 1.
    static std::string cell_label(std::int32_t column, std::int32_t row);

    /// The grid of `object_id` at `size`, drawn when no object of that size
    /// had one; the object leaves the grid of its former size. A change of
    /// `subdivision` drops every grid first. Needs a current GL context.
    const gl::texture& ensure_grid(std::int32_t object_id, resolution size, bool subdivision);
    /// The grid the object is recorded under, null for none.
    const gl::texture* get_texture(std::int32_t object_id) const;
    /// Forgets every grid and owner; the textures are released.
    void clear();

    /// The numbered cells of a `size` grid into the bound target (pixels,
    /// origin top left).
    void draw_cells(resolution size);
    /// The black grid lines, with quarter lines when `subdivision` is set.
    void draw_lines(bool subdivision, resolution size);

    std::size_t grid_count() const { return grids_.size(); }

private:
    struct grid {
        std::set<std::int32_t> object_ids;
        std::shared_ptr<gl::texture_2d> texture;
    };
    void draw_grid(const gl::texture& target, resolution size, bool subdivision);

    bool subdivision_ = false;
    std::map<resolution, grid> grids_;
    std::map<std::int32_t, resolution> owners_;
};

} // namespace kesa::sg::render
