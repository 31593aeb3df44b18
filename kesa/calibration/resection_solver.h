// Single-view resection: one camera's or projector's model from known 3D
// points and the pixels it sees them at, by a general linear fit or a planar
// pose fit, optionally robust, optionally refined by bundle adjustment.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kesa/calibration/bundle_adjustment.h"

namespace kesa::calibration {

struct resection_options {
    bool robust = false;
    bool refine = false;
    /// Largest reprojection distance of an inlier.
    double inlier_distance = 0.01;
    /// Points are planar when their smallest spread is below this fraction
    /// of their largest.
    double planarity_ratio = 0.05;
    /// 0 general 3D points, 1 planar points, 2 decide from the points.
    std::int32_t point_layout = 0;
    /// The refinement runs only when the fit's error is below this.
    double refine_max_error = 1.7976931348623157e308;
    /// 0 the L-BFGS back end, any other value the Ceres one.
    std::int32_t adjuster = 0;
    bundle_adjustment_options adjustment = [] {
        bundle_adjustment_options o;
        o.optimize_points = false;
        return o;
    }();
    std::uint64_t min_points = 6;
    std::uint64_t min_inliers = 7;
    std::uint64_t max_iterations = 100;
};

struct resection_problem {
    intrinsics_prior intrinsics;
    extrinsics_prior extrinsics;
    std::map<std::uint64_t, pixel_prior> observations;
    reconstruction_prior reconstruction;
};

class resection_solver {
public:
    explicit resection_solver(const resection_options& options) : options_(options) {}

    /// The fitted model; the neutral model when nothing could be fitted.
    projection_model solve(const resection_problem& problem);
    /// The ids of the correspondences used, ascending.
    std::vector<std::uint64_t> inlier_ids() const;
    /// Fits a model to the listed correspondences; its mean reprojection
    /// error goes to `score`.
    bool fit(const std::vector<std::uint64_t>& ids, projection_model& model, double& score) const;
    /// The image distance of one correspondence under `model`.
    double reprojection_error(std::uint64_t id, const projection_model& model) const;

private:
    std::size_t minimal_count() const { return options_.point_layout == 1 ? 4 : 6; }
    bool is_planar() const;
    bool robust_fit(const std::vector<std::uint64_t>& ids, double& score);
    void refine();

    resection_options options_;
    intrinsics_prior intrinsics_;
    extrinsics_prior extrinsics_;
    std::map<std::uint64_t, pixel_prior> observations_;
    reconstruction_prior reconstruction_;
    projection_model model_;
};

} // namespace kesa::calibration
