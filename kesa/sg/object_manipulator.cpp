#include "kesa/sg/object_manipulator.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kesa/config_singleton.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/kesa_utils.h"
#include "kesa/math/gl_matrices.h"
#include "kesa/math/svd3x3.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_kinds.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

namespace {

// Handles farther than this from the mouse are not picked.
constexpr double pick_radius = 20.0;
// Points projected farther than this are never nearest.
constexpr double far_pixels = 10000.0;

using rgba = std::array<float, 4>;

rgba axis_colour(int axis, int selected, float alpha)
{
    if (axis == selected)
        return {1.0f, 1.0f, 0.0f, alpha};
    return {axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f, axis == 3 ? 1.0f : 0.0f, alpha};
}

gl::gl_vertex_c4f_v3f coloured(const rgba& c, double x, double y, double z)
{
    gl::gl_vertex_c4f_v3f v;
    for (std::size_t k = 0; k < 4; ++k)
        v.c[k] = c[k];
    v.v[0] = static_cast<float>(x);
    v.v[1] = static_cast<float>(y);
    v.v[2] = static_cast<float>(z);
    return v;
}

// The point of an axis's ring at `degrees` (x: y-z plane, y: x-z plane,
// z: x-y plane).
vec3 ring_point(int axis, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = radius * std::cos(a);
    const double s = radius * std::sin(a);
    if (axis == 1)
        return vec3{0.0, c, s};
    if (axis == 2)
        return vec3{c, 0.0, s};
    return vec3{c, s, 0.0};
}

math::matrix4 capture(std::array<double, 16> gl_order) { return math::from_gl_order(gl_order.data()); }

bool ctrl_down() { return (SDL_GetModState() & KMOD_CTRL) != 0; }
bool shift_down() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }

// Window distance as the pickings take it: viewport-relative, y from the top.
double window_distance(int mouse_x, int mouse_y, const vec3& p, const math::matrix4& modelview,
                       const math::matrix4& projection, const viewport4& viewport)
{
    vec3 w{0.0, 0.0, 0.0};
    project_point(p, modelview, projection, viewport, w);
    const double x = w[0] - viewport[0];
    const double y = viewport[3] - (w[1] - viewport[1]);
    return std::hypot(x - mouse_x, y - mouse_y);
}

void fill_cube_at(const vec3& centre, double edge)
{
    gl::GFX::instance().fill_cube(static_cast<float>(edge),
                                  gl::vec3f{static_cast<float>(centre[0]), static_cast<float>(centre[1]),
                                            static_cast<float>(centre[2])});
}

// The process-wide blink counter of the current calibration point.
int blink_counter = 0;

} // namespace

bool project_point(const vec3& p, const math::matrix4& modelview, const math::matrix4& projection,
                   const viewport4& viewport, vec3& out)
{
    double eye[4];
    for (std::size_t r = 0; r < 4; ++r)
        eye[r] = modelview(r, 0) * p[0] + modelview(r, 1) * p[1] + modelview(r, 2) * p[2] + modelview(r, 3);
    double clip[4];
    for (std::size_t r = 0; r < 4; ++r)
        clip[r] = projection(r, 0) * eye[0] + projection(r, 1) * eye[1] + projection(r, 2) * eye[2] +
                  projection(r, 3) * eye[3];
    if (clip[3] == 0.0)
        return false;
    for (std::size_t k = 0; k < 3; ++k)
        clip[k] /= clip[3];
    out[0] = viewport[0] + viewport[2] * (clip[0] * 0.5 + 0.5);
    out[1] = viewport[1] + viewport[3] * (clip[1] * 0.5 + 0.5);
    out[2] = clip[2] * 0.5 + 0.5;
    return true;
}

