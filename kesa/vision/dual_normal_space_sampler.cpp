#include "kesa/vision/dual_normal_space_sampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kesa/vision/normal_space_sampling.h"

namespace kesa::vision {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

double azimuth(const point3& v)
{
    const double a = std::atan2(v[1], v[0]);
    return a < 0.0 ? a + two_pi : a;
}

// acos of a component of a vector that may be a little off unit length.
double polar(const point3& v) { return std::acos(std::clamp(v[2], -1.0, 1.0)); }

double dot3(const point3& a, const point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::size_t bins(double range, double b) { return static_cast<std::size_t>(std::ceil(range / b)); }

std::size_t bin(double angle, double b, std::size_t count)
{
    return std::min(count - 1, static_cast<std::size_t>(angle / b));
}

} // namespace

void dual_normal_space_sampler::compute_features(const std::vector<point3>& points, const std::vector<point3>& normals)
{
    const std::size_t n = points.size();
    point3 c{};
    for (const point3& p : points)
        for (std::size_t k = 0; k < 3; ++k)
            c[k] += p[k] / static_cast<double>(n);
    double s = 1.0;
    if (options_.scale_mode == 1 || options_.scale_mode == 2) {
        double sum = 0.0, largest = 0.0;
        for (const point3& p : points) {
            const double d = std::sqrt(dot3(point3{p[0] - c[0], p[1] - c[1], p[2] - c[2]},
                                            point3{p[0] - c[0], p[1] - c[1], p[2] - c[2]}));
            sum += d;
            largest = std::max(largest, d);
        }
        s = options_.scale_mode == 1 ? sum / static_cast<double>(n) : largest;
    }
    features_.assign(n, feature{});
    const double big_r = options_.rotation_angle, h = big_r / 2.0;
    const auto count = static_cast<std::ptrdiff_t>(n);
#pragma omp parallel for
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        feature& f = features_[static_cast<std::size_t>(i)];
        const point3& p = points[static_cast<std::size_t>(i)];
        point3 d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        if (s > 0.0)
            for (std::size_t k = 0; k < 3; ++k)
                d[k] /= s;
        const double r = std::sqrt(dot3(d, d));
        const point3 u = r == 0.0 ? point3{} : point3{d[0] / r, d[1] / r, d[2] / r};
        // Turned away from the centroid: the sign of a normal carries no meaning.
        point3 nn = normals[static_cast<std::size_t>(i)];
        if (dot3(u, nn) < 0.0)
            nn = point3{-nn[0], -nn[1], -nn[2]};
        f.offset = d;
        f.normal_azimuth = azimuth(nn);
        f.normal_polar = polar(nn);
        point3 m{d[1] * nn[2] - d[2] * nn[1], d[2] * nn[0] - d[0] * nn[2], d[0] * nn[1] - d[1] * nn[0]};
        const double m2 = dot3(m, m);
        if (m2 > 0.0 && std::sqrt(m2) != 0.0)
            for (std::size_t k = 0; k < 3; ++k)
                m[k] /= std::sqrt(m2);
        f.rotational_azimuth = azimuth(m);
        if (f.rotational_azimuth > std::numbers::pi)
            f.rotational_azimuth = std::abs(f.rotational_azimuth - two_pi);
        f.rotational_polar = polar(m);
        const double chord = 2.0 * r * std::sin(h), a = dot3(u, nn);
        const double w1 = chord * std::cos(a - h), w2 = chord * std::cos(-a - h);
        const double q1 = (big_r - std::atan2(std::sin(-a) * w2, r - std::cos(-a) * w2)) * r / big_r;
        const double q2 = (big_r - std::atan2(std::sin(a) * w1, r - std::cos(a) * w1)) * r / big_r;
        f.weight = std::max(q1, q2);
    }
}

void dual_normal_space_sampler::build_buckets()
{
    const double b = options_.bin_angle;
    const std::size_t an = bins(two_pi, b), pn = bins(std::numbers::pi, b);
    const std::size_t ar = bins(std::numbers::pi, b), pr = bins(std::numbers::pi, b);
    normal_grid_.assign(an * pn, bucket{{}, 0.0, 0});
    rotational_grid_.assign(ar * pr, bucket{{}, 0.0, 1});
    for (std::size_t i = 0; i < features_.size(); ++i) {
        feature& f = features_[i];
        // A normal that is not finite belongs to no bin and is never picked.
        if (!std::isfinite(f.normal_azimuth) || !std::isfinite(f.normal_polar) ||
            !std::isfinite(f.rotational_azimuth) || !std::isfinite(f.rotational_polar) || !std::isfinite(f.weight))
            continue;
        f.normal_bucket = an * bin(f.normal_polar, b, pn) + bin(f.normal_azimuth, b, an);
        f.rotational_bucket = ar * bin(f.rotational_polar, b, pr) + bin(f.rotational_azimuth, b, ar);
        normal_grid_[f.normal_bucket].indices.push_back(i);
        rotational_grid_[f.rotational_bucket].indices.push_back(i);
    }
    for (auto* grid : {&normal_grid_, &rotational_grid_})
        for (bucket& bk : *grid)
            std::stable_sort(bk.indices.begin(), bk.indices.end(), [this](std::size_t x, std::size_t y) {
                return features_[x].weight < features_[y].weight;
            });
}

dual_normal_space_sampler::bucket& dual_normal_space_sampler::bucket_at(std::size_t entry)
{
    return entry < normal_grid_.size() ? normal_grid_[entry] : rotational_grid_[entry - normal_grid_.size()];
}

void dual_normal_space_sampler::bucket_order()
{
    // Most constrained first, so that the last entry is a least constrained bucket.
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::size_t x, std::size_t y) { return bucket_at(x).constraint > bucket_at(y).constraint; });
}

void dual_normal_space_sampler::sample(std::uint64_t target, const std::vector<point3>& points,
                                       const std::vector<point3>& given_normals, std::vector<point3>& out_points,
                                       std::vector<point3>& out_normals)
{
    std::vector<point3> normals = given_normals;
    if (!prepare_sampling_input(target, options_.bin_angle, points, normals, out_points, out_normals))
        return;
    if (std::abs(options_.rotation_angle) < 2.220446049250313e-16)
        return;
    compute_features(points, normals);
    build_buckets();
    order_.resize(normal_grid_.size() + rotational_grid_.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    while (out_points.size() < target) {
        if (order_.empty())
            return;
        bucket& from = bucket_at(order_.back());
        if (from.indices.empty()) {
            order_.pop_back();
            continue;
        }
        const std::size_t k = from.indices.back();
        from.indices.pop_back();
        feature& f = features_[k];
        if (f.selected)
            continue;
        if (from.tag == 0) {
            from.constraint += 1.0;
            rotational_grid_[f.rotational_bucket].constraint += f.weight;
        } else {
            from.constraint += f.weight;
            normal_grid_[f.normal_bucket].constraint += 1.0;
        }
        out_points.push_back(points[k]);
        out_normals.push_back(normals[k]);
        f.selected = true;
        bucket_order();
    }
}

} // namespace kesa::vision
