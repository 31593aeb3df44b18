#include "kesa/sg/model_3d.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "kesa/config_singleton.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_context.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

using detail::cross;
using detail::dot;
using detail::length;
using detail::sub;

// Display lists of meshes released on threads without a GL context; lists
// live in the share group, so any drawing thread may delete them.
std::mutex& release_mutex()
{
    static std::mutex m;
    return m;
}
std::vector<std::uint32_t>& release_queue()
{
    static std::vector<std::uint32_t> q;
    return q;
}

} // namespace

model_3d::model_3d()
{
    vconn_ = vertices_.add_property(vertex_connectivity{});
    position_ = vertices_.add_property(vec3{0.0, 0.0, 0.0});
    hconn_ = halfedges_.add_property(halfedge_connectivity{});
    normal_index_ = halfedges_.add_property(wedge{});
    tex_index_ = halfedges_.add_property(wedge{});
    fconn_ = faces_.add_property(face_connectivity{});
}

model_3d::~model_3d()
{
    release_lists();
    frames_.clear();
}

void model_3d::release_lists()
{
    std::vector<std::uint32_t> lists;
    if (mesh_list_)
        lists.push_back(mesh_list_);
    if (normals_list_)
        lists.push_back(normals_list_);
    for (const auto& [id, list] : object_lists_)
        lists.push_back(list);
    mesh_list_ = normals_list_ = 0;
    object_lists_.clear();
    release(lists);
}

void model_3d::release_object_list(std::int32_t object_id)
{
    const auto it = object_lists_.find(object_id);
    if (it == object_lists_.end())
        return;
    const std::uint32_t list = it->second;
    object_lists_.erase(it);
    release({list});
}

void model_3d::release(const std::vector<std::uint32_t>& lists)
{
    if (lists.empty())
        return;
    if (gl::gl_context::get_current_context()) {
        for (std::uint32_t list : lists)
            glDeleteLists(list, 1);
        return;
    }
    std::lock_guard<std::mutex> lock(release_mutex());
    release_queue().insert(release_queue().end(), lists.begin(), lists.end());
}

void model_3d::drain_release_queue()
{
    std::vector<std::uint32_t> lists;
    {
        std::lock_guard<std::mutex> lock(release_mutex());
        lists.swap(release_queue());
    }
    for (std::uint32_t list : lists)
        glDeleteLists(list, 1);
}

bool model_3d::is_boundary(std::int32_t h) const
{
    const std::int32_t f = hconn(h).face;
    return f < 0 || f >= face_count();
}

bool model_3d::is_boundary_vertex(std::int32_t v) const
{
    const std::int32_t h = vertex_halfedge(v);
    return !valid_halfedge(h) || is_boundary(h);
}

void model_3d::clear()
{
    for (property_arrays* kind : {static_cast<property_arrays*>(&vertices_), static_cast<property_arrays*>(&halfedges_),
                                  static_cast<property_arrays*>(&edges_), static_cast<property_arrays*>(&faces_)})
        kind->clear_all();
    normals_.clear();
    tex_coords_.clear();
    mesh_list_dirty_ = normals_list_dirty_ = true;
}

std::int32_t model_3d::add_vertex(const vec3& p)
{
    vertices_.push_back();
    const std::int32_t v = vertex_count() - 1;
    position_[static_cast<std::size_t>(v)] = p;
    return v;
}

std::int32_t model_3d::new_edge(std::int32_t a, std::int32_t b)
{
    if (a == b)
        return -1;
    edges_.push_back();
    halfedges_.push_back();
    halfedges_.push_back();
    const std::int32_t h = halfedge_count() - 2;
    hconn(h).vertex = a;
    hconn(h + 1).vertex = b;
    return h;
}

std::vector<std::int32_t> model_3d::duplicate_vertices(const std::vector<std::int32_t>& list)
{
    std::vector<std::int32_t> out;
    out.reserve(list.size());
    for (std::int32_t v : list) {
        vertices_.push_back();
        const std::int32_t copy = vertex_count() - 1;
        vertices_.copy(static_cast<std::size_t>(v), static_cast<std::size_t>(copy));
        vconn_[static_cast<std::size_t>(copy)].halfedge = -1;
        out.push_back(copy);
    }
    return out;
}

