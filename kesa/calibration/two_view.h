// Two-view geometry: the fundamental matrix between two views from the
// image positions of points both observed (a linear eight-point estimate in
// normalised coordinates, optionally refined with a robust Sampson cost),
// the relative pose it implies, and the symmetric epipolar error.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kesa/calibration/priors.h"
#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::calibration {

struct two_view_options {
    /// Run the L-BFGS refinement after the linear estimate.
    bool refine = false;
    /// c of the robust cost sqrt(s^2 + c) - sqrt(c).
    double loss_constant = 0.001;
    /// Minimiser progress on standard output.
    bool verbose = false;
};

/// The distance of each point from the other's epipolar line, averaged;
/// the largest finite double when a line is undefined.
double epipolar_error(const math::matrix<3, 3, double>& f, const math::vector<2, double>& xa,
                      const math::vector<2, double>& xb);

/// The two rotation candidates and the unit translation of an essential
/// matrix e (x_a^T e x_b = 0); the translation candidates are t and -t.
void decompose_essential(const math::matrix<3, 3, double>& e, math::matrix<3, 3, double>& r1,
                         math::matrix<3, 3, double>& r2, math::vector<3, double>& t);

/// The two-view object: x_a^T F x_b = 0 for matching image positions.
class fundamental_matrix {
public:
    using observations = std::map<std::uint64_t, math::vector<2, double>>;

    explicit fundamental_matrix(const two_view_options& options = {}) : options_(options) {}

    /// Matches the two maps by id and fits F; false, F unchanged, with fewer
    /// than 8 matches.
    bool estimate(const intrinsics_prior& intrinsics_a, const intrinsics_prior& intrinsics_b,
                  const extrinsics_prior& extrinsics_a, const extrinsics_prior& extrinsics_b,
                  const observations& a, const observations& b);
    /// Mean epipolar error over the matches; the largest finite double with none.
    double mean_error() const;
    /// The pose [R | t] of view b relative to view a. False, pose untouched,
    /// when two or more candidates put points in front of both views; [I | 0]
    /// when none does.
    bool relative_pose(const math::matrix<3, 3, double>& ka, const math::matrix<3, 3, double>& kb,
                       math::matrix<3, 4, double>& pose) const;

    const math::matrix<3, 3, double>& F() const { return f_; }
    const two_view_options& options() const { return options_; }
    const std::vector<math::vector<2, double>>& points_a() const { return points_a_; }
    const std::vector<math::vector<2, double>>& points_b() const { return points_b_; }

private:
    void refine(const std::vector<math::vector<2, double>>& na, const std::vector<math::vector<2, double>>& nb);

    two_view_options options_;
    intrinsics_prior intrinsics_a_, intrinsics_b_;
    extrinsics_prior extrinsics_a_, extrinsics_b_;
    observations observations_a_, observations_b_;
    std::vector<math::vector<2, double>> points_a_, points_b_;
    math::matrix<3, 3, double> f_;
};

} // namespace kesa::calibration
