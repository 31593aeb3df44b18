// The grid test pattern that outputs can show instead of their content:
// drawn once per output size into a texture that every output of that size
// shares, with the logo four times over it. Without the cache outputs get
// the fixed picture "grid_color.png".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "kesa/gl/texture.h"

namespace kesa::sg {

/// A cell's label in the pattern: column letters (A..Z, AA, ...) and the
/// row counted from 1 at the top, as in "C4".
std::string grid_cell_label(int column, int row_from_top);

/// Runs `draw` into `target` (`size` pixels) through a temporary
/// framebuffer, with the viewport and an orthographic projection of its
/// pixels (y from the top with `top_down`) and blending by source alpha;
/// the bound framebuffer, viewport, scissor test and matrices are restored.
void draw_into_texture(const gl::texture& target, std::pair<std::int32_t, std::int32_t> size, bool top_down,
                       const std::function<void()>& draw);

class grid_pattern_cache {
public:
    using size = std::pair<std::int32_t, std::int32_t>; // width, height

    grid_pattern_cache();
    ~grid_pattern_cache();
    grid_pattern_cache(const grid_pattern_cache&) = delete;
    grid_pattern_cache& operator=(const grid_pattern_cache&) = delete;

    /// Makes sure a pattern texture for this view's size exists; a view that
    /// keeps its size costs nothing. A change of `sub_lines` drops every
    /// cached texture first.
    void prepare(bool sub_lines, std::int32_t view_id, size output_size);
    /// With `use_cache` the texture of the view's registered size (invalid
    /// when none was prepared), else the "grid_color.png" picture (invalid
    /// when it cannot be read; callers test before use).
    const gl::texture& get_texture(bool use_cache, std::int32_t view_id);
    /// Drops every cached texture and every registered size.
    void clear();
    /// The logo four times, 0.2 of the width wide, at 40 % white, centred
    /// at 0.2 and 0.8 of each axis; nothing without a logo.
    void draw_logos(size output_size);

    std::int32_t cell_size_ = 100;
    std::int32_t line_width_ = 2;
    /// Number of textures drawn so far (a view that keeps its size draws
    /// nothing).
    std::int32_t draw_count() const { return draw_count_; }
    std::size_t cached_sizes() const { return textures_by_size_.size(); }

private:
    struct entry {
        std::set<std::int32_t> view_ids;
        std::shared_ptr<gl::texture_2d> texture;
    };
    bool load_logo();
    void draw_pattern(size output_size);
    void draw_cell_labels(size output_size);
    void draw_pattern_into(const gl::texture& target, size output_size);

    gl::texture_2d logo_{false};
    gl::texture_2d grid_picture_{false};
    gl::texture_2d empty_{false};
    bool logo_tried_ = false;
    bool grid_picture_tried_ = false;
    bool sub_lines_ = false;
    std::map<std::int32_t, size> size_of_view_;
    std::map<size, entry> textures_by_size_;
    std::int32_t draw_count_ = 0;
};

} // namespace kesa::sg
