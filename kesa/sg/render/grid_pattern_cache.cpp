#include "kesa/sg/render/grid_pattern_cache.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/log_stream.h"
#include "kesa/picture.h"
#include "kesa/picture/png_file.h"
#include "kesa/system/directory_manager.h"

namespace kesa::sg {

namespace {

constexpr std::uint32_t pictures_folder_id = 2;

std::string picture_path(const char* name)
{
    return directory_manager::instance().get_directory(pictures_folder_id) + name;
}

void fill_rect(double x0, double y0, double x1, double y1)
{
    glBegin(GL_QUADS);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
}

/// Spreadsheet-style column letters: A..Z, then AA, AB, ...
std::string column_letters(int column)
{
    std::string letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

} // namespace

std::string grid_cell_label(int column, int row_from_top)
{
    return column_letters(column) + std::to_string(row_from_top + 1);
}

grid_pattern_cache::grid_pattern_cache() = default;
grid_pattern_cache::~grid_pattern_cache() = default;

bool grid_pattern_cache::load_logo()
{
    if (logo_.is_valid())
        return true;
    if (logo_tried_)
        return false;
    logo_tried_ = true;
    picture_rgba8 logo;
    const std::string path = picture_path("logo.png");
    if (!load_png(path, logo, true) || logo.width() <= 0 || logo.height() <= 0) {
        log_error("sg_renderer") << "grid pattern : the logo " << path << " cannot be read";
        return false;
    }
    logo_.put_data(logo.width(), logo.height(), logo.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    return logo_.is_valid();
}

void grid_pattern_cache::clear()
{
    size_of_view_.clear();
    textures_by_size_.clear();
}

void grid_pattern_cache::prepare(bool sub_lines, std::int32_t view_id, size output_size)
{
    if (sub_lines != sub_lines_) {
        clear();
        sub_lines_ = sub_lines;
    }
    if (auto it = size_of_view_.find(view_id); it != size_of_view_.end()) {
        if (it->second == output_size)
            return;
        auto old = textures_by_size_.find(it->second);
        if (old != textures_by_size_.end()) {
            old->second.view_ids.erase(view_id);
            if (old->second.view_ids.empty())
                textures_by_size_.erase(old);
        }
    }
    entry& e = textures_by_size_[output_size];
    e.view_ids.insert(view_id);
    size_of_view_[view_id] = output_size;
    if (e.texture && e.texture->is_valid())
        return;
    if (output_size.first <= 0 || output_size.second <= 0) {
        log_error("sg_renderer") << "grid pattern : no pattern for an output of " << output_size.first << " x "
                                 << output_size.second;
        return;
    }
    e.texture = std::make_shared<gl::texture_2d>(false);
    e.texture->allocate(output_size.first, output_size.second, GL_RGB8);
    e.texture->set_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    draw_pattern_into(*e.texture, output_size);
}

void draw_into_texture(const gl::texture& target, std::pair<std::int32_t, std::int32_t> size, bool top_down,
                       const std::function<void()>& draw)
{
    const auto [w, h] = size;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    gl::GFX::instance().push_ortho(0.0f, fw, top_down ? fh : 0.0f, top_down ? 0.0f : fh, -1.0f, 1.0f);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target.get_target(), target.gl_id(), 0);
    glViewport(0, 0, w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl::pop_matrices();
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void grid_pattern_cache::draw_pattern_into(const gl::texture& target, size output_size)
{
    draw_into_texture(target, output_size, false, [&] {
        draw_pattern(output_size);
        draw_logos(output_size);
    });
    ++draw_count_;
}

void grid_pattern_cache::draw_pattern(size output_size)
{
    const auto [w, h] = output_size;
    const int cell = std::max(1, cell_size_);
    // Cells in two greys so that a misplaced or stretched output shows.
    for (int y = 0, row = 0; y < h; y += cell, ++row)
        for (int x = 0, col = 0; x < w; x += cell, ++col) {
            const double g = ((row + col) & 1) ? 0.25 : 0.15;
            glColor4d(g, g, g, 1.0);
            fill_rect(x, y, x + cell, y + cell);
        }
    const double half = line_width_ / 2.0;
    if (sub_lines_) {
        glColor4d(0.6, 0.6, 0.6, 1.0);
        for (double f : {0.25, 0.5, 0.75}) {
            // One whole pixel column (row) each, never split over two.
            const int offset = static_cast<int>(f * cell);
            for (int x = 0; x < w; x += cell)
                fill_rect(x + offset, 0, x + offset + 1, h);
            for (int y = 0; y < h; y += cell)
                fill_rect(0, y + offset, w, y + offset + 1);
        }
    }
    glColor4d(1.0, 1.0, 1.0, 1.0);
    for (int x = 0; x <= w; x += cell)
        fill_rect(x - half, 0, x + half, h);
    for (int y = 0; y <= h; y += cell)
        fill_rect(0, y - half, w, y + half);
    draw_cell_labels(output_size);
}

void grid_pattern_cache::draw_cell_labels(size output_size)
{
    const auto [w, h] = output_size;
    const int cell = std::max(1, cell_size_);
    // Cells are laid from the bottom; the labels count rows from the top of
    // the picture, as a projected chart is read.
    const int rows = (h + cell - 1) / cell;
    const font_desc font{"tahoma", std::clamp(cell / 8, 8, 32)};
    const float inset = static_cast<float>(line_width_) + 4.0f;
    gl::GFX::instance().push_ortho(0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, -1.0f, 1.0f);
    glColor4d(0.8, 0.8, 0.8, 1.0);
    for (int y = 0, row = 0; y < h; y += cell, ++row)
        for (int x = 0, col = 0; x < w; x += cell, ++col) {
            // The cell's top-left corner in the label's top-down coordinates.
            const float top = static_cast<float>(h - std::min(h, y + cell));
            font_manager::instance().draw_text(grid_cell_label(col, rows - 1 - row), static_cast<float>(x) + inset,
                                               top + inset, font, 0);
        }
    gl::pop_matrices();
    glColor4d(1.0, 1.0, 1.0, 1.0);
}

void grid_pattern_cache::draw_logos(size output_size)
{
    if (!load_logo())
        return;
    const double w = output_size.first, h = output_size.second;
    const double copy_w = 0.2 * w;
    const double copy_h = copy_w / logo_.get_width() * logo_.get_height();
    glColor4d(1.0, 1.0, 1.0, 0.4);
    for (const auto& [fx, fy] : {std::pair{0.2, 0.2}, std::pair{0.2, 0.8}, std::pair{0.8, 0.2}, std::pair{0.8, 0.8}})
        logo_.draw(static_cast<float>(fx * w - copy_w / 2.0), static_cast<float>(fy * h - copy_h / 2.0),
                   static_cast<float>(copy_w), static_cast<float>(copy_h), false, false, false);
    glColor4d(1.0, 1.0, 1.0, 1.0);
}

const gl::texture& grid_pattern_cache::get_texture(bool use_cache, std::int32_t view_id)
{
    if (use_cache) {
        auto v = size_of_view_.find(view_id);
        if (v == size_of_view_.end())
            return empty_;
        auto e = textures_by_size_.find(v->second);
        if (e == textures_by_size_.end() || !e->second.texture)
            return empty_;
        return *e->second.texture;
    }
    if (!grid_picture_.is_valid() && !grid_picture_tried_) {
        grid_picture_tried_ = true;
        picture_rgb8 grid;
        const std::string path = picture_path("grid_color.png");
        if (load_png_rgb(path, grid, true) && grid.width() > 0 && grid.height() > 0)
            grid_picture_.put_data(grid.width(), grid.height(), grid.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE,
                                   false);
        else
            log_error("sg_renderer") << "grid pattern : the picture " << path << " cannot be read";
    }
    return grid_picture_;
}

} // namespace kesa::sg
