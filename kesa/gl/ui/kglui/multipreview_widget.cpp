#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/font/font_manager.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/ui_program.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

multipreview_widget::multipreview_widget(const std::string& name, int id, int preview_id, bool visible,
                                         bool title_bar_visible, bool fixed)
    : widget(name, id, visible, title_bar_visible, fixed, {0, 0}), preview_id_(preview_id)
{
    set_layout_mode(2);
    update_size();
    resizable_ = true;
    set_item_spacing(2);
}

void multipreview_widget::set_cell_size(point size)
{
    if (size == cell_size_)
        return;
    cell_size_ = size;
    update_size();
}

void multipreview_widget::fit_cells(int n, int width, int height)
{
    set_size(width, height);
    if (n > 0) {
        const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        const int gap = 20 / columns;
        int side = get_width() / columns - gap;
        if (side * columns > get_height())
            side = get_height() / columns - gap;
        // A small panel with many cells still gets cells that can be drawn.
        side = std::max(side, 1);
        set_cell_size({side, side});
    }
    set_preview_count(n);
}

void multipreview_widget::set_preview_count(int n)
{
    const std::vector<item*> cells = get_children();
    if (n < 0 || n == static_cast<int>(cells.size()))
        return;
    for (int i = static_cast<int>(cells.size()) - 1; i >= n; --i)
        remove_child(cells[static_cast<std::size_t>(i)], true);
    for (int i = static_cast<int>(cells.size()); i < n; ++i) {
        auto* cell = new widget_gl("", preview_id_, true, false, true, {0, 0});
        cell->set_size(cell_size_);
        add_item(cell);
    }
}

std::string multipreview_widget::format_text(point size, int rate)
{
    std::string text = std::to_string(size.x) + "x" + std::to_string(size.y);
    if (rate > 0)
        text += "@" + std::to_string(rate);
    return text;
}

void multipreview_widget::draw_preview(gl::texture* picture, point size, int rate, const std::string& name, int number,
                                       int index, bool selected)
{
    const std::vector<item*> cells = get_children();
    if (cells.empty() || index < 0 || index >= static_cast<int>(cells.size()) || !cells[static_cast<std::size_t>(index)])
        return;
    auto* cell = dynamic_cast<widget_gl*>(cells[static_cast<std::size_t>(index)]);
    if (!cell)
        return;
    cell->set_string_id(std::to_string(number), false, true);
    cell->set_size(cell_size_);

    // Cells scrolled out of view keep their last picture.
    const int shift = -vertical_scroll_offset();
    const int y = cell->get_position().y;
    if (y > get_height() + shift || y + cell->get_height() < shift)
        return;

    auto& ui = kglui_interface::instance();
    const bool valid = picture && picture->is_valid();
    if (!cell->begin_render())
        return;
    const point content = cell->get_content_size();
    gl::GFX::instance().push_ortho(0.0f, static_cast<float>(content.x), 0.0f, static_cast<float>(content.y), -1.0f, 1.0f);
    glColor4f(1, 1, 1, 1);
    const int previous_mode = ui.shader_mode();
    if (valid) {
        ui.set_texture(*picture);
        ui.set_theme_color(0, 1.0f, 1.0f, true);
        const double tw = picture->get_width();
        const double th = picture->get_height();
        // A picture larger than its cell is averaged over the texels each
        // pixel covers instead of skipping most of them.
        gl::fragment_program* program = ui.current_program();
        if (downscale_ != 0 && content.x > 0 && content.y > 0 && (tw > content.x || th > content.y) && program)
            program->set_parameter3(ui_tex_kernel, tw > content.x ? static_cast<float>(tw / content.x) : 1.0f,
                                    th > content.y ? static_cast<float>(th / content.y) : 1.0f,
                                    static_cast<float>(downscale_));
        // The whole picture with its aspect ratio kept, centred on the shorter axis.
        if (th < tw) {
            const double q = th / tw;
            picture->draw(0.0f, static_cast<float>(0.5 - q / 2), 1.0f, static_cast<float>(q), true, false, false);
        } else {
            const double q = th > 0 ? tw / th : 1.0;
            picture->draw(static_cast<float>(0.5 - q / 2), 0.0f, static_cast<float>(q), 1.0f, true, false, false);
        }
        if (program)
            program->set_parameter3(ui_tex_kernel, 0.0f, 0.0f, 0.0f);
        ui.set_shader_mode(previous_mode);
    } else {
        ui.set_draw_color({1, 1, 1, 1}, 4, 1.0f, 1.0f, true);
        gl::GFX::instance().fill_rect(0, 0, 1, 1);
    }

    // Texts that invert what lies under them, in the cell's pixels, y down.
    if (show_names_ || show_formats_) {
        gl::GFX::instance().push_ortho(0.0f, static_cast<float>(cell_size_.x), static_cast<float>(cell_size_.y), 0.0f, -1.0f, 1.0f);
        gl::state_keeper blend = gl::state_keeper::save(GL_BLEND);
        GLint factors[4] = {};
        glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &factors[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &factors[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &factors[3]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        auto& fonts = font_manager::instance();
        const font_description font{fonts.get_default_font_name(), fonts.get_default_font_size()};
        const int line = fonts.get_line_height(font);
        if (show_names_) {
            text_cache_record cache;
            ui.draw_text(cache, 5.0f, static_cast<float>(5 + line), name, 1.0f, font);
        }
        if (show_formats_) {
            const std::string format = format_text(size, rate);
            text_cache_record cache;
            const int width = fonts.text_width(format, font);
            ui.draw_text(cache, static_cast<float>(cell_size_.x - 5 - width), static_cast<float>(cell_size_.y - 5),
                         format, 1.0f, font);
        }
        glDisable(GL_BLEND);
        glBlendFuncSeparate(static_cast<GLenum>(factors[0]), static_cast<GLenum>(factors[1]),
                            static_cast<GLenum>(factors[2]), static_cast<GLenum>(factors[3]));
        blend.restore();
        gl::pop_matrices();
        ui.set_shader_mode(previous_mode);
    }

    // The frame: red and 2 pixels wide for the selected picture. Its lines
    // run half their width inside the edges, so that all of it shows.
    {
        gl::value_keeper line_width(GL_LINE_WIDTH);
        const float width = selected ? 2.0f : 1.0f;
        glLineWidth(width);
        ui.set_draw_color(selected ? rgba{1, 0, 0, 1} : rgba{1, 1, 1, 1}, 4, 1.0f, 1.0f, true);
        const float i = width / 2.0f;
        const float w = static_cast<float>(content.x) - i;
        const float h = static_cast<float>(content.y) - i;
        const std::vector<gl::gl_vertex_v2f> edges{{{i, i}}, {{i, h}}, {{i, h}}, {{w, h}},
                                                  {{w, h}}, {{w, i}}, {{w, i}}, {{i, i}}};
        gl::GFX::instance().draw_vertex_array(edges, GL_LINES);
        ui.set_shader_mode(previous_mode);
    }
    glColor4f(1, 1, 1, 1);
    gl::pop_matrices();
    cell->end_render();
}

} // namespace kesa::kglui