bool unproject_point(const vec3& window, const math::matrix4& modelview, const math::matrix4& projection,
                     const viewport4& viewport, vec3& out)
{
    if (viewport[2] == 0 || viewport[3] == 0)
        return false;
    const math::matrix4 inv = math::multiply(projection, modelview).inverse();
    const double in[4] = {(window[0] - viewport[0]) / viewport[2] * 2.0 - 1.0,
                          (window[1] - viewport[1]) / viewport[3] * 2.0 - 1.0, window[2] * 2.0 - 1.0, 1.0};
    double o[4];
    for (std::size_t r = 0; r < 4; ++r)
        o[r] = inv(r, 0) * in[0] + inv(r, 1) * in[1] + inv(r, 2) * in[2] + inv(r, 3) * in[3];
    if (o[3] == 0.0)
        return false;
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = o[k] / o[3];
    return true;
}

std::int32_t nearest_projected_point(int mouse_x, int mouse_y, int radius, const std::vector<vec3>& points,
                                     const math::matrix4& modelview, const math::matrix4& projection,
                                     const viewport4& viewport)
{
    std::int32_t best = -1;
    double best_d = far_pixels;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = window_distance(mouse_x, mouse_y, points[i], modelview, projection, viewport);
        if (d < best_d && d < radius) {
            best_d = d;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

affine3x4 object_manipulator::compute_frame(primitive* p, int mode, bool world_aligned) const
{
    if (!p)
        return affine3x4{};
    affine3x4 m = p->get_world_matrix(false);
    vec3 pivot = p->tco_;
    if (p->is_type_of(virtual_camera_type)) {
        auto* camera = static_cast<virtual_camera*>(p);
        view_control* view = camera->get_current_view_control();
        if (view && view->calib_interface_.priors_use_transformation_) {
            const calibration_3d_interface& c = view->calib_interface_;
            m = affine3x4{};
            if (mode != 2)
                for (std::size_t r = 0; r < 3; ++r) {
                    for (std::size_t k = 0; k < 3; ++k)
                        m(r, k) = c.priors_orientation_(r, k);
                    m(r, 3) = c.priors_position_[r];
                }
        } else if (view && mode == 0 && camera->target_mode_) {
            pivot = math::transform_point(p->get_local_matrix(false).inverse(), view->get_look_at());
        }
    } else if (mode == 5) {
        if (p->vertex_info_list_.empty())
            p->rebuild_vertex_info();
        const std::int32_t i = p->sel_vertex_index_;
        if (i >= 0 && i < static_cast<std::int32_t>(p->vertex_info_list_.size()))
            pivot = p->vertex_info_list_[static_cast<std::size_t>(i)].pos;
    }
    affine3x4 at_pivot;
    for (std::size_t r = 0; r < 3; ++r)
        at_pivot(r, 3) = pivot[r];
    affine3x4 f = affine3x4::multiply(m, at_pivot);
    // The gizmo never shows the primitive's scale: world axes, or the
    // nearest rotation to the primitive's axes.
    const matrix3 axes = world_aligned && mode != 2 ? matrix3{} : math::svd3x3::nearest_rotation(math::linear_part(f));
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 3; ++k)
            f(r, k) = axes(r, k);
    return f;
}

void object_manipulator::draw(primitive* p, int mode, bool world_aligned, int display, bool force_points)
{
    if (!p || mode == 4)
        return;
    auto& gfx = gl::GFX::instance();
    const float point_size = gfx.get_point_size();
    GLfloat line_width = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &line_width);
    const auto* tracker = p->is_type_of(dravel_primitive_type) ? static_cast<const dravel_primitive*>(p) : nullptr;
    if (display == 3 && (force_points || p->get_opacity() > 0.0) && !(tracker && tracker->hide_rigid_points_)) {
        gfx.push_modelview(false);
        p->gl_matrix(true);
        frame_modelview_ = capture(gfx.get_modelview_matrix());
        frame_projection_ = capture(gfx.get_projection_matrix());
        viewport_ = gfx.get_viewport();
        gfx.set_point_size(4.0f);
        gfx.set_color(0.5f, 0.5f, 0.0f, 1.0f);
        p->draw_mesh();
        gfx.set_point_size(5.0f);
        if (config_singleton::get_toggle(25))
            gfx.set_color(1.0f, 0.0f, 1.0f, 1.0f);
        else
            gfx.set_color(1.0f, 0.0f, 0.0f, 1.0f);
        p->draw_vertices();
        gfx.set_point_size(5.0f);
        gfx.set_color(0.0f, 1.0f, 0.0f, 1.0f);
        gfx.pop_modelview();
        p->draw_ps_item_labels();
    }
    if (mode == 5) {
        gfx.push_modelview(false);
        p->gl_matrix(true);
        frame_modelview_ = capture(gfx.get_modelview_matrix());
        frame_projection_ = capture(gfx.get_projection_matrix());
        gfx.enable_depth_test(false);
        gfx.set_color(0.5f, 0.5f, 0.0f, 1.0f);
        p->draw_vertex_weights();
        gfx.pop_modelview();
    }
    gfx.push_modelview(false);
    gfx.enable_depth_test(false);
    gfx.enable_blend(false);
    compute_frame(p, mode, world_aligned).gl_mult_matrix();
    gizmo_modelview_ = capture(gfx.get_modelview_matrix());
    gizmo_projection_ = capture(gfx.get_projection_matrix());
    viewport_ = gfx.get_viewport();
    const vec3 tip = screen_to_local(vec3{60.0, 0.0, 0.0});
    axis_length_ = std::sqrt(tip[0] * tip[0] + tip[1] * tip[1] + tip[2] * tip[2]);
    const bool free_move = (latched_ctrl_ || ctrl_down()) && !latched_shift_ && !shift_down();
    if (mode == 3) {
        // Points only.
    } else if (free_move) {
        draw_axes_and_centre();
    } else if (mode == 2) {
        draw_scale_gizmo(p);
    } else if (mode == 0 || mode == 5) {
        draw_translate_gizmo(p, mode, false);
    } else if (mode == 1) {
        draw_rotate_gizmo(p, false);
    }
    gfx.pop_modelview();
    gfx.set_point_size(point_size);
    gfx.set_line_width(line_width);
}

