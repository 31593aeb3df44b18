// The warp grid of a projector's state key: a grid of control points over
// the output that the warping step bends the picture through. The grid
// here holds the points; building the surface from them is the warping's.
#pragma once

#include <cstddef>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa::gl::splines {

class warp {
public:
    using point = math::vector<2, double>;

    /// A 2 x 2 grid in rest position.
    warp() { resize(2, 2, true); }
    /// A copy is rebuilt before it is drawn: it never shares the source's
    /// surface.
    warp(const warp& other) : columns_(other.columns_), rows_(other.rows_), points_(other.points_) {}
    warp& operator=(const warp& other)
    {
        columns_ = other.columns_;
        rows_ = other.rows_;
        points_ = other.points_;
        needs_rebuild_ = true;
        return *this;
    }

    /// At least 2 x 2. With `reset` (or a changed size) the points go to rest
    /// position: evenly spaced over [0, 1] x [0, 1], row by row from the
    /// bottom.
    void resize(std::size_t columns, std::size_t rows, bool reset)
    {
        columns = columns < 2 ? 2 : columns;
        rows = rows < 2 ? 2 : rows;
        const bool changed = columns != columns_ || rows != rows_;
        columns_ = columns;
        rows_ = rows;
        if (reset || changed) {
            points_.clear();
            for (std::size_t r = 0; r < rows_; ++r)
                for (std::size_t c = 0; c < columns_; ++c)
                    points_.push_back(point{static_cast<double>(c) / static_cast<double>(columns_ - 1),
                                            static_cast<double>(r) / static_cast<double>(rows_ - 1)});
        }
        needs_rebuild_ = true;
    }

    std::size_t columns() const { return columns_; }
    std::size_t rows() const { return rows_; }
    std::vector<point>& points() { return points_; }
    const std::vector<point>& points() const { return points_; }
    bool needs_rebuild() const { return needs_rebuild_; }
    void set_rebuilt() { needs_rebuild_ = false; }

private:
    std::size_t columns_ = 0;
    std::size_t rows_ = 0;
    std::vector<point> points_;
    bool needs_rebuild_ = true;
};

} // namespace kesa::gl::splines
