// Immediate-mode drawing for the UI, overlays, gizmos and simple quads: the
// `GFX` helpers draw rectangles, lines, points, circles, rings, pies,
// boxes, spheres and cylinders in the current matrices and colour through
// one vertex-array path, and wrap the matrix-stack and enable-bit changes;
// the camera set-up functions beside them. Everything acts on the GL
// context current on the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/math/vector.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

using vec2f = math::vector<2, float>;
using vec2i = math::vector<2, std::int32_t>;
using vec2d = math::vector<2, double>;
using vec3f = math::vector<3, float>;
using vec3d = math::vector<3, double>;

/// The drawing helpers. Stateless: the GL state they use and change is the
/// current context's. Each drawing thread has its own vertex arrays, so
/// output windows may draw on their own threads at once.
class GFX : public singleton<GFX>, private noncopyable {
public:
    /// Draws `vertices` as `primitive` (GL_POINTS ... GL_TRIANGLE_FAN); an
    /// empty list draws nothing. For the layouts of gl_vertex.h except
    /// gl_vertex_t3f_v3f.
    template <class Vertex>
    void draw_vertex_array(const std::vector<Vertex>& vertices, std::uint32_t primitive);

    // 2D shapes in the current coordinates; colour, blending and matrices
    // stay untouched.
    void fill_rect(float x, float y, float width, float height);
    void fill_rect_corners(float x0, float y0, float x1, float y1);
    /// The outline, as a line loop.
    void draw_rect(float x, float y, float width, float height);
    void draw_line(float x0, float y0, float x1, float y1);
    void draw_point(double x, double y);
    void fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2);
    /// The inscribed polygon of `segments` sides (a fan starting on the circle).
    void fill_circle(float radius, std::int32_t segments, const vec2f& centre);
    /// The sector from `start` to `end` degrees (either order), counter-
    /// clockwise on a y-down screen, in `segments` steps; nothing for fewer
    /// than one segment.
    void fill_pie(const vec2i& centre, std::int32_t radius, std::int32_t segments, float start, float end);
    void fill_ellipse_ring(float radius_x, float radius_y, float thickness, std::int32_t segments,
                           const vec2f& centre);
    void fill_ring(float radius, float thickness, std::int32_t segments, const vec2f& centre);

    // 3D shapes.
    void draw_line_3d(const vec3d& p, const vec3d& q);
    /// Dashes and gaps of about 0.01 units.
    void draw_dashed_line(const vec3d& p, const vec3d& q);
    /// The twelve edges of the box [min, max], each corner transformed by
    /// the 4x4 `matrix` (16 doubles, rows of four).
    void draw_box(const vec3d& min, const vec3d& max, const std::array<double, 16>& matrix);
    /// p0..p3 one face in order around it, p4..p7 the opposite face with
    /// p(k+4) across from pk.
    void fill_hexahedron(const std::array<vec3d, 8>& corners);
    void fill_cube(float edge, const vec3f& centre);
    /// Around the y axis, without caps.
    void fill_cylinder(float radius, float height, std::int32_t segments);
    void fill_sphere(float radius, std::int32_t slices, std::int32_t stacks);

    // State wrappers.
    void clear();
    void clear_color_buffer();
    void clear_depth_buffer();
    void set_clear_color(float r, float g, float b, float a);
    void set_color(float r, float g, float b, float a);
    void set_color(const std::array<double, 4>& rgba);
    void enable_blend(bool on);
    void enable_cull_face(bool on);
    void enable_depth_test(bool on);
    void enable_lighting(bool on);
    void set_line_smooth(bool on);
    void enable_line_stipple(bool on);
    void set_multisample(bool on);
    void enable_point_smooth(bool on);
    void enable_polygon_offset_line(bool on);
    void enable_polygon_smooth(bool on);
    void enable_scissor_test(bool on);
    void enable_texture_2d(bool on);
    void enable_texture_rectangle(bool on);
    /// The factor is the argument's low 8 bits.
    void set_line_stipple(std::int32_t factor, std::uint16_t pattern);
    void set_line_width(float width);
    void set_point_size(float size);
    std::uint16_t get_line_stipple_pattern();
    float get_point_size();
    std::array<double, 16> get_modelview_matrix();
    std::array<double, 16> get_projection_matrix();
    std::array<std::int32_t, 4> get_viewport();
    /// Pushes the stack (and loads the identity with `reset`); the caller pops.
    void push_modelview(bool reset);
    void push_projection(bool reset);
    void pop_modelview();
    void pop_projection();
    /// Pushes an orthographic projection and an identity modelview (left
    /// current); end with both pops or `pop_matrices`.
    void push_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane);
    /// Engine hint target and mode; no GL call when either does not translate.
    void set_hint(std::uint32_t target, std::uint32_t mode);
    /// Engine filter value 27 (nearest) or 28 (linear) on the bound 2D texture.
    void set_texture_mag_filter(std::uint32_t value);
    void set_texture_min_filter(std::uint32_t value);

private:
    friend class singleton<GFX>;
    GFX() = default;
    ~GFX() = default;
};

/// Pops the projection, then the modelview (left current): ends `push_ortho`.
void pop_matrices();
/// A line with the caller's colour and width through a tiny array of the
/// calling thread.
void draw_line_2d(float x1, float y1, float x2, float y2);
/// Pushes and resets the projection and the modelview: a perspective (with
/// `fovy` degrees, lens shift, horizontal angle when `horizontal_fov`) or,
/// with `fovy` 0, an orthographic view of the half sizes; then looks from
/// `eye` at `centre`. The caller pops both.
void push_camera(double fovy, double aspect, double ortho_half_width, double ortho_half_height, const vec3d& eye,
                 const vec3d& centre, const vec3d& up, const vec2d& lens_shift, bool horizontal_fov,
                 double far_plane);
/// Multiplies the current matrix by the view from `eye` at `centre`.
void look_at(const vec3f& eye, const vec3f& centre, const vec3f& up);
void perspective(double fovy, double aspect, double near_plane, double far_plane);

} // namespace kesa::gl

namespace kesa::engine {

/// Engine face and mode; no GL call when either does not translate.
void set_polygon_mode(std::uint32_t face, std::uint32_t mode);

} // namespace kesa::engine
