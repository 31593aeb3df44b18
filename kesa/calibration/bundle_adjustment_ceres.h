// The bundle-adjustment back end on the Ceres solver: each model one block
// of 13 numbers with an angle-axis rotation, each point one block of 3,
// every observation and prior one residual block with automatic derivatives,
// solved by trust region with a sparse Schur complement that eliminates the
// points first. Ceres stays in the .cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "kesa/calibration/bundle_adjustment.h"

namespace ceres {
class Problem;
}

namespace kesa::calibration {

class bundle_adjustment_ceres : public bundle_adjustment {
public:
    /// Rotation (angle-axis), translation, aspect, focal, skew, cx, cy, k1, k2.
    using model_block = std::array<double, 13>;
    using model_blocks = std::map<std::uint64_t, model_block>;

    // The cost functors, the loss and the callback (defined with Ceres).
    struct reprojection_error;
    struct model_position_error;
    struct model_rotation_error;
    struct reconstruction_distance_error;
    struct trivial_error;
    class reprojection_loss_function;
    class iteration_callback;

    explicit bundle_adjustment_ceres(const bundle_adjustment_options& options) : bundle_adjustment(options) {}

    void solve(const priors& p, const model_map& models, const point_map& reconstruction) override;

    /// One block per model, ascending id.
    void make_model_blocks(model_blocks& blocks) const;
    /// Intrinsics and extrinsics priors, bounds and constant entries.
    void add_model_priors(ceres::Problem& problem, model_blocks& blocks);
    /// Distance and position priors, or constant points.
    void add_reconstruction_priors(ceres::Problem& problem);
    /// Writes the blocks back into the models (rotations become exact).
    void store_model_blocks(const model_blocks& blocks);

    /// rho of the reprojection loss sqrt(1 + c s) - 1 (times 2) and its first
    /// two derivatives, for tests of the loss itself.
    static void evaluate_reprojection_loss(double scale, double s, double rho[3]);
    /// The residual of one observation on doubles, for tests.
    static void reprojection_residual(const model_block& block, const vec3& point, const vec2& observed,
                                      std::int32_t lens_type, double residual[2]);
};

} // namespace kesa::calibration
