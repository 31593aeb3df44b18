#include "kesa/vision/point_features.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kesa/calibration/vec_ops.h"
#include "kesa/vision/sparse_icp.h"

namespace kesa::vision {

namespace {

using namespace calibration::ops;

std::size_t bin_of(double value, double offset, double range)
{
    const double b = std::floor((value + offset) * 10.0 / range);
    // Values at the upper end of a range fall into the last bin.
    return static_cast<std::size_t>(std::clamp(b, 0.0, 10.0));
}

} // namespace

void point_features::build(const std::vector<point>& points, std::size_t k, const std::vector<point>& normals)
{
    points_ = points;
    tree_ = math::kd_tree(points_);
    spfh_.resize(points_.size(), histogram_size);
    fpfh_.resize(points_.size(), histogram_size);
    std::fill(spfh_.data(), spfh_.data() + points_.size() * histogram_size, 0.0);
    std::fill(fpfh_.data(), fpfh_.data() + points_.size() * histogram_size, 0.0);
    normals_ = normals.size() == points_.size() && !normals.empty() ? normals : estimate_normals(points_, k);
    for (std::uint64_t a = 0; a < points_.size(); ++a)
        compute_spfh(a, k);
    for (std::uint64_t a = 0; a < points_.size(); ++a)
        compute_fpfh(a, k);
}

bool point_features::pair_feature(std::uint64_t a, std::uint64_t b, double& f1, double& f2, double& f3) const
{
    const point& pa = points_[a];
    const point& pb = points_[b];
    if (pa == pb)
        return false;
    v3 na = normals_[a], nb = normals_[b];
    if (dot(na, nb) < 0.0)
        nb = -1.0 * nb;
    v3 d = pb - pa;
    const double length = norm(d);
    if (length != 0.0)
        d = (1.0 / length) * d;
    v3 u = na, t = nb;
    // The point whose normal makes the smaller angle with the line is the source.
    if (dot(na, d) > -dot(nb, d)) {
        u = nb;
        t = na;
        d = -1.0 * d;
    }
    const v3 v = cross(d, u);
    const v3 w = cross(u, v);
    f1 = dot(v, t);
    f2 = dot(u, d);
    f3 = std::atan2(dot(w, t), dot(u, t));
    return true;
}

void point_features::compute_spfh(std::uint64_t a, std::size_t k)
{
    double row[histogram_size] = {};
    std::size_t counted = 0;
    for (std::uint64_t c : tree_.k_nearest(points_[a], k)) {
        double f1 = 0.0, f2 = 0.0, f3 = 0.0;
        if (c >= points_.size() || !pair_feature(a, c, f1, f2, f3))
            continue;
        row[bin_of(f1, 1.0, 2.0)] += 1.0;
        row[bins + bin_of(f2, 1.0, 2.0)] += 1.0;
        row[2 * bins + bin_of(f3, std::numbers::pi, 2.0 * std::numbers::pi)] += 1.0;
        ++counted;
    }
    double* out = spfh_.data() + a * histogram_size;
    for (std::size_t b = 0; b < histogram_size; ++b)
        out[b] = counted > 0 ? row[b] / static_cast<double>(counted) : row[b];
}

void point_features::compute_fpfh(std::uint64_t a, std::size_t k)
{
    double h[histogram_size] = {};
    double total = 0.0;
    const point& pa = points_[a];
    for (std::uint64_t e : tree_.k_nearest(pa, k)) {
        if (e >= points_.size() || points_[e] == pa)
            continue;
        // Nearer neighbours count more.
        const double weight = 1.0 / norm(pa - points_[e]);
        const double* neighbour = spfh_.data() + e * histogram_size;
        for (std::size_t b = 0; b < histogram_size; ++b)
            h[b] += weight * neighbour[b];
        total += weight;
    }
    const double* own = spfh_.data() + a * histogram_size;
    double* out = fpfh_.data() + a * histogram_size;
    for (std::size_t b = 0; b < histogram_size; ++b)
        out[b] = ((total > 0.0 ? h[b] / total : h[b]) + own[b]) / 6.0;
}

std::span<const double> point_features::descriptor(std::uint64_t i) const
{
    if (i >= fpfh_.rows())
        return {};
    return {fpfh_.data() + i * fpfh_.columns(), fpfh_.columns()};
}

double point_features::histogram_intersection(std::uint64_t i, std::span<const double> h) const
{
    const std::span<const double> row = descriptor(i);
    if (row.size() != histogram_size || h.size() != histogram_size)
        return 0.0;
    double sum = 0.0;
    for (std::size_t b = 0; b < histogram_size; ++b)
        sum += std::min(row[b], h[b]);
    return sum;
}

} // namespace kesa::vision
