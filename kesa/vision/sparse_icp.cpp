#include "kesa/vision/sparse_icp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kesa/calibration/geometry.h"
#include "kesa/math/kd_tree.h"
#include "kesa/vision/icp_detail.h"

namespace kesa::vision {

sparse_icp::point_set::point_set() : tree(std::make_unique<math::kd_tree>(std::vector<math::kd_tree::point>{})) {}
sparse_icp::point_set::~point_set() = default;
sparse_icp::point_set::point_set(point_set&&) noexcept = default;
sparse_icp::point_set& sparse_icp::point_set::operator=(point_set&&) noexcept = default;

namespace {

using namespace calibration::ops;
using detail::normal_or_zero;
using detail::squared_norm;

point3 apply(const math::matrix4& t, const point3& p) { return t.project_point(p); }

} // namespace

std::vector<point3> estimate_normals(const std::vector<point3>& points, std::size_t k)
{
    const math::kd_tree tree(points);
    std::vector<point3> normals(points.size());
    std::vector<point3> neighbours;
    for (std::size_t i = 0; i < points.size(); ++i) {
        neighbours.clear();
        for (std::uint64_t j : tree.k_nearest(points[i], k))
            if (j < points.size())
                neighbours.push_back(points[j]);
        const auto fit = calibration::fit_plane_to_points(neighbours);
        normals[i] = point3{fit.svd.v(0, 2), fit.svd.v(1, 2), fit.svd.v(2, 2)};
    }
    return normals;
}

sparse_icp::sparse_icp(const parameters& p) : params_(p) {}

sparse_icp::~sparse_icp() = default;

std::vector<point3> sparse_icp::transform_points(const math::matrix4& t, const std::vector<point3>& points)
{
    std::vector<point3> out;
    out.reserve(points.size());
    for (const point3& p : points)
        out.push_back(apply(t, p));
    return out;
}

math::matrix3 sparse_icp::pair_metric(const point3& na, const point3& nb) const
{
    const double a = params_.anisotropy;
    math::matrix3 out; // the identity
    if (!(a > 0.0))
        return out;
    // The sign of a normal carries no meaning: turn na towards nb.
    const double sign = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] < 0.0 ? -1.0 : 1.0;
    point3 n{nb[0] + sign * na[0], nb[1] + sign * na[1], nb[2] + sign * na[2]};
    const double length = std::sqrt(squared_norm(n));
    if (length == 0.0)
        return out;
    for (std::size_t k = 0; k < 3; ++k)
        n[k] /= length;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out(r, c) = (r == c ? 1.0 - a : 0.0) + a * n[r] * n[c];
    return out;
}

void sparse_icp::match_nearest(const std::vector<point3>& query, const std::vector<point3>& query_normals,
                               const std::vector<point3>& searched, const std::vector<point3>& searched_normals,
                               const math::kd_tree& tree, const math::matrix4& t, best_match_map& best) const
{
    const double limit =
        params_.radius > 0.0 ? params_.radius * params_.radius : std::numeric_limits<double>::max();
    auto residual = [&](std::uint64_t j, std::uint64_t i) {
        const math::matrix3 m = pair_metric(normal_or_zero(searched_normals, j), normal_or_zero(query_normals, i));
        return squared_norm(mul(m, searched[j] - apply(t, query[i])));
    };
    for (std::uint64_t i = 0; i < query.size(); ++i) {
        const std::uint64_t j = tree.nearest(apply(t, query[i]), limit);
        if (j >= searched.size())
            continue;
        const auto [it, added] = best.try_emplace(j, i);
        if (!added && residual(j, it->second) > residual(j, i))
            it->second = i;
    }
}

double sparse_icp::pair_weight(std::uint64_t source, std::uint64_t target) const
{
    return source_features_.histogram_intersection(source, target_features_.descriptor(target));
}

void sparse_icp::find_correspondences(const math::matrix4& u)
{
    pairs_.clear();
    weights_.clear();
    if (!source_tree_ || !target_tree_)
        return;
    auto add = [this](std::uint64_t i, std::uint64_t j) {
        pairs_.emplace_back(i, j);
        if (params_.use_feature_descriptors)
            weights_.push_back(pair_weight(i, j));
    };
    best_match_map forward(8), backward(8);
    forward.max_load_factor(1.0f);
    backward.max_load_factor(1.0f);
    match_nearest(source_points_, source_normals_, target_points_, target_normals_, *target_tree_, u, forward);
    for (const auto& [j, i] : forward)
        add(i, j);
    match_nearest(target_points_, target_normals_, source_points_, source_normals_, *source_tree_, u.inverse(),
                  backward);
    for (const auto& [i, j] : backward) {
        const auto it = forward.find(j);
        if (it != forward.end() && it->second == i)
            continue; // a mutual pair, listed already
        add(i, j);
    }
}

void sparse_icp::estimate_inlier_scale(const math::matrix4& u)
{
    const math::matrix4 back = u.inverse();
    std::vector<double> residuals;
    residuals.reserve(pairs_.size());
    for (const auto& [i, j] : pairs_) {
        if (i >= source_points_.size() || j >= target_points_.size())
            continue;
        const math::matrix3 m = pair_metric(normal_or_zero(source_normals_, i), normal_or_zero(target_normals_, j));
        residuals.push_back(
            squared_norm(mul(m, apply(u, source_points_[i]) - apply(back, target_points_[j]))));
    }
    if (residuals.empty())
        return;
    // The upper middle value for an even count, found by selection.
    const auto middle = residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2);
    std::nth_element(residuals.begin(), middle, residuals.end());
    params_.inlier_distance = std::max(*middle, 1e-4);
}

void sparse_icp::set_point_sets(std::vector<point3> source, std::vector<point3> target,
                                std::vector<point3> source_normals, std::vector<point3> target_normals)
{
    source_points_ = std::move(source);
    target_points_ = std::move(target);
    // A normal list of another length than its points is taken as absent.
    source_normals_ = source_normals.size() == source_points_.size() ? std::move(source_normals) : std::vector<point3>{};
    target_normals_ = target_normals.size() == target_points_.size() ? std::move(target_normals) : std::vector<point3>{};
    source_tree_ = std::make_unique<math::kd_tree>(source_points_);
    target_tree_ = std::make_unique<math::kd_tree>(target_points_);
}

} // namespace kesa::vision
