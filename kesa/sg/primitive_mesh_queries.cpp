// What the renderer, calibration and the editor ask of the mesh a primitive
// shows, in the primitive's frames: vertices, samples with normals, the
// texture-transfer window and the texture box.
#include <GL/glew.h>

#include <cmath>

#include "kesa/kesa_utils.h"
#include "kesa/math/gl_matrices.h"
#include "kesa/sg/mesh_sampler.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

std::vector<vec3> transformed(const std::vector<vec3>& points, const affine3x4& m)
{
    std::vector<vec3> out;
    out.reserve(points.size());
    for (const vec3& p : points)
        out.push_back(math::transform_point(m, p));
    return out;
}

math::matrix4 translation4(double x, double y)
{
    math::matrix4 t;
    t(0, 3) = x;
    t(1, 3) = y;
    return t;
}

// Columns p0 p1 p2 n with fourth components 1 1 1 0; n the unit normal of
// the triangle.
math::matrix4 corner_columns(const vec3& p0, const vec3& p1, const vec3& p2)
{
    vec3 n = detail::cross(detail::sub(p1, p0), detail::sub(p2, p0));
    const double l = detail::length(n);
    if (l > 0.0)
        n = vec3{n[0] / l, n[1] / l, n[2] / l};
    const vec3 cols[4] = {p0, p1, p2, n};
    math::matrix4 m;
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t r = 0; r < 3; ++r)
            m(r, c) = cols[c][r];
        m(3, c) = c < 3 ? 1.0 : 0.0;
    }
    return m;
}

} // namespace

std::vector<vec3> primitive::get_vertices() const
{
    const auto mesh = get_model();
    return mesh ? mesh->positions() : std::vector<vec3>{};
}

const std::vector<vec3>* primitive::get_texture_coordinates() const
{
    const auto mesh = get_model();
    return mesh ? &mesh->tex_coords_ : nullptr;
}

vec3 primitive::get_model_center(bool world) const
{
    const auto mesh = get_model();
    if (!mesh)
        return vec3{0.0, 0.0, 0.0};
    return world ? to_world(mesh->center_, false) : mesh->center_;
}

std::vector<vec3> primitive::get_frozen_vertices(bool transform) const
{
    const auto mesh = get_model();
    if (!mesh)
        return {};
    return transform ? transformed(mesh->positions(), get_transformation_freeze()) : mesh->positions();
}

std::vector<vec3> primitive::get_world_vertices() const
{
    const auto mesh = get_model();
    if (!mesh)
        return {};
    return transformed(mesh->positions(), get_world_matrix(false));
}

bool primitive::get_geometry(std::vector<vec3>& points, std::vector<vec3>& normals, int count, bool transform,
                             int mode) const
{
    const auto mesh = get_model();
    if (!mesh)
        return false;
    mesh_sampler sampler(mesh.get());
    sampler.sample_vertices_ = sampler.sample_edges_ = sampler.sample_faces_ = true;
    std::vector<vec3> p;
    std::vector<vec3> n;
    if (mode == 0) {
        sampler.sample(count);
        sampler.subsample(count);
        sampler.to_points(p, n);
    } else if (mode == 1) {
        sampler.sample_normal_space(count, p, n);
    } else if (mode == 2) {
        sampler.sample_dual_normal_space(count, p, n);
    }
    const affine3x4 w = get_world_matrix(true);
    // Normals follow the inverse transpose so that they stay perpendicular
    // under non-uniform scale; they are not renormalised.
    const matrix3 inv = math::linear_part(w).inverse();
    for (std::size_t i = 0; i < p.size(); ++i) {
        points.push_back(transform ? math::transform_point(w, p[i]) : p[i]);
        if (i >= n.size())
            continue;
        if (!transform) {
            normals.push_back(n[i]);
            continue;
        }
        vec3 out;
        for (std::size_t r = 0; r < 3; ++r)
            out[r] = inv(0, r) * n[i][0] + inv(1, r) * n[i][1] + inv(2, r) * n[i][2];
        normals.push_back(out);
    }
    return mesh->face_count() > 0;
}

namespace {

// Corner `index` of the unit square (normalised) or of the mesh's texture
// box, placed in the transfer window [start, end].
vec2 transfer_corner(const model_3d& mesh, bool normalised, int index, const vec2& start, const vec2& end)
{
    const quad2d box = normalised ? quad2d(0.0, 0.0, 1.0, 1.0) : mesh.tex_bbox_;
    const vec2 c = box.vertex(index);
    return vec2{c[0] * (end[0] - start[0]) + start[0], c[1] * (end[1] - start[1]) + start[1]};
}

} // namespace