std::int32_t model_3d::find_halfedge(std::int32_t a, std::int32_t b) const
{
    const std::int32_t start = vertex_halfedge(a);
    if (!valid_halfedge(start))
        return -1;
    std::int32_t h = start;
    // The walk around a vertex meets each of its half-edges once; the bound
    // keeps a damaged mesh from looping.
    for (std::int32_t steps = 0; steps <= halfedge_count(); ++steps) {
        if (get_end_vertex(h) == b)
            return h;
        h = next(h ^ 1);
        if (!valid_halfedge(h) || h == start)
            return -1;
    }
    return -1;
}

std::int32_t model_3d::add_face(const std::vector<std::int32_t>& v)
{
    const std::size_t n = v.size();
    if (n < 3)
        return -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (v[i] < 0 || v[i] >= vertex_count())
            return -1;
        for (std::size_t k = i + 1; k < n; ++k)
            if (v[i] == v[k])
                return -1;
    }
    std::vector<std::int32_t> h(n, -1);
    std::vector<bool> is_new(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ii = (i + 1) % n;
        if (!is_boundary_vertex(v[i]))
            return add_face(duplicate_vertices(v));
        h[i] = find_halfedge(v[i], v[ii]);
        is_new[i] = h[i] < 0;
        if (!is_new[i] && !is_boundary(h[i]))
            return add_face(duplicate_vertices(v));
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> links;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ii = (i + 1) % n;
        if (is_new[i] || is_new[ii])
            continue;
        const std::int32_t inner_prev = h[i], inner_next = h[ii];
        if (next(inner_prev) == inner_next)
            continue;
        std::int32_t b = inner_next ^ 1;
        std::int32_t steps = 0;
        do {
            const std::int32_t nb = next(b);
            if (!valid_halfedge(nb) || ++steps > halfedge_count())
                return -1;
            b = nb ^ 1;
        } while (!is_boundary(b) || b == inner_prev);
        const std::int32_t boundary_next = next(b);
        if (boundary_next == inner_next)
            return -1;
        links.emplace_back(b, next(inner_prev));
        links.emplace_back(prev(inner_next), boundary_next);
        links.emplace_back(inner_prev, inner_next);
    }

    for (std::size_t i = 0; i < n; ++i)
        if (is_new[i])
            h[i] = new_edge(v[i], v[(i + 1) % n]);

    faces_.push_back();
    const std::int32_t f = face_count() - 1;
    fconn_[static_cast<std::size_t>(f)].halfedge = h[0];

    std::vector<bool> adjust(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ii = (i + 1) % n;
        const std::int32_t w = v[ii];
        const std::int32_t inner_prev = h[i], inner_next = h[ii];
        const std::int32_t outer_prev = inner_next ^ 1, outer_next = inner_prev ^ 1;
        auto& w_halfedge = vconn_[static_cast<std::size_t>(w)].halfedge;
        if (is_new[i] || is_new[ii]) {
            if (is_new[i] && !is_new[ii]) {
                links.emplace_back(prev(inner_next), outer_next);
                w_halfedge = outer_next;
            } else if (!is_new[i] && is_new[ii]) {
                links.emplace_back(outer_prev, next(inner_prev));
                w_halfedge = next(inner_prev);
            } else if (!valid_halfedge(w_halfedge)) {
                w_halfedge = outer_next;
                links.emplace_back(outer_prev, outer_next);
            } else {
                const std::int32_t b = w_halfedge;
                links.emplace_back(prev(b), outer_next);
                links.emplace_back(outer_prev, b);
            }
            links.emplace_back(inner_prev, inner_next);
        } else {
            adjust[ii] = w_halfedge == inner_next;
        }
        hconn(h[i]).face = f;
    }

    for (const auto& [a, b] : links) {
        hconn(a).next = b;
        hconn(b).prev = a;
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (!adjust[i])
            continue;
        auto& vh = vconn_[static_cast<std::size_t>(v[i])].halfedge;
        const std::int32_t start = vh;
        std::int32_t k = start;
        for (std::int32_t steps = 0; steps <= halfedge_count() && valid_halfedge(k); ++steps) {
            if (is_boundary(k)) {
                vh = k;
                break;
            }
            k = next(k ^ 1);
            if (k == start)
                break;
        }
    }
    mesh_list_dirty_ = true;
    return f;
}

std::vector<std::int32_t> model_3d::face_halfedges(std::int32_t f) const
{
    std::vector<std::int32_t> out;
    if (f < 0 || f >= face_count())
        return out;
    const std::int32_t start = face_halfedge(f);
    std::int32_t h = start;
    while (valid_halfedge(h) && static_cast<std::int32_t>(out.size()) <= halfedge_count()) {
        out.push_back(h);
        h = next(h);
        if (h == start)
            break;
    }
    return out;
}

