// The two drawers of the curve: in the caller's coordinates and mapped into
// a window rectangle (the editor's).
#include <GL/glew.h>

#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/splines/curve_interface.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::gl::splines {

namespace {

gl_vertex_c4f_v3f coloured(const vec2& p, const std::array<double, 4>& c)
{
    gl_vertex_c4f_v3f v;
    for (int i = 0; i < 4; ++i)
        v.c[i] = static_cast<float>(c[static_cast<std::size_t>(i)]);
    v.v[0] = static_cast<float>(p[0]);
    v.v[1] = static_cast<float>(p[1]);
    return v;
}

// Multisampling off, line and point smoothing on, the three put back as
// they were when the scope ends.
class smooth_lines {
public:
    smooth_lines()
        : multisample_(state_keeper::save(GL_MULTISAMPLE)), line_(state_keeper::save(GL_LINE_SMOOTH)),
          point_(state_keeper::save(GL_POINT_SMOOTH))
    {
        glDisable(GL_MULTISAMPLE);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    }
    ~smooth_lines()
    {
        point_.restore();
        line_.restore();
        multisample_.restore();
    }
    smooth_lines(const smooth_lines&) = delete;
    smooth_lines& operator=(const smooth_lines&) = delete;

private:
    state_keeper multisample_;
    state_keeper line_;
    state_keeper point_;
};

float ui_scale() { return kglui::kglui_interface::instance().ui_scale(); }

} // namespace

void curve_interface::draw(const std::array<double, 3>& colour, double width_factor, bool draw_points,
                           bool draw_handles, double alpha, double samples_per_unit) const
{
    const std::size_t count = control_points_.size();
    if (count < 2)
        return;
    glClear(GL_DEPTH_BUFFER_BIT);
    value_keeper line_width(GL_LINE_WIDTH);
    value_keeper point_size(GL_POINT_SIZE);
    value_keeper current_colour(GL_CURRENT_COLOR);
    const smooth_lines smooth;
    const float scale = ui_scale();
    const std::array<double, 4> curve{colour[0], colour[1], colour[2], alpha};
    glLineWidth(static_cast<float>(scale * width_factor));
    const auto strips = line_strips(samples_per_unit);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const bool active = control_points_[i].active && control_points_[i + 1].active;
        const std::array<double, 4> c = active ? curve : std::array<double, 4>{0, 1, 1, alpha};
        std::vector<gl_vertex_c4f_v3f> line;
        for (const vec2& v : strips[i])
            line.push_back(coloured(v, c));
        GFX::instance().draw_vertex_array(line, GL_LINE_STRIP);
    }
    const auto in_shown = [&](std::size_t i) {
        return i > 0 && control_points_[i - 1].active && control_points_[i].ease_in_shown;
    };
    const auto out_shown = [&](std::size_t i) {
        return i + 1 < count && control_points_[i + 1].active && control_points_[i].ease_out_shown;
    };
    if (draw_handles) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glLineWidth(scale);
        const std::array<double, 4> h{0.5, 0.3, 0, alpha};
        std::vector<gl_vertex_c4f_v3f> lines;
        for (std::size_t i = 0; i < count; ++i) {
            const control_point& p = control_points_[i];
            if (!p.selected || !p.active)
                continue;
            if (in_shown(i)) {
                lines.push_back(coloured(p.position, h));
                lines.push_back(coloured(p.draw_ease_in, h));
            }
            if (out_shown(i)) {
                lines.push_back(coloured(p.draw_ease_out, h));
                lines.push_back(coloured(p.position, h));
            }
        }
        GFX::instance().draw_vertex_array(lines, GL_LINES);
    }
    if (draw_points) {
        glPointSize(scale * 7.0f);
        std::vector<gl_vertex_c4f_v3f> points;
        const std::array<double, 4> end{1, 0.7, 0, alpha};
        for (std::size_t i = 0; i < count; ++i) {
            const control_point& p = control_points_[i];
            points.push_back(coloured(p.position, p.selected ? std::array<double, 4>{1, 0, 0, alpha}
                                                             : std::array<double, 4>{0.1, 0.2, 0.8, alpha}));
            if (!p.selected)
                continue;
            if (in_shown(i))
                points.push_back(coloured(p.draw_ease_in, end));
            if (out_shown(i))
                points.push_back(coloured(p.draw_ease_out, end));
        }
        GFX::instance().draw_vertex_array(points, GL_POINTS);
    }
}

void curve_interface::draw_in_rect(double x, double y, double width, double height,
                                   const std::array<double, 4>& curve_colour,
                                   const std::array<double, 4>& point_colour, bool show_handles,
                                   const std::array<double, 4>& handle_colour) const
{
    const float s = ui_scale();
    glEnable(GL_POINT_SMOOTH);
    glPointSize(5.0f * s);
    glLineWidth(3.0f * s);
    // Saved only now: the caller finds these values afterwards.
    value_keeper line_width(GL_LINE_WIDTH);
    value_keeper point_size(GL_POINT_SIZE);
    value_keeper current_colour(GL_CURRENT_COLOR);
    const smooth_lines smooth;
    const auto map = [&](const vec2& p) { return vec2{x + width * p[0], y + (1.0 - p[1]) * height}; };
    const std::size_t count = control_points_.size();

    glLineWidth(3.0f);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::vector<gl_vertex_c4f_v3f> strip;
        for (int j = 0; j <= 30; ++j)
            strip.push_back(coloured(map(bezier(i, j / 30.0)), curve_colour));
        GFX::instance().draw_vertex_array(strip, GL_LINE_STRIP);
    }
    if (show_handles) {
        glLineWidth(2.0f);
        std::vector<gl_vertex_c4f_v3f> lines;
        for (std::size_t i = 0; i < count; ++i) {
            const control_point& p = control_points_[i];
            if (i > 0) {
                lines.push_back(coloured(map(p.position), handle_colour));
                lines.push_back(coloured(p.draw_ease_in, handle_colour));
            }
            if (i + 1 < count) {
                lines.push_back(coloured(map(p.position), handle_colour));
                lines.push_back(coloured(p.draw_ease_out, handle_colour));
            }
        }
        GFX::instance().draw_vertex_array(lines, GL_LINES);
    }
    for (std::size_t j = 0; j < count; ++j) {
        const control_point& p = control_points_[j];
        const bool current = static_cast<std::int32_t>(j) == current_point_;
        glPointSize((current ? 9.0f : 7.0f) * s);
        std::vector<gl_vertex_c4f_v3f> batch{
            coloured(map(p.position), current ? std::array<double, 4>{1, 0, 0, 1} : point_colour)};
        if (show_handles) {
            if (j > 0)
                batch.push_back(coloured(p.draw_ease_in, handle_colour));
            if (j + 1 < count)
                batch.push_back(coloured(p.draw_ease_out, handle_colour));
        }
        GFX::instance().draw_vertex_array(batch, GL_POINTS);
    }
}

} // namespace kesa::gl::splines
