#include "kesa/audio/band_graph.h"

#include <GL/glew.h>

#include <string>

#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/state_keeper.h"

namespace kesa::audio {

namespace {

using gl::gl_vertex_c4f_v2f;

void line(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a)
{
    glLineWidth(width);
    glColor4f(r, g, b, a);
    gl::draw_line_2d(x0, y0, x1, y1);
}

void grid(float width, float height)
{
    line(0, 0.5f * height, width, 0.5f * height, 2, 0.4f, 0.4f, 0.4f, 0.4f);
    for (float at : {0.25f, 0.75f})
        line(0, at * height, width, at * height, 1, 0.2f, 0.2f, 0.2f, 0.4f);
    for (float at : {0.125f, 0.375f, 0.625f, 0.875f})
        line(0, at * height, width, at * height, 1, 0.2f, 0.2f, 0.2f, 0.2f);
}

void bar(gl::gl_vertex_array<gl_vertex_c4f_v2f>& array, float x0, float x1, float height, float bar_height,
         bool highlighted)
{
    const float lower[4] = {highlighted ? 0.6f : 0.6975f, highlighted ? 0.6f : 0.075f, highlighted ? 0.6f : 0.105f,
                            highlighted ? 0.6f : 0.75f};
    const float top[4] = {highlighted ? 1.0f : 0.6f, highlighted ? 1.0f : 0.6f, highlighted ? 1.0f : 0.6f,
                          highlighted ? 1.0f : 0.6f};
    const float ys[3] = {height, height - bar_height / 2, height - bar_height};
    gl_vertex_c4f_v2f* v = array.map_buffer();
    if (v) {
        for (int k = 0; k < 6; ++k) {
            const float* colour = k < 4 ? lower : top;
            v[k] = gl_vertex_c4f_v2f{{colour[0], colour[1], colour[2], colour[3]}, {k % 2 ? x1 : x0, ys[k / 2]}};
        }
    }
    array.unmap_buffer();
    array.draw_arrays(GL_TRIANGLE_STRIP, 0, 6);
}

void label(const band_graph_band& band, float centre_x, float slot, float height)
{
    const font_desc font{"dejavu sans", 12};
    auto& fonts = font_manager::instance();
    const std::string text = std::to_string(static_cast<int>((band.low_frequency + band.high_frequency) * 0.5)) + "Hz";
    if (static_cast<float>(fonts.text_width(text, font)) >= 0.9f * slot)
        return;
    glColor4f(1, 1, 1, 1);
    constexpr std::int32_t centred_middle = 4;
    fonts.draw_text(text, centre_x, height - static_cast<float>(fonts.get_line_height(font)) / 2, font,
                    centred_middle);
}

} // namespace

void draw_band_graph(const band_graph& graph, float width, float height)
{
    auto& gfx = gl::GFX::instance();
    gfx.push_ortho(0, width, height, 0, -1, 1);
    gl::state_keeper depth = gl::state_keeper::save(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    gl::state_keeper blend = gl::state_keeper::save(GL_BLEND);
    glEnable(GL_BLEND);
    gl::value_keeper source(GL_BLEND_SRC);
    gl::value_keeper destination(GL_BLEND_DST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    grid(width, height);

    // One array per drawing thread, refilled for every bar.
    thread_local gl::gl_vertex_array<gl_vertex_c4f_v2f> bars;
    if (bars.count() == 0)
        bars.init(6, GL_STREAM_DRAW);
    const auto n = static_cast<std::int32_t>(graph.bands.size());
    const float slot = n > 0 ? width / static_cast<float>(n) : 0.0f;
    const auto scale = [&](double level) {
        return graph.full_scale != 0.0 ? static_cast<float>(level / graph.full_scale * graph.gain) : 0.0f;
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const band_graph_band& band = graph.bands[static_cast<std::size_t>(i)];
        const bool highlighted = i == graph.highlighted_band;
        const float x0 = (static_cast<float>(i) + 0.05f) * slot;
        const float x1 = x0 + 0.9f * slot;
        bar(bars, x0, x1, height, height * scale(band.level), highlighted);
        const float held_y = height - scale(band.held_level) * height;
        const float grey = highlighted ? 1.0f : 0.6f;
        line(x0, held_y, x1, held_y, 1, grey, grey, grey, grey);
        label(band, (static_cast<float>(i) + 0.5f) * slot, slot, height);
    }

    const auto range_min_y = static_cast<float>((1.0 - graph.range_min) * height);
    const auto range_max_y = static_cast<float>((1.0 - graph.range_max) * height);
    line(0, range_min_y, width, range_min_y, 2, 1, 1, 0, 0.6f);
    line(0, range_max_y, width, range_max_y, 2, 1, 0.5f, 0, 0.6f);

    source.release();
    destination.release();
    blend.restore();
    depth.restore();
    gl::pop_matrices();
}

} // namespace kesa::audio
