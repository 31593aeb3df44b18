// What the 3D viewer draws around its owner's content: the ground grid and
// the axis tripod under the camera, and the magnifier lens over a copy of
// the view that follows the pointer in zoom mode and during drags.
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/viewer_3d_widget.h"

namespace kesa::kglui {

namespace {

gl::gl_vertex_v3f v3(double x, double y, double z)
{
    return {{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}};
}

void draw_lines(const std::vector<gl::gl_vertex_v3f>& ends)
{
    gl::GFX::instance().draw_vertex_array(ends, GL_LINES);
}

// The lens: a share of the view's width, square in pixels, with a pull
// towards its centre that falls off over `spread` (unit coordinates).
constexpr double lens_width = 0.12;
constexpr double spread = 0.04;
constexpr int lens_bands = 60;
constexpr int lens_columns = 30;

} // namespace

void viewer_3d_widget::draw_grid(double alpha) const
{
    auto& gfx = gl::GFX::instance();
    std::vector<gl::gl_vertex_v3f> lines;
    lines.reserve(4 * 41);
    for (int i = -20; i <= 20; ++i) {
        // The centre lines come after in black; under the depth test a grey
        // line at the same depth would keep them from showing.
        if (i == 0)
            continue;
        lines.push_back(v3(i, 0, -20));
        lines.push_back(v3(i, 0, 20));
        lines.push_back(v3(-20, 0, i));
        lines.push_back(v3(20, 0, i));
    }
    gfx.set_line_width(1);
    gfx.set_color(0.1f, 0.1f, 0.1f, static_cast<float>(alpha));
    draw_lines(lines);
    gfx.set_line_width(3);
    gfx.set_color(0, 0, 0, static_cast<float>(alpha));
    draw_lines({v3(0, 0, -20), v3(0, 0, 20), v3(-20, 0, 0), v3(20, 0, 0)});
    gfx.set_line_width(1);
    gfx.set_color(1, 1, 1, 1);
}

void viewer_3d_widget::draw_axes(double alpha) const
{
    auto& gfx = gl::GFX::instance();
    const std::array<double, 3> e = eye();
    const double x = e[0] / 1024;
    const double y = e[1] / 1024;
    const double z = e[2] / 1024;
    const float a = static_cast<float>(alpha);
    gfx.set_line_width(2);
    gfx.set_color(1, 0, 0, a);
    draw_lines({v3(x, y, z), v3(x + 1, y, z)});
    gfx.set_color(0, 1, 0, a);
    draw_lines({v3(x, y, z), v3(x, y + 1, z)});
    gfx.set_color(0, 0, 1, a);
    draw_lines({v3(x, y, z), v3(x, y, z + 1)});
    gfx.set_line_width(1);
    gfx.set_color(1, 1, 1, 1);
}

point viewer_3d_widget::lens_pointer() const
{
    return drop_hover_ ? drop_pointer_ : pointer_;
}

void viewer_3d_widget::draw_magnifier(int width, int height)
{
    const point size = get_size();
    if (width <= 0 || height <= 0 || size.x <= 0 || size.y <= 0)
        return;
    const point p = lens_pointer();
    const double a = static_cast<double>(p.x) / size.x;
    const double b = static_cast<double>(p.y) / size.y;
    if (!(a > 0 && a < 1 && b > 0 && b < 1))
        return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    texture_->read_gl_buffer(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    if (!texture_->is_valid())
        return;

    const double c = 1 - b;
    const double d = lens_width * width / height;
    const double left = a - lens_width / 2;
    const double bottom = c - d / 2;
    const double tex_w = texture_->get_width();
    const double tex_h = texture_->get_height();
    const auto vertex = [&](double x, double y) {
        const double r2 = (x - a) * (x - a) + (y - c) * (y - c);
        const double g = std::exp(-r2 / (2 * spread * spread));
        gl::gl_vertex_t2f_v2f out;
        out.t[0] = static_cast<float>((x + (a - x) * g) * tex_w);
        out.t[1] = static_cast<float>((y + (c - y) * g) * tex_h);
        out.v[0] = static_cast<float>(x);
        out.v[1] = static_cast<float>(y);
        return out;
    };

    auto& gfx = gl::GFX::instance();
    gl::state_keeper depth = gl::state_keeper::save(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    gfx.push_ortho(0, 1, 0, 1, -1, 1);
    gfx.set_color(1, 1, 1, 1);
    texture_->enable();
    texture_->bind();
    std::vector<gl::gl_vertex_t2f_v2f> strip;
    strip.reserve(2 * (lens_columns + 1));
    for (int band = 0; band < lens_bands; ++band) {
        const double y0 = bottom + d * band / lens_bands;
        const double y1 = bottom + d * (band + 1) / lens_bands;
        strip.clear();
        for (int column = 0; column <= lens_columns; ++column) {
            const double x = left + lens_width * column / lens_columns;
            strip.push_back(vertex(x, y1));
            strip.push_back(vertex(x, y0));
        }
        gfx.draw_vertex_array(strip, GL_TRIANGLE_STRIP);
    }
    texture_->unbind();
    glDisable(GL_TEXTURE_RECTANGLE);
    gfx.set_color(1, 0, 0, 1);
    gfx.draw_vertex_array(std::vector<gl::gl_vertex_v2f>{{{static_cast<float>(left), static_cast<float>(bottom)}},
                                                         {{static_cast<float>(left + lens_width),
                                                           static_cast<float>(bottom)}},
                                                         {{static_cast<float>(left + lens_width),
                                                           static_cast<float>(bottom + d)}},
                                                         {{static_cast<float>(left), static_cast<float>(bottom + d)}}},
                          GL_LINE_LOOP);
    gfx.set_color(1, 1, 1, 1);
    gl::pop_matrices();
    depth.restore();
}

} // namespace kesa::kglui
