// Thinning a point cloud to a target count so that surface orientations are
// represented evenly, which keeps a later registration well constrained.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/vision/sparse_icp.h"

namespace kesa::vision {

struct normal_space_options {
    double bin_angle = 0.2617993877991494; ///< radians
};

/// Empties both outputs; false for no points, a target whose low 32 bits
/// are zero or a bin angle not above 0. Normals missing or of another count
/// than the points are estimated from 20 neighbours into `normals`.
bool prepare_sampling_input(std::uint64_t target, double bin_angle, const std::vector<point3>& points,
                            std::vector<point3>& normals, std::vector<point3>& out_points,
                            std::vector<point3>& out_normals);

/// Spreads the picks over bins of normal direction: whole passes over the
/// non-empty bins, one random member of each per pass, until the target (or
/// every point) is reached; the last pass may overshoot the target.
void normal_space_sampling(const normal_space_options& options, std::uint64_t target,
                           const std::vector<point3>& points, const std::vector<point3>& normals,
                           std::vector<point3>& out_points, std::vector<point3>& out_normals);

} // namespace kesa::vision