void object_manipulator::draw_axes()
{
    const double l = axis_length_;
    std::vector<gl::gl_vertex_c4f_v3f> v;
    for (int axis = 1; axis <= 3; ++axis) {
        const rgba c = axis_colour(axis, selected_axis_, 1.0f);
        v.push_back(coloured(c, 0.0, 0.0, 0.0));
        v.push_back(coloured(c, axis == 1 ? l : 0.0, axis == 2 ? l : 0.0, axis == 3 ? l : 0.0));
    }
    gl::GFX::instance().draw_vertex_array(v, GL_LINES);
}

void object_manipulator::draw_axes_and_centre()
{
    auto& gfx = gl::GFX::instance();
    gfx.set_line_width(3.0f);
    draw_axes();
    gfx.enable_blend(true);
    gfx.set_color(1.0f, 1.0f, 0.0f, 0.5f);
    fill_cube_at(vec3{0.0, 0.0, 0.0}, 0.1 * axis_length_);
    gfx.enable_blend(false);
}

void object_manipulator::draw_translate_gizmo(primitive*, int, bool)
{
    auto& gfx = gl::GFX::instance();
    const double l = axis_length_;
    draw_axes_and_centre();
    std::vector<gl::gl_vertex_c4f_v3f> tris;
    const double h = 0.05 * l;
    for (int axis = 1; axis <= 3; ++axis) {
        const rgba c = axis_colour(axis, selected_axis_, 1.0f);
        const std::size_t a = static_cast<std::size_t>(axis - 1);
        const std::size_t u = (a + 1) % 3;
        const std::size_t w = (a + 2) % 3;
        auto point = [&](double along, double du, double dw) {
            vec3 p{0.0, 0.0, 0.0};
            p[a] = along;
            p[u] = du;
            p[w] = dw;
            return coloured(c, p[0], p[1], p[2]);
        };
        const auto apex = point(l, 0.0, 0.0);
        const gl::gl_vertex_c4f_v3f base[4] = {point(l - 0.1 * l, -h, -h), point(l - 0.1 * l, h, -h),
                                               point(l - 0.1 * l, h, h), point(l - 0.1 * l, -h, h)};
        for (int k = 0; k < 4; ++k) {
            tris.push_back(apex);
            tris.push_back(base[k]);
            tris.push_back(base[(k + 1) % 4]);
        }
    }
    gfx.draw_vertex_array(tris, GL_TRIANGLES);
}

