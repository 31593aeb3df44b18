#include "kesa/sg/surface_reconstruction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>

#include "kesa/calibration/geometry.h"
#include "kesa/math/geom/delaunay.h"
#include "kesa/math/kd_tree.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/vec3_ops.h"
#include "kesa/vision/sparse_icp.h"

namespace kesa::sg {

namespace co3ne {

namespace {

using detail::cross;
using detail::dot;
using detail::sub;

vec3 normalised(const vec3& v)
{
    const double l = detail::length(v);
    return l > 0.0 ? vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

// Flips normals so that neighbours agree: a spanning tree over the
// neighbour graph grown along the smallest turns, each group seeded at its
// point farthest out along x, whose normal must point away from the group.
void orient(const std::vector<vec3>& points, std::vector<vec3>& normals, const math::kd_tree& tree, std::size_t k)
{
    const std::size_t n = points.size();
    std::vector<std::vector<std::uint64_t>> neighbours(n);
    for (std::size_t i = 0; i < n; ++i)
        neighbours[i] = tree.k_nearest(points[i], k);
    // The graph is made symmetric so that a group is reached from any seed.
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint64_t j : std::vector<std::uint64_t>(neighbours[i]))
            if (j < n && j != i)
                neighbours[j].push_back(i);

    std::vector<bool> done(n, false);
    for (;;) {
        // Members of the next group are found first to place its seed.
        std::size_t start = n;
        for (std::size_t i = 0; i < n && start == n; ++i)
            if (!done[i])
                start = i;
        if (start == n)
            return;
        std::vector<std::size_t> group;
        std::vector<bool> seen(n, false);
        std::vector<std::size_t> stack{start};
        seen[start] = true;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            group.push_back(i);
            for (std::uint64_t j : neighbours[i])
                if (j < n && !done[j] && !seen[j]) {
                    seen[j] = true;
                    stack.push_back(j);
                }
        }
        vec3 centre{0.0, 0.0, 0.0};
        std::size_t seed = group.front();
        for (std::size_t i : group) {
            for (std::size_t c = 0; c < 3; ++c)
                centre[c] += points[i][c] / static_cast<double>(group.size());
            if (points[i][0] > points[seed][0])
                seed = i;
        }
        if (dot(normals[seed], sub(points[seed], centre)) < 0.0)
            normals[seed] = vec3{-normals[seed][0], -normals[seed][1], -normals[seed][2]};

        using entry = std::pair<double, std::pair<std::size_t, std::size_t>>; // cost, (from, to)
        std::priority_queue<entry, std::vector<entry>, std::greater<>> queue;
        auto push_from = [&](std::size_t i) {
            done[i] = true;
            for (std::uint64_t j : neighbours[i])
                if (j < n && !done[j])
                    queue.push({1.0 - std::abs(dot(normals[i], normals[j])), {i, j}});
        };
        push_from(seed);
        while (!queue.empty()) {
            const auto [from, to] = queue.top().second;
            queue.pop();
            if (done[to])
                continue;
            if (dot(normals[from], normals[to]) < 0.0)
                normals[to] = vec3{-normals[to][0], -normals[to][1], -normals[to][2]};
            push_from(to);
        }
    }
}

} // namespace

std::vector<vec3> estimate_normals(const std::vector<vec3>& points, std::size_t k, bool reorient)
{
    if (points.empty())
        return {};
    std::vector<vec3> normals = vision::estimate_normals(points, std::max<std::size_t>(k, 3));
    if (reorient) {
        const math::kd_tree tree(points);
        orient(points, normals, tree, std::max<std::size_t>(k, 3));
    }
    return normals;
}

void smooth(std::vector<vec3>& points, std::size_t k, int steps)
{
    if (points.size() < 3)
        return;
    for (int step = 0; step < steps; ++step) {
        const math::kd_tree tree(points);
        std::vector<vec3> moved(points.size());
        std::vector<vec3> near;
        for (std::size_t i = 0; i < points.size(); ++i) {
            near.clear();
            for (std::uint64_t j : tree.k_nearest(points[i], std::max<std::size_t>(k, 3)))
                near.push_back(points[j]);
            const auto fit = calibration::fit_plane_to_points(near);
            const vec3 n{fit.svd.v(0, 2), fit.svd.v(1, 2), fit.svd.v(2, 2)};
            const double d = dot(sub(points[i], fit.centroid), n);
            moved[i] = std::isfinite(d) ? vec3{points[i][0] - d * n[0], points[i][1] - d * n[1], points[i][2] - d * n[2]}
                                        : points[i];
        }
        points.swap(moved);
    }
}

std::vector<std::array<std::int32_t, 3>> reconstruct(const std::vector<vec3>& points,
                                                     const std::vector<vec3>& normals, std::size_t k,
                                                     double radius)
{
    std::vector<std::array<std::int32_t, 3>> result;
    if (points.size() < 3 || normals.size() != points.size() || !(radius > 0.0))
        return result;
    const math::kd_tree tree(points);
    const double r2 = radius * radius;
    // How many of its corners' local triangulations hold each triangle.
    std::map<std::array<std::int32_t, 3>, int> votes;
    std::vector<math::delaunay::xyz> local;
    std::vector<math::delaunay::itriangle> triangles;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const vec3& p = points[i];
        const vec3 n = normalised(normals[i]);
        // A tangent basis: u across the normal's smallest component.
        const vec3 axis = std::abs(n[0]) < 0.6 ? vec3{1.0, 0.0, 0.0} : vec3{0.0, 1.0, 0.0};
        const vec3 u = normalised(cross(n, axis)), v = cross(n, u);
        local.clear();
        for (std::uint64_t j : tree.k_nearest(p, std::max<std::size_t>(k, 3))) {
            const vec3 d = sub(points[j], p);
            if (j != i && dot(d, d) >= r2)
                continue;
            local.push_back({dot(d, u), dot(d, v), static_cast<double>(j)});
        }
        if (local.size() < 3)
            continue;
        std::sort(local.begin(), local.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        const int nv = static_cast<int>(local.size());
        local.resize(local.size() + 3);
        triangles.assign(static_cast<std::size_t>(4 * nv + 4), {});
        int count = 0;
        math::delaunay::triangulate(nv, local.data(), triangles.data(), count);
        for (int t = 0; t < count; ++t) {
            const auto& tri = triangles[static_cast<std::size_t>(t)];
            if (tri.p1 >= nv || tri.p2 >= nv || tri.p3 >= nv)
                continue; // touches the enclosing triangle
            std::array<std::int32_t, 3> key{static_cast<std::int32_t>(local[static_cast<std::size_t>(tri.p1)].z),
                                            static_cast<std::int32_t>(local[static_cast<std::size_t>(tri.p2)].z),
                                            static_cast<std::int32_t>(local[static_cast<std::size_t>(tri.p3)].z)};
            if (std::find(key.begin(), key.end(), static_cast<std::int32_t>(i)) == key.end())
                continue; // only the triangles around this point are its vote
            std::sort(key.begin(), key.end());
            ++votes[key];
        }
    }
    for (const auto& [key, count] : votes) {
        if (count < 3)
            continue;
        std::array<std::int32_t, 3> tri = key;
        const vec3& a = points[static_cast<std::size_t>(tri[0])];
        const vec3& b = points[static_cast<std::size_t>(tri[1])];
        const vec3& c = points[static_cast<std::size_t>(tri[2])];
        vec3 sum{0.0, 0.0, 0.0};
        for (std::int32_t corner : tri)
            for (std::size_t m = 0; m < 3; ++m)
                sum[m] += normals[static_cast<std::size_t>(corner)][m];
        if (dot(cross(sub(b, a), sub(c, a)), sum) < 0.0)
            std::swap(tri[1], tri[2]);
        result.push_back(tri);
    }
    return result;
}

} // namespace co3ne

