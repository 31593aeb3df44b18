#include "kesa/gl/gfx.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>

#include "kesa/gl/gl_profile.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/graphic_state.h"

namespace kesa::gl {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

gl_vertex_v2f v2(double x, double y)
{
    return {{static_cast<float>(x), static_cast<float>(y)}};
}

gl_vertex_v3f v3(double x, double y, double z)
{
    return {{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}};
}

gl_vertex_v3f v3(const vec3d& p)
{
    return v3(p[0], p[1], p[2]);
}

void set_capability(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

std::array<double, 16> get_doubles(GLenum name)
{
    std::array<double, 16> m{};
    glGetDoublev(name, m.data());
    return m;
}

void push_matrix(GLenum mode, bool reset)
{
    glMatrixMode(mode);
    glPushMatrix();
    if (reset)
        glLoadIdentity();
}

void pop_matrix(GLenum mode)
{
    glMatrixMode(mode);
    glPopMatrix();
}

} // namespace

template <class Vertex>
void GFX::draw_vertex_array(const std::vector<Vertex>& vertices, std::uint32_t primitive)
{
    gl_profile_scope section("GFX::draw_vertex_array");
    // One array per drawing thread: output windows draw on threads of their
    // own, and an array is not shared safely.
    thread_local gl_vertex_array<Vertex> array;
    if (vertices.empty())
        return;
    array.update(vertices, GL_STREAM_DRAW);
    array.draw(primitive);
}

template void GFX::draw_vertex_array(const std::vector<gl_vertex_v2f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_v3f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_t2f_v2f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_t2f_v3f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_c4f_v2f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_c4f_v3f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_t2f_n3f_v3f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_c4f_t2f_v3f>&, std::uint32_t);
template void GFX::draw_vertex_array(const std::vector<gl_vertex_c4f_n3f_v3f>&, std::uint32_t);

// ---------------------------------------------------------------------------
// 2D shapes

void GFX::fill_rect(float x, float y, float width, float height)
{
    draw_vertex_array(std::vector<gl_vertex_v2f>{v2(x, y), v2(x, y + height), v2(x + width, y),
                                                 v2(x + width, y + height)},
                      GL_TRIANGLE_STRIP);
}

void GFX::fill_rect_corners(float x0, float y0, float x1, float y1)
{
    draw_vertex_array(std::vector<gl_vertex_v2f>{v2(x0, y0), v2(x0, y1), v2(x1, y0), v2(x1, y1)}, GL_TRIANGLE_STRIP);
}

void GFX::draw_rect(float x, float y, float width, float height)
{
    draw_vertex_array(std::vector<gl_vertex_v2f>{v2(x, y + height), v2(x, y), v2(x + width, y),
                                                 v2(x + width, y + height)},
                      GL_LINE_LOOP);
}

void GFX::draw_line(float x0, float y0, float x1, float y1)
{
    draw_vertex_array(std::vector<gl_vertex_v2f>{v2(x0, y0), v2(x1, y1)}, GL_LINES);
}

void GFX::draw_point(double x, double y)
{
    draw_vertex_array(std::vector<gl_vertex_v2f>{v2(x, y)}, GL_POINTS);
}

void GFX::fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    draw_vertex_array(std::vector<gl_vertex_v2f>{v2(x0, y0), v2(x1, y1), v2(x2, y2)}, GL_TRIANGLES);
}

void GFX::fill_circle(float radius, std::int32_t segments, const vec2f& centre)
{
    if (segments < 1)
        return;
    std::vector<gl_vertex_v2f> vertices;
    vertices.reserve(static_cast<std::size_t>(segments) + 1);
    for (std::int32_t i = 0; i <= segments; ++i) {
        const double angle = two_pi * i / segments;
        vertices.push_back(v2(centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle)));
    }
    draw_vertex_array(vertices, GL_TRIANGLE_FAN);
}

void GFX::fill_pie(const vec2i& centre, std::int32_t radius, std::int32_t segments, float start, float end)
{
    // Stepping by index, not by adding the step to the angle: a zero or
    // negative step would never reach the end, and a sum of rounded steps
    // can miss it.
    if (segments < 1)
        return;
    if (start > end)
        std::swap(start, end);
    std::vector<gl_vertex_v2f> vertices;
    vertices.reserve(static_cast<std::size_t>(segments) + 2);
    vertices.push_back(v2(centre[0], centre[1]));
    const double step = (static_cast<double>(end) - start) / segments;
    for (std::int32_t i = 0; i <= segments; ++i) {
        const double angle = (start + step * i) * std::numbers::pi / 180.0;
        vertices.push_back(v2(centre[0] + radius * std::cos(angle), centre[1] - radius * std::sin(angle)));
    }
    draw_vertex_array(vertices, GL_TRIANGLE_FAN);
}

