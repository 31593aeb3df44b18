// The planar projective map between two sets of identified 2D points, fitted
// directly (a plain DLT) or robustly by consensus voting.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kesa/calibration/priors.h"
#include "kesa/calibration/ransac.h"

namespace kesa::calibration {

struct homography_options {
    bool robust = false;
    /// Inlier threshold on the transfer error, in destination units.
    double max_error = 0.005;
    ransac_options ransac{4, 5, 20};
};

struct homography_result {
    math::matrix<3, 3, double> H;
    double error = 0.0;
    std::vector<std::uint64_t> inliers;
};

using point_observations = std::map<std::uint64_t, pixel_prior>;

/// The distance between `destination` and H `source` after the division by
/// the third coordinate; +infinity when that coordinate is 0.
double transfer_error(const math::matrix<3, 3, double>& h, const math::vector<2, double>& source,
                      const math::vector<2, double>& destination);

class homography_estimator {
public:
    explicit homography_estimator(const homography_options& options) : options_(options) {}

    /// Fits H from the points both maps hold.
    homography_result& estimate(const std::pair<point_observations, point_observations>& maps,
                                homography_result& result);

    /// The plain DLT on the listed identifiers (identity below four pairs).
    homography_result fit_direct(const std::vector<std::uint64_t>& ids) const;

private:
    homography_options options_;
    point_observations source_;
    point_observations destination_;
};

} // namespace kesa::calibration
