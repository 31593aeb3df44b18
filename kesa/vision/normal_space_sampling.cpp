#include "kesa/vision/normal_space_sampling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kesa/media/uniform_random_integer.h"

namespace kesa::vision {

bool prepare_sampling_input(std::uint64_t target, double bin_angle, const std::vector<point3>& points,
                            std::vector<point3>& normals, std::vector<point3>& out_points,
                            std::vector<point3>& out_normals)
{
    out_points.clear();
    out_normals.clear();
    if (points.empty() || static_cast<std::uint32_t>(target) == 0 || !(bin_angle > 0.0))
        return false;
    if (normals.size() != points.size())
        normals = estimate_normals(points, 20);
    return true;
}

void normal_space_sampling(const normal_space_options& options, std::uint64_t target,
                           const std::vector<point3>& points, const std::vector<point3>& given_normals,
                           std::vector<point3>& out_points, std::vector<point3>& out_normals)
{
    std::vector<point3> normals = given_normals;
    const double b = options.bin_angle;
    if (!prepare_sampling_input(target, b, points, normals, out_points, out_normals))
        return;
    const auto azimuths = static_cast<std::size_t>(std::ceil(2.0 * std::numbers::pi / b));
    const auto polars = static_cast<std::size_t>(std::ceil(std::numbers::pi / b));
    std::vector<std::vector<std::size_t>> buckets(azimuths * polars);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const point3& n = normals[i];
        // An unnormalised normal would give acos a value outside its domain,
        // and one that is not finite belongs to no bin.
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
            continue;
        double theta = std::atan2(n[1], n[0]);
        if (theta < 0.0)
            theta += 2.0 * std::numbers::pi;
        const double phi = std::acos(std::clamp(n[2], -1.0, 1.0));
        const std::size_t a = std::min(azimuths - 1, static_cast<std::size_t>(theta / b));
        const std::size_t p = std::min(polars - 1, static_cast<std::size_t>(phi / b));
        buckets[a + azimuths * p].push_back(i);
    }
    std::erase_if(buckets, [](const auto& bucket) { return bucket.empty(); });
    const std::size_t wanted = std::min<std::uint64_t>(points.size(), target);
    while (out_points.size() < wanted && !buckets.empty()) {
        for (auto& bucket : buckets) {
            if (bucket.empty())
                continue;
            const auto k = static_cast<std::size_t>(media::uniform_random_integer(0, bucket.size() - 1));
            const std::size_t i = bucket[k];
            bucket[k] = bucket.back();
            bucket.pop_back();
            out_points.push_back(points[i]);
            out_normals.push_back(normals[i]);
        }
        std::erase_if(buckets, [](const auto& bucket) { return bucket.empty(); });
    }
}

} // namespace kesa::vision