std::array<std::int32_t, 3> model_3d::face_corners_begin(std::int32_t f) const
{
    std::array<std::int32_t, 3> out{-1, -1, -1};
    if (f < 0 || f >= face_count())
        return out;
    out[0] = face_halfedge(f);
    for (std::size_t i = 1; i < 3; ++i)
        out[i] = valid_halfedge(out[i - 1]) ? next(out[i - 1]) : -1;
    return out;
}

vec3 model_3d::face_normal(std::int32_t f) const
{
    const auto corners = face_halfedges(f);
    vec3 sum{0.0, 0.0, 0.0};
    if (corners.size() < 3)
        return sum;
    const auto& p = positions();
    const vec3 a = p[static_cast<std::size_t>(get_start_vertex(corners[0]))];
    for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        const vec3 c = cross(sub(p[static_cast<std::size_t>(get_start_vertex(corners[i]))], a),
                             sub(p[static_cast<std::size_t>(get_start_vertex(corners[i + 1]))], a));
        for (std::size_t k = 0; k < 3; ++k)
            sum[k] += c[k];
    }
    const double l = length(sum);
    if (l > 0.0)
        for (std::size_t k = 0; k < 3; ++k)
            sum[k] /= l;
    return sum;
}

property_handle<double> model_3d::add_cotangent_weights()
{
    property_handle<double> weights = edges_.add_property(0.0);
    const auto& p = positions();
    for (std::int32_t e = 0; e < edge_count(); ++e) {
        double w = 0.0;
        for (std::int32_t h : {2 * e, 2 * e + 1}) {
            const std::int32_t f = face_of(h);
            if (f < 0 || f >= face_count())
                continue;
            // The corner opposite the edge: the end of the next half-edge.
            const vec3 a = p[static_cast<std::size_t>(get_start_vertex(h))];
            const vec3 b = p[static_cast<std::size_t>(get_end_vertex(h))];
            const vec3 c = p[static_cast<std::size_t>(get_end_vertex(next(h)))];
            const vec3 u = sub(a, c), v = sub(b, c);
            const double cl = length(cross(u, v));
            if (cl != 0.0)
                w += 0.5 * dot(u, v) / cl;
        }
        weights[static_cast<std::size_t>(e)] = w;
    }
    return weights;
}

void model_3d::generate_texture_coordinates(int mode)
{
    const auto& p = positions();
    vec3 lo{0.0, 0.0, 0.0}, hi{0.0, 0.0, 0.0};
    if (!p.empty()) {
        lo = hi = p[0];
        for (const vec3& q : p)
            for (std::size_t k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], q[k]);
                hi[k] = std::max(hi[k], q[k]);
            }
    }
    const vec3 c{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const double l = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    for (auto& w : tex_index_.array->data())
        w.index = -1;
    tex_coords_.clear();
    if (mode < 1 || mode > 3)
        return;
    constexpr double pi = std::numbers::pi;
    for (std::int32_t f = 0; f < face_count(); ++f) {
        const auto corners = face_halfedges(f);
        std::vector<vec2> uv;
        bool wrap_u = false, wrap_v = false;
        for (std::int32_t h : corners) {
            const vec3& q = p[static_cast<std::size_t>(get_start_vertex(h))];
            if (mode == 1) {
                uv.push_back(vec2{(q[0] - lo[0]) / l, (q[1] - lo[1]) / l});
            } else if (mode == 2) {
                const double a = std::atan2(q[0] - c[0], q[2] - c[2]);
                uv.push_back(vec2{a / (2 * pi) + 0.5, (q[1] - lo[1]) / (hi[1] - lo[1])});
                wrap_u = wrap_u || a >= pi / 2;
            } else {
                vec3 d = sub(q, c);
                const double dl = length(d);
                for (std::size_t k = 0; k < 3; ++k)
                    d[k] = dl > 0.0 ? d[k] / dl : 0.0;
                const double hh = std::atan2(d[0], d[2]);
                const double g = std::asin(d[1]);
                uv.push_back(vec2{hh / (2 * pi) + 0.5, g / pi + 0.5});
                wrap_u = wrap_u || hh >= pi / 2;
                wrap_v = wrap_v || g >= pi / 2;
            }
        }
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (wrap_u && uv[i][0] < 0.25)
                uv[i][0] += 1.0;
            if (wrap_v && uv[i][1] < 0.25)
                uv[i][1] += 1.0;
            tex_coords_.push_back(vec3{uv[i][0], uv[i][1], 0.0});
            tex_coord_index(corners[i]) = static_cast<std::int32_t>(tex_coords_.size()) - 1;
        }
    }
    mesh_list_dirty_ = true;
}

