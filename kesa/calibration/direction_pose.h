// The pose of a device that sees known points as directions: a moving light
// whose pan and tilt aim its beam at surveyed targets, or a calibrated
// projector or camera whose pixels are rays. An EPnP start (optionally
// inside consensus voting) is refined by L-BFGS over the twelve entries of
// [A | t], held near a rotation, optionally with two beam offsets.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "kesa/calibration/ransac.h"
#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::calibration {

/// A surveyed point and the pan and tilt (radians) that hit it.
struct pan_tilt_sample {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double pan = 0.0;
    double tilt = 0.0;
};

struct pan_tilt_flags {
    bool invert_pan = true;
    bool estimate_offsets = false;
};

struct direction_pose_options {
    bool robust = false; ///< consensus voting around the initial solver
    bool refine = false; ///< L-BFGS refinement
    double max_error = 0.08; ///< inlier threshold on the direction error
    bool verbose = false; ///< print the minimiser's progress
    ransac_options ransac{4, 5, 15};
};

struct fixture_pose_result {
    double error = 1.7976931348623157e308;
    math::matrix<3, 4, double> pose; ///< [A | t], world into the light's frame
    std::array<double, 2> beam_offset{}; ///< o1, o2
};

/// A point p and the direction d under which the device sees it.
using point_direction = std::pair<math::vector<3, double>, math::vector<3, double>>;
/// Columns 0 and 2 of a sample's pan-tilt rotation, as rows (R00, R02),
/// (R10, R12), (R20, R22): the directions the two beam offsets move along.
using beam_offset_frame = math::matrix<3, 2, double>;

/// Ry(s pan) Rx(tilt), s = -1 with `invert_pan`; the beam is its second column.
math::matrix<3, 3, double> pan_tilt_rotation(double pan, double tilt, bool invert_pan);
/// Each sample's point with its beam direction.
std::vector<point_direction> make_beam_pairs(const std::vector<pan_tilt_sample>& samples, const pan_tilt_flags& flags);
/// The chord between the unit vectors of A p + t and of d (a zero vector
/// stays zero).
double direction_error(const math::matrix<3, 4, double>& pose, const point_direction& pair);

/// The light's pose (and, with `estimate_offsets`, its beam offsets) from
/// its samples; error stays the largest double below four samples.
void compute_fixture_pose(const pan_tilt_flags& flags, fixture_pose_result& result,
                          const std::vector<pan_tilt_sample>& samples);

/// Corrects pan and tilt so that a beam leaving at (o1, 1, o2) in the head
/// frame points where the uncorrected beam (0, 1, 0) pointed.
void aim_with_beam_offset(double& pan, double& tilt, bool invert_pan, const std::array<double, 2>& offset);

class direction_pose_estimator {
public:
    explicit direction_pose_estimator(const direction_pose_options& o) : options_(o) {}

    /// False below four pairs (pose and error untouched). Missing weights
    /// count as 1.
    bool solve(const std::vector<point_direction>& pairs, const std::vector<double>& weights,
               math::matrix<3, 4, double>& pose, double& error);
    /// As `solve`, but below four pairs the incoming pose is the prior (and,
    /// with `refine`, the start of a refinement that then succeeds).
    bool solve_with_prior(const std::vector<point_direction>& pairs, const std::vector<double>& weights,
                          math::matrix<3, 4, double>& pose, double& error);
    /// Refines the pose and the two beam offsets; false without pairs or
    /// with a frame list of another length.
    bool refine_with_offsets(const std::vector<point_direction>& pairs, const std::vector<beam_offset_frame>& frames,
                             math::matrix<3, 4, double>& pose, std::array<double, 2>& offset, double& error);

    direction_pose_options options_;
    std::vector<point_direction> pairs_;
    std::vector<beam_offset_frame> frames_;
    std::vector<double> weights_;
    math::matrix<3, 4, double> prior_;

private:
    bool refine(math::matrix<3, 4, double>& pose, std::array<double, 2>* offset, double& error) const;
    double objective(const std::vector<double>& x, std::vector<double>& gradient) const;
    double weight(std::size_t i) const { return i < weights_.size() ? weights_[i] : 1.0; }
};

} // namespace kesa::calibration
