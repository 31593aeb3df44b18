// Bounds of a primitive's mesh, the vertices near a ray through a lazily
// built partition of the vertices into boxes, and the nearest ray hit on
// the mesh's faces.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kesa/monitoring/profiler.h"
#include "kesa/sg/mesh_picking.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/primitive.h"

namespace kesa::sg {

namespace {

// Leaves hold fewer points than this.
constexpr std::size_t leaf_points = 500;
// Halving a box this often leaves no room to separate anything further: a
// cluster of (nearly) coincident points ends as one leaf here.
constexpr int max_depth = 48;

using vec3f = math::vector<3, float>;

vec3f to_float(const vec3& v)
{
    return vec3f{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}
vec3f sub(const vec3f& a, const vec3f& b) { return vec3f{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3f cross(const vec3f& a, const vec3f& b)
{
    return vec3f{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const vec3f& a, const vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool all_coincident(const std::vector<vec3>& points)
{
    return std::all_of(points.begin(), points.end(), [&](const vec3& p) { return p == points.front(); });
}

void build_partition(const vec3& lo, const vec3& hi, int axis, int depth, std::vector<vec3> points,
                     std::vector<vertex_box>& leaves)
{
    if (points.empty())
        return;
    if (points.size() < leaf_points || depth >= max_depth || all_coincident(points)) {
        leaves.push_back(vertex_box{lo, hi, true, std::move(points)});
        return;
    }
    const auto a = static_cast<std::size_t>(axis);
    const double c = 0.5 * (lo[a] + hi[a]);
    vec3 lower_hi = hi;
    lower_hi[a] = c;
    vec3 upper_lo = lo;
    upper_lo[a] = c;
    std::vector<vec3> lower;
    std::vector<vec3> upper;
    for (const vec3& p : points) {
        bool inside = true;
        for (std::size_t k = 0; k < 3; ++k)
            inside = inside && p[k] >= lo[k] && p[k] <= lower_hi[k];
        (inside ? lower : upper).push_back(p);
    }
    points.clear();
    points.shrink_to_fit();
    const int next = (axis + 1) % 3;
    build_partition(lo, lower_hi, next, depth + 1, std::move(lower), leaves);
    build_partition(upper_lo, hi, next, depth + 1, std::move(upper), leaves);
}

} // namespace

float ray_triangle_distance(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b, const vec3& c)
{
    const vec3f o = to_float(origin);
    const vec3f d = to_float(direction);
    const vec3f fa = to_float(a);
    const vec3f e1 = sub(to_float(b), fa);
    const vec3f e2 = sub(to_float(c), fa);
    const vec3f p = cross(d, e2);
    const float det = dot(e1, p);
    if (std::abs(det) < 1e-5f)
        return 0.0f;
    const float inv = 1.0f / det;
    const vec3f s = sub(o, fa);
    const float u = dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return 0.0f;
    const vec3f q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return 0.0f;
    const float t = dot(e2, q) * inv;
    return std::abs(t) > 1e-5f ? t : 0.0f;
}

bool ray_hits_box(const vec3& origin, const vec3& direction, const vec3& min, const vec3& max)
{
    const double big = std::numeric_limits<double>::max();
    double t_min = -big;
    double t_max = big;
    for (std::size_t k = 0; k < 3; ++k) {
        if (!(std::abs(direction[k]) > std::numeric_limits<double>::epsilon()))
            continue;
        double t1 = (min[k] - origin[k]) / direction[k];
        double t2 = (max[k] - origin[k]) / direction[k];
        if (t1 > t2)
            std::swap(t1, t2);
        if (t_min > t2 || t1 > t_max)
            return false;
        t_min = std::max(t_min, t1);
        t_max = std::min(t_max, t2);
    }
    return t_max >= 0.0 && t_max < big;
}

vec3 primitive::get_model_bbox_min(bool world) const
{
    const auto mesh = get_model();
    if (!mesh)
        return vec3{0.0, 0.0, 0.0};
    return world ? to_world(mesh->bbox_min_, false) : mesh->bbox_min_;
}

vec3 primitive::get_model_bbox_max(bool world) const
{
    const auto mesh = get_model();
    if (!mesh)
        return vec3{1.0, 1.0, 1.0};
    return world ? to_world(mesh->bbox_max_, false) : mesh->bbox_max_;
}

std::vector<vec3> primitive::find_ray_vertices(const vec3& origin, const vec3& direction)
{
    if (vertex_boxes_.empty()) {
        monitoring::profile_scope section("Bbox hierarchy construction");
        build_partition(get_model_bbox_min(false), get_model_bbox_max(false), 0, 0, get_frozen_vertices(false),
                        vertex_boxes_);
    }
    std::vector<vec3> out;
    if (direction[0] == 0.0 && direction[1] == 0.0 && direction[2] == 0.0)
        return out;
    for (const vertex_box& box : vertex_boxes_)
        if (box.valid && ray_hits_box(origin, direction, box.min, box.max))
            out.insert(out.end(), box.points.begin(), box.points.end());
    return out;
}

bool primitive::intersect_ray(const vec3& origin, const vec3& direction, vec3& hit, double min_distance) const
{
    const auto mesh = get_model();
    if (!mesh)
        return false;
    const model_3d& m = *mesh;
    const affine3x4 w = get_world_matrix(false);
    const auto corner = [&](std::int32_t h) {
        return math::transform_point(w, m.positions()[static_cast<std::size_t>(m.get_start_vertex(h))]);
    };
    bool found = false;
    double best = 0.0;
    for (std::int32_t f = 0; f < m.face_count(); ++f) {
        const std::vector<std::int32_t> ring = m.face_halfedges(f);
        if (ring.size() < 3)
            continue;
        const vec3 a = corner(ring[0]);
        for (std::size_t k = 1; k + 1 < ring.size(); ++k) {
            const double t = ray_triangle_distance(origin, direction, a, corner(ring[k]), corner(ring[k + 1]));
            if (t == 0.0)
                continue;
            if (!(t > 0.0 || min_distance < 0.0) || !(std::abs(t) > min_distance || min_distance < 0.0))
                continue;
            if (found && !(std::abs(t) < best))
                continue;
            found = true;
            best = std::abs(t);
            for (std::size_t r = 0; r < 3; ++r)
                hit[r] = origin[r] + t * direction[r];
        }
    }
    return found;
}

} // namespace kesa::sg