void model_3d::append(const model_3d& other, const affine3x4& m)
{
    const std::int32_t base = vertex_count();
    const auto normal_base = static_cast<std::int32_t>(normals_.size());
    const auto tex_base = static_cast<std::int32_t>(tex_coords_.size());
    for (const vec3& q : other.positions()) {
        vec3 t;
        for (std::size_t r = 0; r < 3; ++r)
            t[r] = m(r, 0) * q[0] + m(r, 1) * q[1] + m(r, 2) * q[2] + m(r, 3);
        add_vertex(t);
    }
    normals_.insert(normals_.end(), other.normals_.begin(), other.normals_.end());
    tex_coords_.insert(tex_coords_.end(), other.tex_coords_.begin(), other.tex_coords_.end());
    for (std::int32_t f = 0; f < other.face_count(); ++f) {
        const auto source = other.face_halfedges(f);
        std::vector<std::int32_t> corners;
        for (std::int32_t h : source)
            corners.push_back(other.get_start_vertex(h) + base);
        const std::int32_t nf = add_face(corners);
        if (nf < 0)
            continue;
        const auto created = face_halfedges(nf);
        for (std::size_t i = 0; i < created.size() && i < source.size(); ++i) {
            const std::int32_t ni = other.normal_index(source[i]);
            const std::int32_t ti = other.tex_coord_index(source[i]);
            normal_index(created[i]) = ni < 0 ? -1 : ni + normal_base;
            tex_coord_index(created[i]) = ti < 0 ? -1 : ti + tex_base;
        }
    }
    update_bounds();
}

void model_3d::update_bounds()
{
    const auto& p = positions();
    if (p.empty()) {
        bbox_min_ = bbox_max_ = vec3{0.0, 0.0, 0.0};
    } else {
        bbox_min_ = bbox_max_ = p[0];
        for (const vec3& q : p)
            for (std::size_t k = 0; k < 3; ++k) {
                bbox_min_[k] = std::min(bbox_min_[k], q[k]);
                bbox_max_[k] = std::max(bbox_max_[k], q[k]);
            }
    }
    bbox_valid_ = true;
    vec3 half;
    for (std::size_t k = 0; k < 3; ++k) {
        center_[k] = (bbox_min_[k] + bbox_max_[k]) / 2.0;
        half[k] = (bbox_max_[k] - bbox_min_[k]) / 2.0;
    }
    radius_ = length(half);
    if (radius_ == 0.0)
        radius_ = 1.0;

    tex_bbox_ = quad2d();
    tex_bbox_.set_is_set(0);
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    for (const vec3& t : tex_coords_) {
        if (!tex_bbox_.is_set()) {
            umin = umax = t[0];
            vmin = vmax = t[1];
            tex_bbox_.set_is_set(1);
            continue;
        }
        umin = std::min(umin, t[0]);
        umax = std::max(umax, t[0]);
        vmin = std::min(vmin, t[1]);
        vmax = std::max(vmax, t[1]);
    }
    if (tex_bbox_.is_set())
        tex_bbox_.vertices() = {vec2{umin, vmin}, vec2{umin, vmax}, vec2{umax, vmax}, vec2{umax, vmin}};
    for (model_3d* child : get_children())
        child->update_bounds();
}

