#include "kesa/sg/render/grid_texture_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/sg/render/grid_pattern_cache.h"

namespace kesa::sg::render {

namespace {

void fill_rect(double x0, double y0, double x1, double y1)
{
    gl::draw_unit_quad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                       static_cast<float>(y1 - y0), GL_TRIANGLE_FAN, false, false);
}

} // namespace

std::array<double, 4> grid_texture_cache::cell_colour(std::int32_t column, std::int32_t columns, std::int32_t row)
{
    const double t = columns > 0 ? 1.0 - std::abs(2.0 * column / columns - 1.0) : 1.0;
    const double m = (t + 1.0) / 2.0;
    switch (((row % 6) + 6) % 6) {
    case 0: return {t, t, 1.0, 1.0};
    case 1: return {t, 1.0, 1.0, 1.0};
    case 2: return {t, 1.0, t, 1.0};
    case 3: return {1.0, 1.0, t, 1.0};
    case 4: return {1.0, m, t, 1.0};
    default: return {m, t, 1.0, 1.0};
    }
}

std::string grid_texture_cache::cell_label(std::int32_t column, std::int32_t row)
{
    return std::to_string(column + 1) + "-" + std::to_string(row + 1);
}

void grid_texture_cache::draw_cells(resolution size)
{
    const auto [w, h] = size;
    const std::int32_t columns = w / cell_size, rows = h / cell_size;
    for (std::int32_t r = 0; r <= rows; ++r)
        for (std::int32_t c = 0; c <= columns; ++c) {
            const auto colour = cell_colour(c, columns, r);
            glColor4d(colour[0], colour[1], colour[2], colour[3]);
            fill_rect(c * cell_size, r * cell_size, (c + 1) * cell_size, (r + 1) * cell_size);
        }
    const font_desc font{"flavin_bold.otf", 60, 1.0f};
    glColor4d(0.0, 0.0, 0.0, 1.0);
    for (std::int32_t r = 0; r <= rows; ++r)
        for (std::int32_t c = 0; c <= columns; ++c)
            font_manager::instance().draw_text(cell_label(c, r), static_cast<float>(cell_size * (c + 0.5)),
                                               static_cast<float>(cell_size * (r + 0.5)), font, 4);
}

void grid_texture_cache::draw_lines(bool subdivision, resolution size)
{
    const auto [w, h] = size;
    glColor4d(0.0, 0.0, 0.0, 1.0);
    auto horizontal = [w = w](double y, double band) { fill_rect(0.0, y - band / 2.0, w, y + band / 2.0); };
    auto vertical = [h = h](double x, double band) { fill_rect(x - band / 2.0, 0.0, x + band / 2.0, h); };
    for (std::int32_t y = 0; y < h; y += cell_size) {
        horizontal(y, line_width);
        if (subdivision)
            for (int q = 1; q <= 3; ++q)
                horizontal(y + q * cell_size / 4.0, sub_line_width);
    }
    horizontal(h, line_width);
    for (std::int32_t x = 0; x < w; x += cell_size) {
        vertical(x, line_width);
        if (subdivision)
            for (int q = 1; q <= 3; ++q)
                vertical(x + q * cell_size / 4.0, sub_line_width);
    }
    // The last line lies inside the texture so that the right edge shows.
    fill_rect(w - line_width, 0.0, w, h);
}

void grid_texture_cache::draw_grid(const gl::texture& target, resolution size, bool subdivision)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // Origin at the top left, as the cells are numbered.
    draw_into_texture(target, size, true, [&] {
        draw_cells(size);
        draw_lines(subdivision, size);
    });
    glPopAttrib();
}

const gl::texture& grid_texture_cache::ensure_grid(std::int32_t object_id, resolution size, bool subdivision)
{
    if (subdivision != subdivision_) {
        clear();
        subdivision_ = subdivision;
    }
    size.first = std::max(size.first, 1);
    size.second = std::max(size.second, 1);
    // An object that changed size leaves its former grid, which stays
    // until the cache is cleared.
    if (auto owner = owners_.find(object_id); owner != owners_.end() && owner->second != size)
        if (auto old = grids_.find(owner->second); old != grids_.end())
            old->second.object_ids.erase(object_id);
    owners_[object_id] = size;
    grid& g = grids_[size];
    g.object_ids.insert(object_id);
    if (!g.texture) {
        g.texture = std::make_shared<gl::texture_2d>(false);
        g.texture->allocate(size.first, size.second, GL_RGB8);
        draw_grid(*g.texture, size, subdivision);
    }
    return *g.texture;
}

const gl::texture* grid_texture_cache::get_texture(std::int32_t object_id) const
{
    const auto owner = owners_.find(object_id);
    if (owner == owners_.end())
        return nullptr;
    const auto g = grids_.find(owner->second);
    return g == grids_.end() ? nullptr : g->second.texture.get();
}

void grid_texture_cache::clear()
{
    grids_.clear();
    owners_.clear();
}

} // namespace kesa::sg::render