void object_manipulator::draw_scale_gizmo(primitive*)
{
    auto& gfx = gl::GFX::instance();
    const double l = axis_length_;
    draw_axes_and_centre();
    for (int axis = 1; axis <= 3; ++axis) {
        const rgba c = axis_colour(axis, selected_axis_, 1.0f);
        gfx.set_color(c[0], c[1], c[2], c[3]);
        fill_cube_at(vec3{axis == 1 ? l : 0.0, axis == 2 ? l : 0.0, axis == 3 ? l : 0.0}, 0.1 * l);
    }
}

std::vector<vec3> object_manipulator::ring_points(int axis, double radius) const
{
    std::vector<vec3> out;
    for (int k = 0; k <= 36; ++k)
        out.push_back(ring_point(axis, radius, 10.0 * k));
    return out;
}

void object_manipulator::draw_rotate_gizmo(primitive*, bool)
{
    auto& gfx = gl::GFX::instance();
    const double l = axis_length_;
    const double hw = 0.08 * l;
    gfx.enable_blend(true);
    gfx.enable_cull_face(true);
    gfx.set_line_width(2.0f);
    for (int axis = 1; axis <= 3; ++axis) {
        const std::size_t a = static_cast<std::size_t>(axis - 1);
        std::vector<gl::gl_vertex_c4f_v3f> strip;
        std::vector<gl::gl_vertex_c4f_v3f> edge[2];
        const rgba band = axis_colour(axis, selected_axis_, 0.6f);
        const rgba line = axis_colour(axis, selected_axis_, 1.0f);
        for (const vec3& p : ring_points(axis, l)) {
            vec3 lo = p;
            vec3 hi = p;
            lo[a] = -hw;
            hi[a] = hw;
            strip.push_back(coloured(band, lo[0], lo[1], lo[2]));
            strip.push_back(coloured(band, hi[0], hi[1], hi[2]));
            edge[0].push_back(coloured(line, lo[0], lo[1], lo[2]));
            edge[1].push_back(coloured(line, hi[0], hi[1], hi[2]));
        }
        gfx.draw_vertex_array(strip, GL_TRIANGLE_STRIP);
        gfx.draw_vertex_array(edge[0], GL_LINE_LOOP);
        gfx.draw_vertex_array(edge[1], GL_LINE_LOOP);
    }
    gfx.enable_cull_face(false);
    gfx.enable_blend(false);
}

vec3 object_manipulator::screen_to_local(const vec3& d) const
{
    vec3 w{0.0, 0.0, 0.0};
    project_point(vec3{0.0, 0.0, 0.0}, gizmo_modelview_, gizmo_projection_, viewport_, w);
    vec3 out{0.0, 0.0, 0.0};
    unproject_point(vec3{w[0] - viewport_[0] + d[0], w[1] - viewport_[1] + d[1], w[2]}, gizmo_modelview_,
                    gizmo_projection_, viewport_, out);
    return out;
}

