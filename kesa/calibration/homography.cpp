#include "kesa/calibration/homography.h"

#include <cmath>
#include <limits>

#include "kesa/calibration/dynamic_svd.h"

namespace kesa::calibration {

double transfer_error(const math::matrix<3, 3, double>& h, const math::vector<2, double>& s,
                      const math::vector<2, double>& d)
{
    const double w = h(2, 0) * s[0] + h(2, 1) * s[1] + h(2, 2);
    // A point mapped to infinity is never an inlier, and a mean over it
    // reads as infinite rather than NaN.
    if (w == 0.0)
        return std::numeric_limits<double>::infinity();
    const double u = (h(0, 0) * s[0] + h(0, 1) * s[1] + h(0, 2)) / w;
    const double v = (h(1, 0) * s[0] + h(1, 1) * s[1] + h(1, 2)) / w;
    return std::hypot(u - d[0], v - d[1]);
}

homography_result homography_estimator::fit_direct(const std::vector<std::uint64_t>& ids) const
{
    homography_result result;
    const std::size_t n = ids.size();
    std::vector<math::vector<2, double>> src, dst;
    for (std::uint64_t id : ids) {
        src.push_back(source_.at(id).mean);
        dst.push_back(destination_.at(id).mean);
    }
    if (n < 4)
        return result;
    const std::size_t rows = std::max<std::size_t>(2 * n, 9);
    std::vector<double> a(rows * 9, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = src[i][0], y = src[i][1], u = dst[i][0], v = dst[i][1];
        const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
        const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, -v};
        std::copy(r0, r0 + 9, a.data() + (2 * i) * 9);
        std::copy(r1, r1 + 9, a.data() + (2 * i + 1) * 9);
    }
    dynamic_svd svd;
    svd.assign(a.data(), rows, 9);
    svd.decompose();
    svd.sort_singular_values();
    for (int k = 0; k < 9; ++k)
        result.H[k] = svd.V(k, 8);
    std::size_t negative = 0;
    for (const auto& s : src)
        negative += result.H(2, 0) * s[0] + result.H(2, 1) * s[1] + result.H(2, 2) < 0.0;
    if (negative >= n / 2)
        result.H.negate();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += transfer_error(result.H, src[i], dst[i]);
    result.error = sum / static_cast<double>(n);
    result.inliers = ids;
    return result;
}

homography_result& homography_estimator::estimate(const std::pair<point_observations, point_observations>& maps,
                                                  homography_result& result)
{
    source_ = maps.first;
    destination_ = maps.second;
    std::vector<std::uint64_t> common;
    for (const auto& [id, obs] : source_)
        if (destination_.count(id))
            common.push_back(id);
    if (!options_.robust) {
        result = fit_direct(common);
        return result;
    }
    result = homography_result{};
    ransac_estimator<std::uint64_t, math::matrix<3, 3, double>> ransac;
    ransac.options = options_.ransac;
    ransac.fit = [this](const std::vector<std::uint64_t>& ids, math::matrix<3, 3, double>& h, double& score) {
        const homography_result fit = fit_direct(ids);
        h = fit.H;
        score = fit.error;
        return true;
    };
    ransac.is_inlier = [this](std::uint64_t id, const math::matrix<3, 3, double>& h) {
        return transfer_error(h, source_.at(id).mean, destination_.at(id).mean) <= options_.max_error;
    };
    ransac.estimate(common, result.H, result.inliers, result.error);
    return result;
}

} // namespace kesa::calibration