void model_3d::build_triangle_vertices(std::vector<gl::gl_vertex_t2f_n3f_v3f>& out,
                                       const std::vector<vec3>* replacement) const
{
    const auto& p = positions();
    auto position_of = [&](std::int32_t v) {
        if (replacement && v >= 0 && static_cast<std::size_t>(v) < replacement->size())
            return (*replacement)[static_cast<std::size_t>(v)];
        return p[static_cast<std::size_t>(v)];
    };
    auto corner = [&](std::int32_t h, bool with_normals, bool with_tex) {
        gl::gl_vertex_t2f_n3f_v3f out_vertex;
        if (with_tex) {
            const vec3& t = tex_coords_[static_cast<std::size_t>(tex_coord_index(h))];
            out_vertex.t[0] = static_cast<float>(t[0]);
            out_vertex.t[1] = static_cast<float>(t[1]);
        }
        if (with_normals) {
            const vec3& n = normals_[static_cast<std::size_t>(normal_index(h))];
            for (std::size_t k = 0; k < 3; ++k)
                out_vertex.n[k] = static_cast<float>(n[k]);
        }
        const vec3 q = position_of(get_start_vertex(h));
        for (std::size_t k = 0; k < 3; ++k)
            out_vertex.v[k] = static_cast<float>(q[k]);
        return out_vertex;
    };
    for (std::int32_t f = 0; f < face_count(); ++f) {
        const auto corners = face_halfedges(f);
        if (corners.size() < 3)
            continue;
        bool with_normals = !normals_.empty(), with_tex = !tex_coords_.empty();
        for (std::int32_t h : corners) {
            const std::int32_t ni = normal_index(h), ti = tex_coord_index(h);
            with_normals = with_normals && ni >= 0 && ni < static_cast<std::int32_t>(normals_.size());
            with_tex = with_tex && ti >= 0 && ti < static_cast<std::int32_t>(tex_coords_.size());
        }
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
            out.push_back(corner(corners[0], with_normals, with_tex));
            out.push_back(corner(corners[i], with_normals, with_tex));
            out.push_back(corner(corners[i + 1], with_normals, with_tex));
        }
    }
}

void model_3d::build_normal_lines(std::vector<float>& out, double line_length) const
{
    const double scale = std::fabs(line_length / 5.0);
    const auto& p = positions();
    for (std::int32_t f = 0; f < face_count(); ++f)
        for (std::int32_t h : face_halfedges(f)) {
            const std::int32_t ni = normal_index(h);
            // Corners without a valid normal draw no line.
            if (ni < 0 || ni >= static_cast<std::int32_t>(normals_.size()))
                continue;
            const vec3& q = p[static_cast<std::size_t>(get_start_vertex(h))];
            const vec3& n = normals_[static_cast<std::size_t>(ni)];
            for (std::size_t k = 0; k < 3; ++k)
                out.push_back(static_cast<float>(q[k]));
            for (std::size_t k = 0; k < 3; ++k)
                out.push_back(static_cast<float>(q[k] + n[k] * scale));
        }
}

void model_3d::draw(const std::vector<vec3>* replacement)
{
    if (face_count() > 0) {
        std::vector<gl::gl_vertex_t2f_n3f_v3f> triangles;
        build_triangle_vertices(triangles, replacement);
        gl::GFX::instance().draw_vertex_array(triangles, GL_TRIANGLES);
        return;
    }
    if (vertex_count() == 0)
        return;
    // Meshes without faces draw their vertices as points, coloured when
    // they carry vertex colours.
    const auto& p = positions();
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (vertex_colors_.array) {
            const vec3& c = (*vertex_colors_.array)[i];
            glColor3d(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
        }
        const vec3 q = replacement && i < replacement->size() ? (*replacement)[i] : p[i];
        glVertex3d(q[0], q[1], q[2]);
    }
    glEnd();
}

void model_3d::render(const std::vector<vec3>* replacement)
{
    drain_release_queue();
    if (config_singleton::get_toggle(menu_cs_fbx_enable_animation) && current_frame_ >= 0 &&
        current_frame_ < static_cast<std::int32_t>(frames_.size())) {
        frames_[static_cast<std::size_t>(current_frame_)]->render(replacement);
        current_frame_ = (current_frame_ + 1) % static_cast<std::int32_t>(frames_.size());
        return;
    }
    if (mesh_list_dirty_) {
        if (!mesh_list_)
            mesh_list_ = glGenLists(1);
        glNewList(mesh_list_, GL_COMPILE);
        draw(replacement);
        glEndList();
        mesh_list_dirty_ = false;
    }
    glCallList(mesh_list_);
}

void model_3d::render_normals(const vec3& colour, double line_length)
{
    if (normals_list_dirty_) {
        if (!normals_list_)
            normals_list_ = glGenLists(1);
        std::vector<float> lines;
        build_normal_lines(lines, line_length);
        glNewList(normals_list_, GL_COMPILE);
        glColor4d(colour[0], colour[1], colour[2], 1.0);
        glBegin(GL_LINES);
        for (std::size_t i = 0; i + 2 < lines.size(); i += 3)
            glVertex3f(lines[i], lines[i + 1], lines[i + 2]);
        glEnd();
        glEndList();
        normals_list_dirty_ = false;
    }
    glCallList(normals_list_);
}

} // namespace kesa::sg
