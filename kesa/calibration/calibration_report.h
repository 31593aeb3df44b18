// The numbers the calibration report window shows about a multi-view
// calibration: views without a model, rejected observations, reprojection
// and ray distances per observation, reference-point errors, and per-view
// error statistics. Built once from a (refreshed) copy of the driver.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "kesa/calibration/multi_view_calibration.h"

namespace kesa::calibration {

/// Summary of one view's reprojection errors; the standard deviation is
/// sqrt(m2 / (count - 1)).
struct error_statistics {
    std::int32_t count = 0;
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    double samples = 0.0;
    double m2 = 0.0;
};

class calibration_report {
public:
    calibration_report(const priors& input_priors, const multi_view_calibration& calibration,
                       const std::map<std::uint64_t, std::string>& view_names);

    const priors& input_priors() const { return input_priors_; }
    const multi_view_calibration& calibration() const { return calibration_; }
    const std::map<std::uint64_t, std::string>& view_names() const { return view_names_; }
    /// view -> point -> image distance.
    const std::map<std::uint64_t, std::map<std::uint64_t, double>>& reprojection_errors() const
    {
        return reprojection_errors_;
    }
    /// point -> view -> distance from the line of sight.
    const std::map<std::uint64_t, std::map<std::uint64_t, double>>& ray_distances() const { return ray_distances_; }
    const std::map<std::uint64_t, double>& reference_errors() const { return reference_errors_; }
    const std::set<std::uint64_t>& uncalibrated_views() const { return uncalibrated_views_; }
    const std::map<std::uint64_t, std::set<std::uint64_t>>& rejected_points() const { return rejected_points_; }
    const std::set<std::uint64_t>& missing_references() const { return missing_references_; }

    /// One entry per view with errors.
    std::map<std::uint64_t, error_statistics> view_statistics() const;

private:
    priors input_priors_;
    multi_view_calibration calibration_;
    std::map<std::uint64_t, std::string> view_names_;
    std::map<std::uint64_t, std::map<std::uint64_t, double>> reprojection_errors_;
    std::map<std::uint64_t, std::map<std::uint64_t, double>> ray_distances_;
    std::map<std::uint64_t, double> reference_errors_;
    std::set<std::uint64_t> uncalibrated_views_;
    std::map<std::uint64_t, std::set<std::uint64_t>> rejected_points_;
    std::set<std::uint64_t> missing_references_;
};

} // namespace kesa::calibration
