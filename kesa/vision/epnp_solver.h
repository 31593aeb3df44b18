// The EPnP pose solver on bearings: where a device stands and how it is
// turned, from world points and the directions under which it sees them
// (no intrinsics needed). One object serves one solve.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::vision {

using point_bearing = std::pair<math::vector<3, double>, math::vector<3, double>>;

/// Mean chord between the unit bearings and the unit directions of R X + t.
double mean_bearing_error(const std::vector<point_bearing>& pairs, const math::matrix<3, 4, double>& pose);

class epnp_solver {
public:
    /// [R | t] and its mean bearing error. False, outputs untouched, for
    /// fewer than 4 pairs, and for a pose or error that is not finite
    /// (degenerate points, a zero leading coefficient), so that callers skip
    /// the hypothesis.
    bool solve(const std::vector<point_bearing>& pairs, math::matrix<3, 4, double>& pose, double& error);

private:
    using vec3 = math::vector<3, double>;
    using betas = std::array<double, 4>;

    void place_control_points(const std::vector<point_bearing>& pairs);
    void compute_barycentric_weights(const std::vector<point_bearing>& pairs);
    void accumulate_normal_matrix(const vec3& bearing, const std::array<double, 4>& alpha);
    void distance_constraints();
    void control_point_distances();
    betas initial_betas_n4() const;
    betas initial_betas_n2() const;
    betas initial_betas_n3() const;
    void refine_betas(betas& b) const;
    double pose_from_betas(const betas& b, const std::vector<point_bearing>& pairs, math::matrix<3, 4, double>& pose);
    void fix_depth_sign(const std::vector<point_bearing>& pairs);

    std::vector<std::array<double, 4>> alphas_;
    std::vector<vec3> world_points_;
    std::vector<vec3> device_points_;
    std::array<vec3, 4> world_control_{};
    std::array<vec3, 4> device_control_{};
    std::array<double, 144> normal_{};
    std::array<std::array<double, 12>, 4> null_space_{};
    std::array<double, 60> l_{};
    std::array<double, 6> rho_{};
};

} // namespace kesa::vision
