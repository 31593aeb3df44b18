// Ear clipping of concave polygon faces, run after mesh import so that
// polygons the drawing would fan across their concave corner come out right.
#include <cmath>
#include <limits>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

using detail::dot;
using detail::sub;
double distance(const vec3& a, const vec3& b) { return detail::length(sub(a, b)); }

constexpr double inside_epsilon = 1e-8;

} // namespace

std::int32_t model_3d::face_corner_count(std::int32_t f) const
{
    if (f < 0 || f >= face_count() || !valid_halfedge(face_halfedge(f)))
        return 0;
    const std::int32_t first = face_halfedge(f);
    std::int32_t count = 0;
    for (std::int32_t h = first; valid_halfedge(h) && count <= halfedge_count(); h = next(h)) {
        ++count;
        if (next(h) == first)
            break;
    }
    return count;
}

vec3 model_3d::corner_normal(std::int32_t h) const
{
    const auto& p = positions();
    const vec3& c = p[static_cast<std::size_t>(get_start_vertex(h))];
    const vec3& before = p[static_cast<std::size_t>(get_start_vertex(prev(h)))];
    const vec3& after = p[static_cast<std::size_t>(get_start_vertex(next(h)))];
    const vec3 n = detail::cross(sub(c, before), sub(after, before));
    return vec3{0.5 * n[0], 0.5 * n[1], 0.5 * n[2]};
}

std::int32_t model_3d::find_best_ear(std::int32_t f, const vec3& normal) const
{
    if (f < 0 || f >= face_count() || !valid_halfedge(face_halfedge(f)))
        return -1;
    const auto ring = face_halfedges(f);
    const auto& p = positions();
    auto at = [&p, this](std::int32_t h) { return p[static_cast<std::size_t>(get_start_vertex(h))]; };
    double best = std::numeric_limits<double>::max();
    std::int32_t result = -1;
    for (std::int32_t c : ring) {
        // A ring that passes a vertex twice: cutting here would join the
        // vertex to itself.
        if (get_start_vertex(prev(c)) == get_start_vertex(next(c)))
            continue;
        if (dot(normal, corner_normal(c)) <= inside_epsilon)
            continue;
        const vec3 a = at(prev(c)), b = at(c), d = at(next(c));
        bool empty = true;
        for (std::int32_t w : ring) {
            const vec3 x = at(w);
            if (dot(normal, detail::cross(sub(b, a), sub(x, a))) > inside_epsilon &&
                dot(normal, detail::cross(sub(d, b), sub(x, b))) > inside_epsilon &&
                dot(normal, detail::cross(sub(a, d), sub(x, d))) > inside_epsilon) {
                empty = false;
                break;
            }
        }
        if (!empty)
            continue;
        // Circumradius over twice the inradius: 1 when equilateral.
        const double la = distance(b, a), lb = distance(d, b), lc = distance(a, d);
        const double s = (la + lb + lc) / 2.0;
        const double q = la * lb * lc / (8.0 * (s - la) * (s - lb) * (s - lc));
        if (q < best) { // false for a ratio that is not a number
            best = q;
            result = c;
        }
    }
    return result;
}

void model_3d::triangulate_concave_face(std::int32_t f)
{
    const std::int32_t corners = face_corner_count(f);
    const vec3 n = face_normal(f);
    for (std::int32_t step = 0; step + 3 < corners; ++step) {
        const std::int32_t d = find_best_ear(f, n);
        if (!valid_halfedge(d))
            continue;
        const std::int32_t e = prev(d), f2 = prev(e), g = next(d);
        // The cut runs from e's vertex to g's: a goes that way round the rest
        // of the face, its twin a + 1 back round the ear.
        const std::int32_t a = new_edge(get_start_vertex(e), get_start_vertex(g));
        halfedges_.copy(static_cast<std::size_t>(e), static_cast<std::size_t>(a));
        halfedges_.copy(static_cast<std::size_t>(g), static_cast<std::size_t>(a + 1));
        faces_.push_back();
        const std::int32_t ear = face_count() - 1;
        faces_.copy(static_cast<std::size_t>(f), static_cast<std::size_t>(ear));

        fconn_[static_cast<std::size_t>(ear)].halfedge = d;
        hconn(a + 1) = {ear, get_start_vertex(g), e, d};
        hconn(d).next = a + 1;
        hconn(e).prev = a + 1;
        hconn(d).face = hconn(e).face = ear;

        fconn_[static_cast<std::size_t>(f)].halfedge = a;
        hconn(a) = {f, get_start_vertex(e), g, f2};
        hconn(f2).next = a;
        hconn(g).prev = a;
    }
    mesh_list_dirty_ = true;
}

} // namespace kesa::sg
