#include "kesa/calibration/resection_solver.h"

#include <algorithm>
#include <cmath>

#include "kesa/calibration/bundle_adjustment_ceres.h"
#include "kesa/calibration/bundle_adjustment_lbfgs.h"
#include "kesa/calibration/dlt.h"
#include "kesa/calibration/geometry.h"
#include "kesa/calibration/ransac.h"
#include "kesa/calibration/vec_ops.h"
#include "kesa/vision/epnp_solver.h"

namespace kesa::calibration {

using namespace ops;

projection_model resection_solver::solve(const resection_problem& problem)
{
    intrinsics_ = problem.intrinsics;
    extrinsics_ = problem.extrinsics;
    observations_ = problem.observations;
    reconstruction_ = problem.reconstruction;
    model_ = projection_model{};
    std::erase_if(observations_, [this](const auto& e) { return !reconstruction_.positions.count(e.first); });
    std::erase_if(reconstruction_.positions, [this](const auto& e) { return !observations_.count(e.first); });
    const std::vector<std::uint64_t> ids = inlier_ids();
    double score = 1.7976931348623157e308;
    if (ids.size() < minimal_count())
        return model_;
    if (options_.point_layout == 2)
        options_.point_layout = is_planar() ? 1 : 0;
    const bool ok = options_.robust && ids.size() > minimal_count() ? robust_fit(ids, score) : fit(ids, model_, score);
    if (ok && options_.refine && options_.refine_max_error > score)
        refine();
    return model_;
}

std::vector<std::uint64_t> resection_solver::inlier_ids() const
{
    std::vector<std::uint64_t> ids;
    for (const auto& [id, obs] : observations_)
        ids.push_back(id);
    return ids;
}

bool resection_solver::is_planar() const
{
    std::vector<vec3> points;
    for (const auto& [id, prior] : reconstruction_.positions)
        points.push_back(prior.mean);
    const plane_fit pf = fit_plane_to_points(points);
    double lo = 1.7976931348623157e308, hi = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double sigma = std::sqrt(pf.svd.w[i]);
        lo = std::min(lo, sigma);
        hi = std::max(hi, sigma);
    }
    return options_.planarity_ratio * hi > lo;
}

double resection_solver::reprojection_error(std::uint64_t id, const projection_model& model) const
{
    const vec2 uv = model.project(reconstruction_.positions.at(id).mean);
    const vec2& o = observations_.at(id).mean;
    return std::hypot(uv[0] - o[0], uv[1] - o[1]);
}

bool resection_solver::fit(const std::vector<std::uint64_t>& ids, projection_model& model, double& score) const
{
    mat3x4 p;
    bool ok = true;
    const mat3 k = intrinsics_.intrinsic_matrix();
    const mat3 k_inv = k.inverse();
    auto bearing = [&k_inv](const vec2& uv) { return mul(k_inv, vec3{uv[0], uv[1], 1.0}); };
    if (options_.point_layout == 0) {
        std::vector<dlt_correspondence> list;
        for (std::uint64_t id : ids) {
            const vec3 n = bearing(observations_.at(id).mean);
            const vec2 u = undistort(vec2{n[0] / n[2], n[1] / n[2]}, intrinsics_.lens_type,
                                     intrinsics_.radial_distortion.mean);
            const vec3 q = mul(k, vec3{u[0], u[1], 1.0});
            list.push_back({reconstruction_.positions.at(id).mean, vec3{q[0] / q[2], q[1] / q[2], 1.0}});
        }
        p = projection_matrix_dlt(list);
    } else if (options_.point_layout == 1) {
        std::vector<vision::point_bearing> pairs;
        for (std::uint64_t id : ids)
            pairs.push_back({reconstruction_.positions.at(id).mean, bearing(observations_.at(id).mean)});
        mat3x4 pose;
        double error = 0.0;
        ok = vision::epnp_solver().solve(pairs, pose, error);
        p = math::multiply(k, pose);
    }
    std::size_t behind = 0;
    for (std::uint64_t id : ids) {
        const vec3& x = reconstruction_.positions.at(id).mean;
        behind += p(2, 0) * x[0] + p(2, 1) * x[1] + p(2, 2) * x[2] + p(2, 3) < 0.0;
    }
    if (behind >= ids.size() / 2)
        for (int i = 0; i < 12; ++i)
            p[i] = -p[i];
    model.set_projection_matrix(p);
    model.set_lens_type(intrinsics_.lens_type);
    model.set_radial_distortion(intrinsics_.radial_distortion.mean);
    std::vector<point_correspondence> list;
    for (std::uint64_t id : ids)
        list.push_back({reconstruction_.positions.at(id).mean, observations_.at(id).mean});
    score = model.mean_reprojection_error(list);
    return ok;
}

bool resection_solver::robust_fit(const std::vector<std::uint64_t>& ids, double& score)
{
    median_ransac<projection_model> estimator;
    estimator.min_points = options_.min_points;
    estimator.min_inliers = options_.min_inliers;
    estimator.max_iterations = options_.max_iterations;
    estimator.hypothesis = [this](const std::vector<std::uint64_t>& s, projection_model& m, double& e) {
        return fit(s, m, e);
    };
    estimator.error = [this](std::uint64_t id, const projection_model& m) { return reprojection_error(id, m); };
    estimator.inlier_test = [this](std::uint64_t id, const projection_model& m) {
        return reprojection_error(id, m) <= options_.inlier_distance;
    };
    std::vector<std::uint64_t> inliers;
    bool ok = estimator.run(ids, model_, inliers, score);
    std::map<std::uint64_t, pixel_prior> kept;
    for (std::uint64_t id : inliers)
        kept.emplace(id, observations_.at(id));
    observations_ = std::move(kept);
    if (!ok && inliers.size() == minimal_count())
        ok = fit(inliers, model_, score);
    return ok;
}

void resection_solver::refine()
{
    priors p;
    p.intrinsics[0] = intrinsics_;
    p.extrinsics[0] = extrinsics_;
    p.pixels[0] = observations_;
    p.reconstruction = reconstruction_;
    point_map points;
    for (const auto& [id, prior] : reconstruction_.positions)
        points[id] = prior.mean;
    const model_map models{{0, model_}};
    if (options_.adjuster == 0) {
        bundle_adjustment_lbfgs adjuster(options_.adjustment);
        adjuster.solve(p, models, points);
        model_ = adjuster.models().at(0);
    } else {
        bundle_adjustment_ceres adjuster(options_.adjustment);
        adjuster.solve(p, models, points);
        model_ = adjuster.models().at(0);
    }
}

} // namespace kesa::calibration