void GFX::fill_ellipse_ring(float radius_x, float radius_y, float thickness, std::int32_t segments,
                            const vec2f& centre)
{
    if (segments < 1)
        return;
    std::vector<gl_vertex_v2f> vertices;
    vertices.reserve(static_cast<std::size_t>(segments) + 2);
    const auto theta = [segments](std::int32_t k) { return two_pi * k / segments; };
    for (std::int32_t i = 0; i <= segments; i += 2) {
        vertices.push_back(
            v2(centre[0] + radius_x * std::cos(theta(i)), centre[1] + radius_y * std::sin(theta(i))));
        vertices.push_back(v2(centre[0] + (radius_x - thickness) * std::cos(theta(i + 1)),
                              centre[1] + (radius_y - thickness) * std::sin(theta(i + 1))));
    }
    draw_vertex_array(vertices, GL_TRIANGLE_STRIP);
}

void GFX::fill_ring(float radius, float thickness, std::int32_t segments, const vec2f& centre)
{
    fill_ellipse_ring(radius, radius, thickness, segments, centre);
}

// ---------------------------------------------------------------------------
// 3D shapes

void GFX::draw_line_3d(const vec3d& p, const vec3d& q)
{
    draw_vertex_array(std::vector<gl_vertex_v3f>{v3(p), v3(q)}, GL_LINES);
}

void GFX::draw_dashed_line(const vec3d& p, const vec3d& q)
{
    const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double n = length / 0.01;
    if (!std::isfinite(n))
        return; // an endless line would never end its dashes
    std::vector<gl_vertex_v3f> vertices;
    for (double k = 1; k - 1 < n - 1; ++k) {
        const double t = k / (n + 1);
        vertices.push_back(v3(p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2]));
    }
    draw_vertex_array(vertices, GL_LINES);
}

void GFX::draw_box(const vec3d& min, const vec3d& max, const std::array<double, 16>& m)
{
    std::array<vec3d, 8> corners;
    for (int c = 0; c < 8; ++c) {
        const double x = (c & 1) ? max[0] : min[0];
        const double y = (c & 2) ? max[1] : min[1];
        const double z = (c & 4) ? max[2] : min[2];
        corners[static_cast<std::size_t>(c)] = vec3d(m[0] * x + m[1] * y + m[2] * z + m[3],
                                                     m[4] * x + m[5] * y + m[6] * z + m[7],
                                                     m[8] * x + m[9] * y + m[10] * z + m[11]);
    }
    // Corners differing in one bit share an edge.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit))
                draw_line_3d(corners[static_cast<std::size_t>(a)], corners[static_cast<std::size_t>(a | bit)]);
}

void GFX::fill_hexahedron(const std::array<vec3d, 8>& p)
{
    static constexpr int strips[6][4] = {{0, 3, 1, 2}, {5, 1, 6, 2}, {4, 5, 7, 6},
                                         {0, 3, 4, 7}, {0, 4, 1, 5}, {3, 7, 2, 6}};
    for (const auto& strip : strips) {
        std::vector<gl_vertex_v3f> vertices;
        for (int k : strip)
            vertices.push_back(v3(p[static_cast<std::size_t>(k)]));
        draw_vertex_array(vertices, GL_TRIANGLE_STRIP);
    }
}

void GFX::fill_cube(float edge, const vec3f& c)
{
    const double h = edge / 2.0;
    const auto corner = [&](double sx, double sy, double sz) {
        return vec3d(c[0] + sx * h, c[1] + sy * h, c[2] + sz * h);
    };
    fill_hexahedron({corner(-1, -1, -1), corner(1, -1, -1), corner(1, 1, -1), corner(-1, 1, -1),
                     corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1)});
}

