// The bundle-adjustment back end that packs every variable into one vector
// and minimises a hand-written cost with its exact gradient using the
// system's L-BFGS minimiser. Rotations are nine free matrix entries kept near
// a rotation by a penalty; each observation's squared error is capped at 1;
// the cost is divided by the number of usable observations.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kesa/calibration/bundle_adjustment.h"
#include "kesa/calibration/cascaded_sum.h"
#include "kesa/calibration/lbfgs.h"

namespace kesa::calibration {

class bundle_adjustment_lbfgs : public bundle_adjustment {
public:
    explicit bundle_adjustment_lbfgs(const bundle_adjustment_options& options) : bundle_adjustment(options) {}

    void solve(const priors& p, const model_map& models, const point_map& reconstruction) override;

    /// 19 per model plus 3 per point.
    std::size_t parameter_count() const;
    /// Sets every parameter whose prior variance is 0 or less to the prior mean.
    void apply_fixed_priors();
    /// Models (ascending id, 19 each), then points (ascending id, 3 each).
    void pack_parameters(std::vector<double>& x) const;
    /// The reverse of pack_parameters; also records the point offsets.
    void unpack_parameters(const std::vector<double>& x);
    /// 1 / the number of usable observations.
    void compute_objective_scale();
    /// The scaled cost at x, its gradient into g.
    double objective(const std::vector<double>& x, std::vector<double>& g);
    /// Verbose line, progress, and whether to go on.
    bool report_iteration(const LBFGS::IterationInfo& info);

    double objective_scale() const { return objective_scale_; }

private:
    // Number of observations whose model and point both exist.
    std::size_t usable_observation_count() const;

    std::map<std::uint64_t, std::uint64_t> point_offsets_;
    double objective_scale_ = 0.0;
};

} // namespace kesa::calibration
