#include "kesa/gl/checkerboard_renderer.h"

#include <GL/glew.h>

#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/picture.h"

namespace kesa::gl {

namespace {

/// Where a picture of `aspect` sits in the unit square: letterboxed or pillarboxed.
struct placement {
    float x = 0, y = 0, width = 1, height = 1;
};

placement letterbox(float aspect)
{
    if (aspect <= 1.0f)
        return {(1.0f - aspect) / 2, 0.0f, aspect, 1.0f};
    return {0.0f, (1.0f - 1.0f / aspect) / 2, 1.0f, 1.0f / aspect};
}

} // namespace

checkerboard_renderer::~checkerboard_renderer() { framebuffer_.delete_fbos(); }

void checkerboard_renderer::draw_background(std::int32_t width, std::int32_t height, bool ortho, float aspect)
{
    if (!checker_.is_valid()) {
        picture_rgb8 cells(2, 2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                const std::uint8_t grey = (r + c) % 2 ? 255 : 208;
                cells.set_red(c, r, grey);
                cells.set_green(c, r, grey);
                cells.set_blue(c, r, grey);
            }
        checker_.put_data(2, 2, cells.data(), GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, false);
    }
    checker_.enable();
    checker_.bind();
    checker_.set_parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    checker_.set_parameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    checker_.set_parameter(GL_TEXTURE_WRAP_S, GL_REPEAT);
    checker_.set_parameter(GL_TEXTURE_WRAP_T, GL_REPEAT);

    const placement p = letterbox(aspect);
    const float covered_width = aspect <= 1.0f ? std::trunc(width * aspect) : static_cast<float>(width);
    const float covered_height = aspect <= 1.0f ? static_cast<float>(height) : std::trunc(height / aspect);
    glMatrixMode(GL_TEXTURE);
    glScalef(covered_width / cell_size_, covered_height / cell_size_, 1.0f);
    glMatrixMode(GL_MODELVIEW);

    graphic_state_guard blend(engine::gs_blend);
    GFX::instance().enable_blend(false);
    checker_.draw(p.x, p.y, p.width, p.height, ortho, false, false);
    checker_.reset_texture_matrix();
}

void checkerboard_renderer::draw_texture(texture& source, const texture& destination, float aspect)
{
    GFX& gfx = GFX::instance();
    graphic_state_guard cull(engine::gs_cull_face);
    graphic_state_guard depth(engine::gs_depth_test);
    graphic_state_guard color(engine::gs_current_color);
    graphic_state_guard clear_color(engine::gs_color_clear_value);
    graphic_state_guard blend(engine::gs_blend);
    graphic_state_guard mag(engine::gs_texture_mag_filter);
    graphic_state_guard min(engine::gs_texture_min_filter);
    gfx.enable_cull_face(false);
    gfx.enable_depth_test(false);
    gfx.set_color(1, 1, 1, 1);
    gfx.set_clear_color(0, 0, 0, 1);
    gfx.clear();
    if (format_has_alpha(source.get_format()))
        draw_background(destination.get_width(), destination.get_height(), true, aspect);

    gfx.enable_blend(true);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    value_keeper blend_src(GL_BLEND_SRC);
    value_keeper blend_dst(GL_BLEND_DST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const placement p = letterbox(aspect);
    source.draw(p.x, p.y, p.width, p.height, true, false, false);
}

void checkerboard_renderer::render_to_texture(texture& source, texture& destination)
{
    framebuffer_.bind();
    framebuffer_.attach(destination);
    framebuffer_.push_viewport(0, 0, destination.get_width(), destination.get_height());
    draw_texture(source, destination, 1.0f);
    framebuffer_.pop_viewport();
    framebuffer_.unbind();
}

} // namespace kesa::gl
