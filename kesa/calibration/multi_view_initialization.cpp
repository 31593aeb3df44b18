// The initialisation stages of the multi-view calibration: pairwise
// two-view estimation, structure from motion over view pairs, and the
// initialisation from given models with the resection of the other views.
#include <algorithm>
#include <set>

#include "kesa/calibration/geometry.h"
#include "kesa/calibration/multi_view_calibration.h"
#include "kesa/calibration/ransac.h"
#include "kesa/calibration/resection_solver.h"

namespace kesa::calibration {
namespace {

mat3 lookup_or_identity(const std::map<std::uint64_t, mat3>& m, std::uint64_t id)
{
    const auto it = m.find(id);
    return it == m.end() ? mat3{} : it->second;
}

projection_model model_from(const mat3& k, const mat3x4& pose)
{
    projection_model m;
    m.set_projection_matrix(math::multiply(k, pose));
    return m;
}

vec3 apply(const mat4& t, const vec3& p)
{
    double q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = t(r, 0) * p[0] + t(r, 1) * p[1] + t(r, 2) * p[2] + t(r, 3);
    return {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
}

} // namespace

std::vector<std::uint64_t> multi_view_calibration::common_points(const view_pair& pair) const
{
    const auto& a = priors_.pixels.at(pair.first);
    const auto& b = priors_.pixels.at(pair.second);
    std::vector<std::uint64_t> out;
    for (const auto& [id, p] : a)
        if (b.count(id))
            out.push_back(id);
    return out;
}

bool multi_view_calibration::fit_two_view(const view_pair& pair, const std::vector<std::uint64_t>& ids,
                                          fundamental_matrix& model, double& score) const
{
    fundamental_matrix::observations seen[2];
    intrinsics_prior intrinsics[2];
    extrinsics_prior extrinsics[2];
    const std::uint64_t views[2] = {pair.first, pair.second};
    for (int k = 0; k < 2; ++k) {
        const auto& pixels = priors_.pixels.at(views[k]);
        for (std::uint64_t id : ids)
            seen[k][id] = pixels.at(id).mean;
        if (const auto it = priors_.intrinsics.find(views[k]); it != priors_.intrinsics.end())
            intrinsics[k] = it->second;
        if (const auto it = priors_.extrinsics.find(views[k]); it != priors_.extrinsics.end())
            extrinsics[k] = it->second;
    }
    two_view_options o = options_.two_view;
    // Too few points to refine without over-fitting the noise.
    o.refine = o.refine && ids.size() >= 10;
    model = fundamental_matrix(o);
    const bool ok = model.estimate(intrinsics[0], intrinsics[1], extrinsics[0], extrinsics[1], seen[0], seen[1]);
    score = model.mean_error();
    return ok && score <= options_.inlier_threshold;
}

bool multi_view_calibration::estimate_two_view(const view_pair& pair, fundamental_matrix& model,
                                               std::vector<std::uint64_t>& inliers)
{
    double score = 0.0;
    if (!options_.robust) {
        inliers = common_points(pair);
        return fit_two_view(pair, inliers, model, score);
    }
    const auto& a = priors_.pixels.at(pair.first);
    const auto& b = priors_.pixels.at(pair.second);
    median_ransac<fundamental_matrix> estimator;
    estimator.min_points = options_.min_points;
    estimator.min_inliers = options_.min_inliers;
    estimator.max_iterations = options_.max_iterations;
    estimator.hypothesis = [this, &pair](const std::vector<std::uint64_t>& s, fundamental_matrix& m, double& e) {
        return fit_two_view(pair, s, m, e);
    };
    estimator.error = [&a, &b](std::uint64_t id, const fundamental_matrix& m) {
        return epipolar_error(m.F(), a.at(id).mean, b.at(id).mean);
    };
    const double threshold = options_.inlier_threshold;
    estimator.inlier_test = [&estimator, threshold](std::uint64_t id, const fundamental_matrix& m) {
        return estimator.error(id, m) <= threshold;
    };
    return estimator.run(common_points(pair), model, inliers, score);
}

void multi_view_calibration::undistort_pixels()
{
    for (auto& [view, seen] : priors_.pixels) {
        const auto it = priors_.intrinsics.find(view);
        if (it == priors_.intrinsics.end())
            continue;
        const mat3 k = it->second.intrinsic_matrix();
        const mat3 k_inv = k.inverse();
        for (auto& [id, p] : seen) {
            const double u = p.mean[0], v = p.mean[1];
            double x = k_inv(0, 0) * u + k_inv(0, 1) * v + k_inv(0, 2);
            double y = k_inv(1, 0) * u + k_inv(1, 1) * v + k_inv(1, 2);
            const double w = k_inv(2, 0) * u + k_inv(2, 1) * v + k_inv(2, 2);
            const vec2 d = undistort(vec2{x / w, y / w}, it->second.lens_type, it->second.radial_distortion.mean);
            x = k(0, 0) * d[0] + k(0, 1) * d[1] + k(0, 2);
            y = k(1, 0) * d[0] + k(1, 1) * d[1] + k(1, 2);
            const double h = k(2, 0) * d[0] + k(2, 1) * d[1] + k(2, 2);
            p.mean = vec2{x / h, y / h};
        }
    }
}

point_map multi_view_calibration::triangulate_pair(const std::map<std::uint64_t, pixel_prior>& a,
                                                   const std::map<std::uint64_t, pixel_prior>& b,
                                                   const projection_model& model_a, const projection_model& model_b)
{
    point_map out;
    for (const auto& [id, pa] : a) {
        const auto pb = b.find(id);
        if (pb == b.end())
            continue;
        vec3 x;
        if (model_a.triangulate(model_b, pa.mean, pb->second.mean, x))
            out[id] = x;
    }
    return out;
}

void multi_view_calibration::initialize_from_pairs()
{
    // Stage 1: a two-view fit for every pair of views.
    set_status("Initializing (1/3)");
    const auto saved_pixels = priors_.pixels;
    undistort_pixels();
    std::map<view_pair, fundamental_matrix> geometry;
    std::map<std::uint64_t, std::set<std::uint64_t>> supported;
    const auto pairs = view_pairs(priors_.pixels);
    std::size_t done = 0;
    for (const view_pair& pair : pairs) {
        if (cancel_requested())
            continue;
        fundamental_matrix fit;
        std::vector<std::uint64_t> inliers;
        if (estimate_two_view(pair, fit, inliers)) {
            geometry.insert_or_assign(pair, fit);
            supported[pair.first].insert(inliers.begin(), inliers.end());
            supported[pair.second].insert(inliers.begin(), inliers.end());
        }
        ++done;
        report(static_cast<double>(done) / static_cast<double>(pairs.size()));
    }
    if (cancel_requested())
        return;
    const auto& references = priors_.reconstruction.positions;
    for (auto& [view, seen] : priors_.pixels) {
        const auto s = supported.find(view);
        if (s == supported.end())
            continue;
        std::erase_if(seen, [&](const auto& entry) {
            return s->second.count(entry.first) == 0 && references.count(entry.first) == 0;
        });
    }
    for (auto it = priors_.pixels.begin(); it != priors_.pixels.end();) {
        const std::uint64_t view = it->first;
        if (it->second.size() >= 6) {
            ++it;
            continue;
        }
        priors_.intrinsics.erase(view);
        priors_.extrinsics.erase(view);
        it = priors_.pixels.erase(it);
        std::erase_if(geometry, [view](const auto& g) { return g.first.first == view || g.first.second == view; });
    }
    if (geometry.empty())
        return;

    // Stage 2: intrinsics, relative poses, the seed pair and the merges.
    pair_matrices matrices;
    for (const auto& [pair, fit] : geometry)
        matrices[pair] = fit.F();
    std::map<std::uint64_t, mat3> intrinsics;
    self_calibrate_intrinsics(options_.self_calibration, intrinsics, matrices, priors_.intrinsics);
    std::map<view_pair, mat3x4> poses;
    std::map<view_pair, point_map> pair_points;
    for (const auto& [pair, fit] : geometry) {
        const mat3 ka = lookup_or_identity(intrinsics, pair.first);
        const mat3 kb = lookup_or_identity(intrinsics, pair.second);
        mat3x4 pose;
        if (!fit.relative_pose(ka, kb, pose))
            continue;
        pair_points[pair] = triangulate_pair(priors_.pixels.at(pair.first), priors_.pixels.at(pair.second),
                                             model_from(ka, mat3x4{}), model_from(kb, pose));
        poses[pair] = pose;
    }
    if (pair_points.empty())
        return;
    auto seed = pair_points.begin();
    for (auto it = pair_points.begin(); it != pair_points.end(); ++it)
        if (it->second.size() > seed->second.size())
            seed = it;
    const view_pair seed_pair = seed->first;
    models_[seed_pair.first] = model_from(lookup_or_identity(intrinsics, seed_pair.first), mat3x4{});
    models_[seed_pair.second] = model_from(lookup_or_identity(intrinsics, seed_pair.second), poses[seed_pair]);
    std::map<std::uint64_t, std::vector<vec3>> lists;
    for (const auto& [id, x] : seed->second)
        lists[id].push_back(x);
    pair_points.erase(seed);

    set_status("Initializing (2/3)");
    const std::size_t pending = pair_points.size();
    std::size_t merged = 0;
    while (!pair_points.empty()) {
        auto chosen = pair_points.begin();
        std::size_t best = 0;
        for (auto it = pair_points.begin(); it != pair_points.end(); ++it) {
            std::size_t overlap = 0;
            for (const auto& [id, x] : it->second)
                overlap += lists.count(id);
            if (overlap > best) {
                best = overlap;
                chosen = it;
            }
        }
        const point_map current = average_points(lists);
        mat4 t;
        if (fit_similarity(current, chosen->second, t)) {
            const view_pair pair = chosen->first;
            const mat3x4 pose_of[2] = {mat3x4{}, poses[pair]};
            const std::uint64_t views[2] = {pair.first, pair.second};
            for (int k = 0; k < 2; ++k)
                if (models_.count(views[k]) == 0)
                    models_[views[k]] = model_from(lookup_or_identity(intrinsics, views[k]),
                                                   math::multiply(pose_of[k], t));
            const mat4 back = t.inverse();
            for (const auto& [id, x] : chosen->second)
                lists[id].push_back(apply(back, x));
        }
        pair_points.erase(chosen);
        reconstruction_ = current;
        ++merged;
        report(static_cast<double>(merged) / static_cast<double>(pending));
        if (cancel_requested())
            return;
    }

    // Stage 3: the merged points, the observations as they were, the lenses.
    reconstruction_ = average_points(lists);
    for (auto& [view, seen] : priors_.pixels) {
        const auto& before = saved_pixels.at(view);
        for (auto& [id, p] : seen)
            p = before.at(id);
    }
    for (auto& [view, model] : models_) {
        const auto it = priors_.intrinsics.find(view);
        if (it == priors_.intrinsics.end())
            continue;
        model.set_lens_type(it->second.lens_type);
        model.set_radial_distortion(it->second.radial_distortion.mean);
    }
    set_status("Initializing (3/3)");
    resect_views();
}

void multi_view_calibration::initialize_from_models()
{
    set_status("Initializing (1/3)");
    triangulate_all();
    if (cancel_requested())
        return;
    set_status("Initializing (2/3)");
    resect_views();
    if (cancel_requested())
        return;
    set_status("Initializing (3/3)");
    triangulate_all();
}

void multi_view_calibration::triangulate_all()
{
    map_triangulation_options o;
    o.progress = options_.progress;
    o.cancelled = options_.cancelled;
    reconstruction_ = triangulate_from_maps(o, models_, priors_.pixels);
}

void multi_view_calibration::resect_views()
{
    const std::size_t n = priors_.pixels.size();
    std::size_t done = 0;
    for (const auto& [view, seen] : priors_.pixels) {
        if (cancel_requested())
            continue;
        std::size_t known = 0;
        for (const auto& [id, p] : seen)
            known += reconstruction_.count(id);
        if (models_.count(view) == 0 && known >= 6) {
            resection_options o;
            o.refine = true;
            o.point_layout = 2;
            o.adjuster = options_.adjuster;
            o.adjustment.optimize_points = false;
            o.adjustment.optimize_distortion = false;
            resection_problem problem;
            if (const auto it = priors_.intrinsics.find(view); it != priors_.intrinsics.end())
                problem.intrinsics = it->second;
            if (const auto it = priors_.extrinsics.find(view); it != priors_.extrinsics.end())
                problem.extrinsics = it->second;
            problem.observations = seen;
            for (const auto& [id, x] : reconstruction_)
                problem.reconstruction.positions[id] = point_prior(x, vec3{});
            models_[view] = resection_solver(o).solve(problem);
        }
        ++done;
        report(static_cast<double>(done) / static_cast<double>(n));
    }
}

} // namespace kesa::calibration