vec2 primitive::get_tex_transfer_min() const
{
    const auto mesh = get_model();
    if (!mesh)
        return tex_transfer_start_;
    return transfer_corner(*mesh, normalize_tex_, 0, tex_transfer_start_, tex_transfer_end_);
}

vec2 primitive::get_tex_transfer_max() const
{
    const auto mesh = get_model();
    if (!mesh)
        return tex_transfer_end_;
    return transfer_corner(*mesh, normalize_tex_, 2, tex_transfer_start_, tex_transfer_end_);
}

quad2d primitive::get_texture_box() const
{
    quad2d r = csbbm_;
    if (!ucsx_ && !ucsy_)
        return r;
    const auto mesh = get_model();
    if (!mesh || mesh->face_count() == 0)
        return r;
    const model_3d& m = *mesh;
    const auto corners = m.face_corners_begin(0);
    vec3 p[3];
    vec3 t[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int32_t h = corners[k];
        if (h < 0)
            return r;
        p[k] = m.positions()[static_cast<std::size_t>(m.get_start_vertex(h))];
        const std::int32_t ti = m.tex_coord_index(h);
        t[k] = ti >= 0 && ti < static_cast<std::int32_t>(m.tex_coords_.size()) ? m.tex_coords_[static_cast<std::size_t>(ti)]
                                                                                : vec3{0.0, 0.0, 0.0};
    }
    // A maps texture space to object space; K takes texture space through
    // the world and back through the box's own frame.
    const math::matrix4 a = math::multiply(corner_columns(p[0], p[1], p[2]), corner_columns(t[0], t[1], t[2]).inverse());
    const math::matrix4 frame =
        math::multiply(math::multiply(translation4(csbbo_[0], csbbo_[1]), math::to_matrix4(csbbti_)), a);
    const math::matrix4 k =
        math::multiply(math::multiply(frame.inverse(), math::to_matrix4(get_world_matrix(true))), a);
    const vec2 c = m.tex_bbox_.center();
    const double mx = k(0, 0) * c[0] + k(0, 1) * c[1] + k(0, 3);
    const double my = k(1, 0) * c[0] + k(1, 1) * c[1] + k(1, 3);
    double origin[2] = {c[0] - mx, c[1] - my};
    double extent[2] = {1.0 / std::hypot(k(0, 0), k(1, 0)), 1.0 / std::hypot(k(0, 1), k(1, 1))};
    const bool use[2] = {ucsx_, ucsy_};
    const vec2 o0 = csbbm_.vertex(0);
    const vec2 s0 = csbbm_.size();
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // A degenerate face 0 makes the extent infinite: that axis keeps
        // the stored box rather than stretching the texture to nothing.
        if (use[axis] && std::isfinite(extent[axis]) && std::isfinite(origin[axis]))
            continue;
        origin[axis] = o0[axis];
        extent[axis] = s0[axis];
    }
    quad2d out(origin[0], origin[1], extent[0], extent[1]);
    out.set_is_set(r.is_set());
    return out;
}

bool primitive::has_custom_texture_box() const
{
    const vec2 o = csbbm_.vertex(0);
    const vec2 s = csbbm_.size();
    return std::abs(o[0]) > 1e-5 || std::abs(o[1]) > 1e-5 || std::abs(s[0] - 1.0) > 1e-5 ||
           std::abs(s[1] - 1.0) > 1e-5;
}

void primitive::apply_texture_box(int width, int height)
{
    const quad2d q = get_texture_box();
    const vec2 q0 = q.vertex(0);
    const vec2 s = q.size();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(static_cast<float>(width), static_cast<float>(height), 1.0f);
    glTranslatef(static_cast<float>(0.5 - q0[0]), static_cast<float>(0.5 - q0[1]), 0.0f);
    glScalef(static_cast<float>(1.0 / s[0]), static_cast<float>(1.0 / s[1]), 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

void primitive::bind_texture(const quad2d& box, bool use_box)
{
    gl::texture_rectangle* t = get_texture();
    if (!t || !t->is_valid())
        return;
    t->enable();
    t->bind();
    if (!use_box) {
        apply_texture_box(t->get_width(), t->get_height());
        return;
    }
    const vec2 q0 = box.vertex(0);
    const vec2 s = box.size();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(static_cast<float>(t->get_width()), static_cast<float>(t->get_height()), 1.0f);
    glTranslatef(static_cast<float>(-q0[0] / s[0]), static_cast<float>(-q0[1] / s[1]), 0.0f);
    glScalef(static_cast<float>(1.0 / s[0]), static_cast<float>(1.0 / s[1]), 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace kesa::sg