void GFX::fill_cylinder(float radius, float height, std::int32_t segments)
{
    if (segments < 1)
        return;
    std::vector<gl_vertex_v3f> vertices;
    vertices.reserve(2 * (static_cast<std::size_t>(segments) + 1));
    for (std::int32_t i = 0; i <= segments; ++i) {
        const double theta = two_pi * i / segments;
        const double x = radius * std::cos(theta);
        const double z = radius * std::sin(theta);
        vertices.push_back(v3(x, height / 2.0, z));
        vertices.push_back(v3(x, -height / 2.0, z));
    }
    draw_vertex_array(vertices, GL_TRIANGLE_STRIP);
}

void GFX::fill_sphere(float radius, std::int32_t slices, std::int32_t stacks)
{
    if (slices < 1)
        return;
    std::vector<gl_vertex_v3f> vertices;
    for (std::int32_t i = 0; i < stacks; ++i) {
        const double phi0 = std::numbers::pi * i / stacks - std::numbers::pi / 2;
        const double phi1 = std::numbers::pi * (i + 1) / stacks - std::numbers::pi / 2;
        vertices.clear();
        for (std::int32_t j = 0; j <= slices; ++j) {
            const double lambda = two_pi * j / slices;
            vertices.push_back(v3(radius * std::cos(phi0) * std::cos(lambda), radius * std::sin(phi0),
                                  radius * std::cos(phi0) * std::sin(lambda)));
            vertices.push_back(v3(radius * std::cos(phi1) * std::cos(lambda), radius * std::sin(phi1),
                                  radius * std::cos(phi1) * std::sin(lambda)));
        }
        draw_vertex_array(vertices, GL_TRIANGLE_STRIP);
    }
}

// ---------------------------------------------------------------------------
// state wrappers

void GFX::clear()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GFX::clear_color_buffer()
{
    glClear(GL_COLOR_BUFFER_BIT);
}

void GFX::clear_depth_buffer()
{
    glClear(GL_DEPTH_BUFFER_BIT);
}

void GFX::set_clear_color(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
}

void GFX::set_color(float r, float g, float b, float a)
{
    glColor4f(r, g, b, a);
}

void GFX::set_color(const std::array<double, 4>& rgba)
{
    glColor4f(static_cast<float>(rgba[0]), static_cast<float>(rgba[1]), static_cast<float>(rgba[2]),
              static_cast<float>(rgba[3]));
}

void GFX::enable_blend(bool on) { set_capability(GL_BLEND, on); }
void GFX::enable_cull_face(bool on) { set_capability(GL_CULL_FACE, on); }
void GFX::enable_depth_test(bool on) { set_capability(GL_DEPTH_TEST, on); }
void GFX::enable_lighting(bool on) { set_capability(GL_LIGHTING, on); }
void GFX::set_line_smooth(bool on) { set_capability(GL_LINE_SMOOTH, on); }
void GFX::enable_line_stipple(bool on) { set_capability(GL_LINE_STIPPLE, on); }
void GFX::set_multisample(bool on) { set_capability(GL_MULTISAMPLE, on); }
void GFX::enable_point_smooth(bool on) { set_capability(GL_POINT_SMOOTH, on); }
void GFX::enable_polygon_offset_line(bool on) { set_capability(GL_POLYGON_OFFSET_LINE, on); }
void GFX::enable_polygon_smooth(bool on) { set_capability(GL_POLYGON_SMOOTH, on); }
void GFX::enable_scissor_test(bool on) { set_capability(GL_SCISSOR_TEST, on); }
void GFX::enable_texture_2d(bool on) { set_capability(GL_TEXTURE_2D, on); }
void GFX::enable_texture_rectangle(bool on) { set_capability(GL_TEXTURE_RECTANGLE, on); }

void GFX::set_line_stipple(std::int32_t factor, std::uint16_t pattern)
{
    glLineStipple(factor & 0xFF, pattern);
}

void GFX::set_line_width(float width)
{
    glLineWidth(width);
}

void GFX::set_point_size(float size)
{
    glPointSize(size);
}

std::uint16_t GFX::get_line_stipple_pattern()
{
    GLint pattern = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    return static_cast<std::uint16_t>(pattern & 0xFFFF);
}

float GFX::get_point_size()
{
    GLfloat size = 1.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    return size;
}

std::array<double, 16> GFX::get_modelview_matrix()
{
    return get_doubles(GL_MODELVIEW_MATRIX);
}

std::array<double, 16> GFX::get_projection_matrix()
{
    return get_doubles(GL_PROJECTION_MATRIX);
}

