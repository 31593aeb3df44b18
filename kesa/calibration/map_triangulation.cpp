#include "kesa/calibration/map_triangulation.h"

#include <cmath>
#include <set>

#include "kesa/calibration/lbfgs.h"
#include "kesa/calibration/vec_ops.h"
#include "kesa/math/vectorn.h"

namespace kesa::calibration {
namespace {

using namespace ops;

vec3 unit(const vec3& v)
{
    const double n = norm(v);
    return n > 0.0 ? (1.0 / n) * v : vec3{};
}

// Minimises the reprojection error of all points in all views that saw
// them, a few iterations from the averaged candidates.
void refine_points(point_map& points, const model_map& models, const observation_maps& observations)
{
    if (points.empty())
        return;
    std::vector<double> x;
    x.reserve(3 * points.size());
    for (const auto& [id, p] : points)
        x.insert(x.end(), {p[0], p[1], p[2]});
    const double n = static_cast<double>(points.size()) * static_cast<double>(models.size());
    LBFGS::Params params(4);
    params.max_iterations = 10;
    params.parallel = false;
    auto objective = [&](const std::vector<double>& v, std::vector<double>& g) {
        std::fill(g.begin(), g.end(), 0.0);
        double cost = 0.0;
        math::matrixn parameter_jacobian;
        for (const auto& [view, model] : models) {
            const auto seen = observations.find(view);
            if (seen == observations.end())
                continue;
            std::size_t k = 0;
            for (const auto& [id, p] : points) {
                const auto o = seen->second.find(id);
                if (o != seen->second.end()) {
                    const vec3 x3{v[3 * k], v[3 * k + 1], v[3 * k + 2]};
                    vec2 uv;
                    double j[6];
                    model.project_with_jacobians(x3, uv, j, parameter_jacobian, false);
                    const double r0 = uv[0] - o->second.mean[0], r1 = uv[1] - o->second.mean[1];
                    const double s = pixel_weight(o->second.variance) / n;
                    cost += s / 2 * (r0 * r0 + r1 * r1);
                    for (int c = 0; c < 3; ++c)
                        g[3 * k + c] += s * (j[c] * r0 + j[3 + c] * r1);
                }
                ++k;
            }
        }
        return cost;
    };
    LBFGS(params).minimize(x, objective, verbose_progress(false));
    std::size_t k = 0;
    for (auto& [id, p] : points) {
        p = vec3{x[3 * k], x[3 * k + 1], x[3 * k + 2]};
        ++k;
    }
}

} // namespace

point_map triangulate_camera_pair(const map_triangulation_options& options,
                                  const std::map<std::uint64_t, pixel_prior>& a,
                                  const std::map<std::uint64_t, pixel_prior>& b, const projection_model& model_a,
                                  const projection_model& model_b)
{
    point_map out;
    const vec3 ca = model_a.position(), cb = model_b.position();
    const double cos_limit = std::abs(std::cos(options.min_angle * M_PI / 180.0));
    for (const auto& [id, pa] : a) {
        const auto pb = b.find(id);
        if (pb == b.end())
            continue;
        const vec3 da = unit(model_a.back_project(pa.mean, 1.0) - ca);
        const vec3 db = unit(model_b.back_project(pb->second.mean, 1.0) - cb);
        if (std::abs(dot(da, db)) > cos_limit)
            continue;
        vec3 x;
        if (ray{ca, da}.closest_approach(ray{cb, db}, x) > options.max_ray_gap)
            continue;
        if (!model_a.is_in_front(x) || !model_b.is_in_front(x))
            continue;
        const double ra = norm(x - ca), rb = norm(x - cb);
        if (ra < options.min_distance || ra > options.max_distance || rb < options.min_distance ||
            rb > options.max_distance)
            continue;
        out[id] = x;
    }
    return out;
}

point_map triangulate_from_maps(const map_triangulation_options& options, const model_map& models,
                                const observation_maps& observations)
{
    const auto pairs = view_pairs(models);
    std::map<std::uint64_t, std::vector<vec3>> candidates;
    std::map<std::uint64_t, std::set<std::uint64_t>> views;
    std::size_t done = 0;
    for (const auto& [a, b] : pairs) {
        if (options.cancelled && options.cancelled())
            continue;
        const auto oa = observations.find(a), ob = observations.find(b);
        if (oa == observations.end() || ob == observations.end())
            continue;
        for (const auto& [id, x] : triangulate_camera_pair(options, oa->second, ob->second, models.at(a), models.at(b))) {
            candidates[id].push_back(x);
            views[id].insert({a, b});
        }
        ++done;
        if (options.progress)
            options.progress(static_cast<double>(done) * 0.5 / static_cast<double>(pairs.size()));
    }
    if (options.cancelled && options.cancelled())
        return {};
    point_map kept;
    for (const auto& [id, list] : candidates) {
        vec3 mean;
        for (const vec3& x : list)
            mean = mean + x;
        mean = (1.0 / static_cast<double>(list.size())) * mean;
        if (static_cast<std::int64_t>(views[id].size()) < options.min_views)
            continue;
        if (options.use_bbox) {
            const mat3x4& t = options.bbox_transform;
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const double c = t(k, 0) * mean[0] + t(k, 1) * mean[1] + t(k, 2) * mean[2] + t(k, 3);
                inside = inside && options.bbox_min[k] <= c && c <= options.bbox_max[k];
            }
            if (!inside)
                continue;
        }
        kept[id] = mean;
    }
    if (options.optimize)
        refine_points(kept, models, observations);
    return kept;
}

} // namespace kesa::calibration
