// Joint refinement of many views' projection models and the 3D points they
// observe, with priors pulling towards known values. One interface, two back
// ends: the system's own L-BFGS minimiser and the Ceres solver.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "kesa/calibration/priors.h"
#include "kesa/calibration/projection_model.h"

namespace kesa::calibration {

using model_map = std::map<std::uint64_t, projection_model>;
using point_map = std::map<std::uint64_t, vec3>;

/// How an adjuster runs.
struct bundle_adjustment_options {
    /// One line per iteration on standard output: iteration, cost, gradient norm.
    bool verbose = false;
    /// Rotation, translation and position priors become cost terms.
    bool use_extrinsics_priors = true;
    /// The points are variables; otherwise they keep their input values.
    bool optimize_points = true;
    /// k1 and k2 are variables.
    bool optimize_distortion = true;
    /// Iteration limit (low 32 bits reach the solver) and progress denominator.
    std::uint64_t max_iterations = 5000;
    /// Called with the fraction of work done; 1.0 last.
    std::function<void(double)> progress;
    /// Asked once per iteration; true stops the solve.
    std::function<bool()> cancelled;
};

/// The interface both back ends share. `solve` copies its inputs, refines
/// the copies and leaves them for `models` and `reconstruction`.
class bundle_adjustment {
public:
    virtual void solve(const priors& p, const model_map& models, const point_map& reconstruction) = 0;
    virtual const model_map& models() const { return models_; }
    virtual const point_map& reconstruction() const { return reconstruction_; }

protected:
    explicit bundle_adjustment(const bundle_adjustment_options& options) : options_(options) {}
    bundle_adjustment(const bundle_adjustment&) = default;
    bundle_adjustment(bundle_adjustment&&) = default;
    bundle_adjustment& operator=(const bundle_adjustment&) = default;
    bundle_adjustment& operator=(bundle_adjustment&&) = default;
    ~bundle_adjustment() = default;

    // Copies the inputs, skipping an argument that is already our own map.
    void copy_inputs(const priors& p, const model_map& models, const point_map& reconstruction);
    // The end of every solve: positive focal lengths, then progress(1.0).
    void finish();
    // Whether `cancelled` asks to stop.
    bool cancel_requested() const { return options_.cancelled && options_.cancelled(); }

    bundle_adjustment_options options_;
    priors priors_;
    model_map models_;
    point_map reconstruction_;
};

/// Turns every model with a negative focal length half a turn about its
/// axis: f := -f, and the first two rows of R and entries of t change sign.
void normalize_negative_focal_lengths(model_map& models);

/// The cost weight of a pixel observation: 1 for a variance of 0 or less,
/// else 1 / variance.
inline double pixel_weight(double variance)
{
    return variance <= 0.0 ? 1.0 : 1.0 / variance;
}

/// The weight of a distance prior: 1 / variance when positive, else 1.
inline double distance_weight(double variance)
{
    return variance > 0.0 ? 1.0 / variance : 1.0;
}

} // namespace kesa::calibration