std::array<std::int32_t, 4> GFX::get_viewport()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return {v[0], v[1], v[2], v[3]};
}

void GFX::push_modelview(bool reset)
{
    push_matrix(GL_MODELVIEW, reset);
}

void GFX::push_projection(bool reset)
{
    push_matrix(GL_PROJECTION, reset);
}

void GFX::pop_modelview()
{
    pop_matrix(GL_MODELVIEW);
}

void GFX::pop_projection()
{
    pop_matrix(GL_PROJECTION);
}

void GFX::push_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane)
{
    push_projection(true);
    glOrtho(left, right, bottom, top, near_plane, far_plane);
    push_modelview(true);
}

void GFX::set_hint(std::uint32_t target, std::uint32_t mode)
{
    const std::int32_t t = engine::translate_graphic_hint_target_to_gl(target);
    const std::int32_t m = engine::translate_graphic_hint_mode_to_gl(mode);
    if (t != engine::gl_invalid_enum && m != engine::gl_invalid_enum)
        glHint(static_cast<GLenum>(t), static_cast<GLenum>(m));
}

void GFX::set_texture_mag_filter(std::uint32_t value)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, engine::translate_graphic_state_to_gl(value));
}

void GFX::set_texture_min_filter(std::uint32_t value)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, engine::translate_graphic_state_to_gl(value));
}

// ---------------------------------------------------------------------------
// free functions

void pop_matrices()
{
    pop_matrix(GL_PROJECTION);
    pop_matrix(GL_MODELVIEW);
}

void draw_line_2d(float x1, float y1, float x2, float y2)
{
    static constexpr GLubyte indices[2] = {0, 1};
    thread_local float points[4];
    points[0] = x1;
    points[1] = y1;
    points[2] = x2;
    points[3] = y2;
    glVertexPointer(2, GL_FLOAT, 0, points);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawElements(GL_LINES, 2, GL_UNSIGNED_BYTE, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void push_camera(double fovy, double aspect, double ortho_half_width, double ortho_half_height, const vec3d& eye,
                 const vec3d& centre, const vec3d& up, const vec2d& lens_shift, bool horizontal_fov,
                 double far_plane)
{
    push_matrix(GL_PROJECTION, true);
    if (fovy != 0.0) {
        if (horizontal_fov) {
            const double half = fovy * std::numbers::pi / 360.0;
            fovy = 2.0 * std::atan(aspect * std::tan(half)) * 180.0 / std::numbers::pi;
            aspect = 1.0 / aspect;
        }
        glTranslatef(static_cast<float>(-lens_shift[0]), static_cast<float>(-lens_shift[1]), 0.0f);
        gluPerspective(fovy, aspect, 0.001, far_plane);
    } else {
        const double half_width = ortho_half_width == 0.0 ? 0.1 : ortho_half_width;
        const double half_height = ortho_half_height == 0.0 ? 0.1 : ortho_half_height;
        glOrtho(-1, 1, -1, 1, 0, far_plane);
        glScalef(static_cast<float>(1.0 / half_width), static_cast<float>(1.0 / half_height), 1.0f);
    }
    push_matrix(GL_MODELVIEW, true);
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
}

void look_at(const vec3f& eye, const vec3f& centre, const vec3f& up)
{
    const auto normalize = [](std::array<float, 3> a) {
        const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (length > 0.0f)
            for (float& c : a)
                c /= length;
        return a;
    };
    const auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto f = normalize({centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]});
    const auto s = normalize(cross(f, {up[0], up[1], up[2]}));
    const auto u = cross(s, f);
    // Column-major: the rows (s, 0), (u, 0), (-f, 0), (0, 0, 0, 1).
    const GLfloat m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
}

void perspective(double fovy, double aspect, double near_plane, double far_plane)
{
    gluPerspective(fovy, aspect, near_plane, far_plane);
}

} // namespace kesa::gl

namespace kesa::engine {

void set_polygon_mode(std::uint32_t face, std::uint32_t mode)
{
    const std::int32_t f = translate_graphic_cull_face_mode_to_gl(face);
    const std::int32_t m = translate_graphic_polygon_mode_to_gl(mode);
    if (f != gl_invalid_enum && m != gl_invalid_enum)
        glPolygonMode(static_cast<GLenum>(f), static_cast<GLenum>(m));
}

} // namespace kesa::engine