vec2 object_manipulator::project_to_screen(const vec3& q) const
{
    vec3 w{0.0, 0.0, 0.0};
    if (!project_point(q, frame_modelview_, frame_projection_, viewport_, w))
        return vec2{0.0, 0.0};
    return vec2{w[0] - viewport_[0], viewport_[3] - (w[1] - viewport_[1])};
}

double object_manipulator::gizmo_distance(int mouse_x, int mouse_y, const vec3& p) const
{
    return window_distance(mouse_x, mouse_y, p, gizmo_modelview_, gizmo_projection_, viewport_);
}

double object_manipulator::ring_distance(int mouse_x, int mouse_y, int axis) const
{
    if (axis < 1 || axis > 3)
        return -1.0;
    double best = std::numeric_limits<double>::max();
    for (const vec3& p : ring_points(axis, axis_length_))
        best = std::min(best, gizmo_distance(mouse_x, mouse_y, p));
    return best;
}

void object_manipulator::pick_axis(int x, int y, int mode)
{
    if (mode == 1) {
        const double d1 = ring_distance(x, y, 1);
        const double d2 = ring_distance(x, y, 2);
        const double d3 = ring_distance(x, y, 3);
        if (d1 <= d2 && d1 <= d3 && d1 < pick_radius)
            selected_axis_ = 1;
        else if (d2 <= d1 && d2 <= d3 && d2 < pick_radius)
            selected_axis_ = 2;
        else if (d3 <= d1 && d3 <= d2 && d3 < pick_radius)
            selected_axis_ = 3;
        else
            selected_axis_ = -1;
        return;
    }
    const double l = axis_length_;
    const vec3 handles[4] = {{0.0, 0.0, 0.0}, {l, 0.0, 0.0}, {0.0, l, 0.0}, {0.0, 0.0, l}};
    std::int32_t best = 0;
    double best_d = gizmo_distance(x, y, handles[0]);
    for (std::int32_t k = 1; k < 4; ++k) {
        const double d = gizmo_distance(x, y, handles[k]);
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    selected_axis_ = best_d > pick_radius ? -1 : best;
}

void object_manipulator::pick_vertex(primitive* p, int x, int y)
{
    if (!p || p->vertex_info_list_.empty())
        return;
    std::int32_t best = -1;
    double best_d = far_pixels;
    for (std::size_t i = 0; i < p->vertex_info_list_.size(); ++i) {
        const double d =
            window_distance(x, y, p->vertex_info_list_[i].pos, frame_modelview_, frame_projection_, viewport_);
        if (d < best_d) {
            best_d = d;
            best = static_cast<std::int32_t>(i);
        }
    }
    if (best >= 0)
        p->sel_vertex_index_ = best;
}

void object_manipulator::draw_2d_calibration_tools(primitive* p, bool highlight, bool crosshair, bool markers,
                                                   double marker_size_percent, double line_width, double zoom,
                                                   int flip, int rotation, const std::array<double, 4>& normal,
                                                   const std::array<double, 4>& selected, double alpha)
{
    if (!p || !p->is_type_of(virtual_camera_type))
        return;
    view_control* view = static_cast<virtual_camera*>(p)->get_current_view_control();
    if (!view)
        return;
    const calibration_3d_interface& calib = view->calib_interface_;
    const std::vector<vec2>& pixels = calib.pixels_;
    const std::vector<bool>& valid_pixels = calib.active_;
    static std::int64_t last_report_ms = -1000000;
    if (pixels.size() != valid_pixels.size()) {
        const std::int64_t now = static_cast<std::int64_t>(SDL_GetTicks64());
        if (now - last_report_ms >= 1000) {
            last_report_ms = now;
            KESA_ASSERT(pixels.size() == valid_pixels.size(),
                        "Calibration points size incoherence. skipping object_manipulator::draw_2d_calibration_tools");
        }
        return;
    }
    highlight = highlight || p->is_selected();
    const std::int32_t current = calib.current_point_;
    auto& gfx = gl::GFX::instance();
    const float point_size = gfx.get_point_size();
    GLfloat old_line_width = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &old_line_width);
    const bool texturing = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    gfx.enable_texture_2d(false);
    gfx.set_point_size(7.0f);
    gfx.push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    glTranslated(0.5, 0.5, 0.0);
    if (flip == 4)
        glScaled(-1.0, 1.0, 1.0);
    else if (flip == 5)
        glScaled(1.0, -1.0, 1.0);
    if (rotation >= 1 && rotation <= 3)
        glRotated(90.0 * rotation, 0.0, 0.0, 1.0);
    glTranslated(-0.5, -0.5, 0.0);
    glTranslated((1.0 - zoom) / 2.0, (1.0 - zoom) / 2.0, 0.0);
    glScaled(zoom, zoom, 1.0);
    gfx.set_color(1.0f, 1.0f, 1.0f, static_cast<float>(alpha));
    gfx.draw_rect(0.0f, 0.0f, 1.0f, 1.0f);
    gfx.set_color(0.0f, 1.0f, 0.0f, 1.0f);
    gfx.set_line_width(static_cast<float>(line_width));
    const auto active = [&](std::size_t j) { return j < valid_pixels.size() && valid_pixels[j]; };
    if (markers) {
        const double h = marker_size_percent * 0.01 / zoom;
        for (std::size_t j = 0; j < pixels.size(); ++j) {
            if (!active(j))
                continue;
            const auto& c = highlight && static_cast<std::int32_t>(j) == current ? selected : normal;
            gfx.set_color(c);
            const double x = pixels[j][0];
            const double y = 1.0 - pixels[j][1];
            std::vector<gl::gl_vertex_v3f> lines(4);
            const double ends[4][2] = {{x, y - h}, {x, y + h}, {x - 0.75 * h, y}, {x + 0.75 * h, y}};
            for (std::size_t k = 0; k < 4; ++k) {
                lines[k].v[0] = static_cast<float>(ends[k][0]);
                lines[k].v[1] = static_cast<float>(ends[k][1]);
            }
            gfx.draw_vertex_array(lines, GL_LINES);
        }
    }
    const bool has_current = current >= 0 && static_cast<std::size_t>(current) < pixels.size();
    if (crosshair && highlight && has_current && active(static_cast<std::size_t>(current))) {
        gfx.set_line_width(1.0f);
        gfx.enable_line_stipple(true);
        gfx.set_color(selected);
        const double x = pixels[static_cast<std::size_t>(current)][0];
        const double y = 1.0 - pixels[static_cast<std::size_t>(current)][1];
        gl::draw_line_2d(0.0f, static_cast<float>(y), 1.0f, static_cast<float>(y));
        gl::draw_line_2d(static_cast<float>(x), 0.0f, static_cast<float>(x), 1.0f);
        gfx.enable_line_stipple(false);
    }
    gfx.set_point_size(2.0f);
    gfx.enable_point_smooth(true);
    for (std::size_t j = 0; j < pixels.size(); ++j) {
        if (!active(j))
            continue;
        if (highlight && static_cast<std::int32_t>(j) == current) {
            ++blink_counter;
            if ((blink_counter / 10) % 2 == 1)
                gfx.set_color(0.0f, 1.0f, 0.0f, 1.0f);
            else
                gfx.set_color(0.0f, 0.0f, 0.0f, 1.0f);
        } else {
            gfx.set_color(1.0f, 1.0f, 1.0f, 1.0f);
        }
        gfx.draw_point(pixels[j][0], 1.0 - pixels[j][1]);
    }
    gfx.enable_point_smooth(false);
    gfx.set_color(1.0f, 1.0f, 1.0f, 1.0f);
    gl::pop_matrices();
    gfx.enable_texture_2d(texturing);
    gfx.set_point_size(point_size);
    gfx.set_line_width(old_line_width);
}

} // namespace kesa::sg