namespace {

struct clip_box {
    vec3 lower{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
               -std::numeric_limits<double>::max()};
    vec3 upper{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::max()};
    bool holds(const vec3& p) const
    {
        for (std::size_t k = 0; k < 3; ++k)
            if (p[k] < lower[k] || p[k] > upper[k])
                return false;
        return true;
    }
};

clip_box box_of(mesh_tools& tools)
{
    clip_box box;
    if (tools.bounding_box_id_ == -1)
        return box;
    primitive* p = tools.scene_.get_primitive(tools.bounding_box_id_);
    // A box primitive without a mesh has no box to give: nothing is clipped.
    if (!p || !p->get_model())
        return box;
    const vec3 a = p->get_model_bbox_min(true), b = p->get_model_bbox_max(true);
    for (std::size_t k = 0; k < 3; ++k) {
        box.lower[k] = std::min(a[k], b[k]);
        box.upper[k] = std::max(a[k], b[k]);
    }
    return box;
}

} // namespace

void reconstruct_selected_meshes(mesh_tools& tools, int smoothing_steps, double radius, int neighbour_count)
{
    const auto selected = tools.scene_.get_selected_primitives();
    const clip_box box = box_of(tools);
    const std::size_t k = static_cast<std::size_t>(std::max(neighbour_count, 3));
    for (primitive* p : selected) {
        if (p->type() != object_type)
            continue;
        const auto mesh = p->get_model();
        if (!mesh)
            continue;
        std::vector<vec3> points, colours;
        const bool coloured = mesh->vertex_colors_.array != nullptr;
        for (std::size_t i = 0; i < mesh->positions().size(); ++i)
            if (box.holds(mesh->positions()[i])) {
                points.push_back(mesh->positions()[i]);
                if (coloured)
                    colours.push_back(mesh->vertex_colors_[i]);
            }

        // The smoothing fits its own planes, so the unoriented first estimate
        // has nothing to hand on and is not made separately.
        co3ne::smooth(points, k, smoothing_steps);
        const std::vector<vec3> normals = co3ne::estimate_normals(points, k, true);
        const auto triangles = co3ne::reconstruct(points, normals, k, radius);

        model_3d& m = *mesh;
        m.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            m.add_vertex(points[i]);
            m.normals_.push_back(normals[i]);
            // The emptied mesh keeps its colour array: the points keep their
            // colours rather than turning black.
            if (coloured)
                m.vertex_colors_[i] = colours[i];
        }
        for (const auto& t : triangles) {
            const std::int32_t before = m.vertex_count();
            const std::int32_t f = m.add_triangle(t[0], t[1], t[2]);
            if (f < 0)
                continue;
            // A triangle that would make an edge or vertex non-manifold lands
            // on copies of its corners, which need their normals too.
            for (std::int32_t v = before; v < m.vertex_count(); ++v)
                m.normals_.push_back(normals[static_cast<std::size_t>(t[static_cast<std::size_t>(v - before) % 3])]);
            for (std::int32_t h : m.face_halfedges(f))
                m.normal_index(h) = m.tex_coord_index(h) = m.get_start_vertex(h);
        }
        m.generate_texture_coordinates(tools.uv_map_type_);
        m.update_bounds();
        const std::lock_guard<std::mutex> lock(tools.callbacks_mutex_);
        for (const auto& callback : tools.change_callbacks_)
            if (callback)
                callback(m);
    }
}

} // namespace kesa::sg
