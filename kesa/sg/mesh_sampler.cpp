#include "kesa/sg/mesh_sampler.h"

#include <algorithm>
#include <cstdlib>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/vec3_ops.h"
#include "kesa/vision/dual_normal_space_sampler.h"
#include "kesa/vision/normal_space_sampling.h"

namespace kesa::sg {

namespace {

// Candidate sets of the normal-space modes are capped here.
constexpr std::int64_t max_candidates = 1000000;

vec3 scaled_sum(const vec3& acc, const vec3& p, double w)
{
    return vec3{acc[0] + w * p[0], acc[1] + w * p[1], acc[2] + w * p[2]};
}

vec3 normalised(const vec3& v)
{
    const double l = detail::length(v);
    if (!(l > 0.0))
        return vec3{0.0, 0.0, 0.0};
    return vec3{v[0] / l, v[1] / l, v[2] / l};
}

} // namespace

double unit_rand() { return static_cast<double>(std::rand()) / static_cast<double>(RAND_MAX); }

void mesh_sampler::sample(std::int64_t count)
{
    samples_.clear();
    if (!mesh_)
        return;
    const model_3d& m = *mesh_;
    if (sample_vertices_)
        for (std::int32_t v = 0; v < m.vertex_count(); ++v)
            samples_.push_back({{m.vertex_halfedge(v), v, 1.0}});
    if (sample_edges_)
        add_edge_samples();
    if (!sample_faces_ || m.face_count() == 0)
        return;
    const auto table = build_face_table();
    // A table without area finds a record only when the draw is exactly 0:
    // bound the draws so such a mesh ends with what it has.
    const std::int64_t wanted = std::max<std::int64_t>(count - static_cast<std::int64_t>(samples_.size()), 1);
    const std::int64_t max_draws = 4 * wanted + 64;
    std::int64_t draws = 0;
    do {
        add_random_face_sample(table);
        ++draws;
    } while (static_cast<std::int64_t>(samples_.size()) < count && draws < max_draws);
}

void mesh_sampler::add_edge_samples()
{
    const model_3d& m = *mesh_;
    for (std::int32_t e = 0; e < m.edge_count(); ++e) {
        const std::int32_t h0 = 2 * e;
        const std::int32_t h1 = 2 * e + 1;
        samples_.push_back({{h0, m.get_start_vertex(h0), 0.5}, {h1, m.get_start_vertex(h1), 0.5}});
    }
}

std::vector<mesh_sampler::face_record> mesh_sampler::build_face_table() const
{
    std::vector<face_record> table;
    if (!mesh_)
        return table;
    const model_3d& m = *mesh_;
    const auto& pos = m.positions();
    const auto corner = [&](std::int32_t h) { return pos[static_cast<std::size_t>(m.get_start_vertex(h))]; };
    double sum = 0.0;
    for (std::int32_t f = 0; f < m.face_count(); ++f) {
        const std::int32_t a = m.face_halfedge(f);
        if (a < 0 || a >= m.halfedge_count())
            continue;
        std::int32_t b = m.next(a);
        if (b < 0)
            continue;
        std::int32_t c = m.next(b);
        // A broken ring must not loop: a fan has fewer triangles than the
        // mesh has half-edges.
        for (std::int32_t guard = 0; c >= 0 && guard < m.halfedge_count(); ++guard) {
            const vec3 pa = corner(a);
            const double area = 0.5 * detail::length(detail::cross(detail::sub(corner(b), pa), detail::sub(corner(c), pa)));
            sum += area;
            table.push_back({sum, c, b, a});
            const std::int32_t d = m.next(c);
            if (d == a || d < 0)
                break;
            b = c;
            c = d;
        }
    }
    if (sum > 0.0)
        for (auto& r : table)
            r.cumulative_area /= sum;
    return table;
}

void mesh_sampler::add_random_face_sample(const std::vector<face_record>& table)
{
    const double t = unit_rand();
    const auto it = std::lower_bound(table.begin(), table.end(), t,
                                     [](const face_record& r, double v) { return r.cumulative_area < v; });
    if (it == table.end())
        return;
    double s1 = unit_rand();
    double s2 = unit_rand();
    if (s1 + s2 > 1.0) {
        s1 = 1.0 - s1;
        s2 = 1.0 - s2;
    }
    const double s3 = 1.0 - s1 - s2;
    const model_3d& m = *mesh_;
    samples_.push_back({{it->a, m.get_start_vertex(it->a), s1},
                        {it->b, m.get_start_vertex(it->b), s2},
                        {it->c, m.get_start_vertex(it->c), s3}});
}

void mesh_sampler::subsample(std::int64_t count)
{
    const std::size_t keep = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    while (samples_.size() > keep) {
        const std::size_t i = static_cast<std::size_t>(std::rand()) % samples_.size();
        std::swap(samples_[i], samples_.back());
        samples_.pop_back();
    }
}

void mesh_sampler::to_points(std::vector<vec3>& points, std::vector<vec3>& normals) const
{
    points.clear();
    normals.clear();
    if (!mesh_)
        return;
    const model_3d& m = *mesh_;
    const auto& pos = m.positions();
    for (const auto& s : samples_) {
        vec3 p{0.0, 0.0, 0.0};
        for (const auto& e : s)
            if (e.vertex >= 0 && e.vertex < m.vertex_count())
                p = scaled_sum(p, pos[static_cast<std::size_t>(e.vertex)], e.weight);
        points.push_back(p);
    }
    if (m.face_count() == 0)
        return;
    // Temporary normals: faces, then vertices and edges as the normalised
    // sums of the faces around them.
    std::vector<vec3> face_n(static_cast<std::size_t>(m.face_count()));
    std::vector<vec3> vertex_n(static_cast<std::size_t>(m.vertex_count()), vec3{0.0, 0.0, 0.0});
    for (std::int32_t f = 0; f < m.face_count(); ++f) {
        face_n[static_cast<std::size_t>(f)] = m.face_normal(f);
        for (std::int32_t h : m.face_halfedges(f)) {
            auto& acc = vertex_n[static_cast<std::size_t>(m.get_start_vertex(h))];
            acc = scaled_sum(acc, face_n[static_cast<std::size_t>(f)], 1.0);
        }
    }
    for (auto& n : vertex_n)
        n = normalised(n);
    const auto face_normal_of = [&](std::int32_t h) {
        if (h < 0 || h >= m.halfedge_count())
            return vec3{0.0, 0.0, 0.0};
        const std::int32_t f = m.face_of(h);
        return f >= 0 ? face_n[static_cast<std::size_t>(f)] : vec3{0.0, 0.0, 0.0};
    };
    for (const auto& s : samples_) {
        if (s.empty()) {
            normals.push_back(vec3{0.0, 0.0, 0.0});
        } else if (s.size() == 1) {
            const std::int32_t v = s[0].vertex;
            normals.push_back(v >= 0 && v < m.vertex_count() ? vertex_n[static_cast<std::size_t>(v)]
                                                              : vec3{0.0, 0.0, 0.0});
        } else if (s.size() == 2) {
            const std::int32_t h = s[0].halfedge;
            normals.push_back(normalised(scaled_sum(face_normal_of(h), face_normal_of(h ^ 1), 1.0)));
        } else {
            normals.push_back(face_normal_of(s[0].halfedge));
        }
    }
}

bool mesh_sampler::normal_space_candidates(std::int64_t count, std::vector<vec3>& out_points,
                                           std::vector<vec3>& out_normals, std::vector<vec3>& points,
                                           std::vector<vec3>& normals)
{
    out_points.clear();
    out_normals.clear();
    if (!mesh_ || count <= 0)
        return false;
    const model_3d& m = *mesh_;
    const std::int64_t total =
        static_cast<std::int64_t>(m.face_count()) + m.edge_count() + static_cast<std::int64_t>(m.vertex_count());
    if (total <= max_candidates) {
        sample(total);
    } else {
        sample(max_candidates);
        subsample(max_candidates);
    }
    to_points(points, normals);
    return true;
}

void mesh_sampler::sample_normal_space(std::int64_t count, std::vector<vec3>& points, std::vector<vec3>& normals)
{
    std::vector<vec3> cp;
    std::vector<vec3> cn;
    if (!normal_space_candidates(count, points, normals, cp, cn))
        return;
    vision::normal_space_sampling(vision::normal_space_options{}, static_cast<std::uint64_t>(count), cp, cn, points,
                                  normals);
}

void mesh_sampler::sample_dual_normal_space(std::int64_t count, std::vector<vec3>& points,
                                            std::vector<vec3>& normals)
{
    std::vector<vec3> cp;
    std::vector<vec3> cn;
    if (!normal_space_candidates(count, points, normals, cp, cn))
        return;
    vision::dual_normal_space_sampler selector{vision::dual_normal_space_options{}};
    selector.sample(static_cast<std::uint64_t>(count), cp, cn, points, normals);
}

} // namespace kesa::sg
