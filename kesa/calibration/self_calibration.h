// Intrinsics self-calibration: the intrinsic matrices of several views from
// the fundamental matrices between pairs of them, found together so that
// every pair's essential matrix gets two equal singular values, with each
// view's intrinsics prior pulling towards what is known.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kesa/calibration/priors.h"
#include "kesa/math/matrix.h"

namespace kesa::calibration {

struct self_calibration_options {
    /// Iteration limit and history size of the minimiser.
    std::int32_t iterations = 500;
    /// Minimiser progress on standard output.
    bool verbose = false;
};

using pair_matrices = std::map<std::pair<std::uint64_t, std::uint64_t>, math::matrix<3, 3, double>>;

/// Fills `out` with K = [[|f|, s, px], [0, |f| a, py], [0, 0, 1]] for every
/// view that a pair names, and returns it.
std::map<std::uint64_t, math::matrix<3, 3, double>>&
self_calibrate_intrinsics(const self_calibration_options& options,
                          std::map<std::uint64_t, math::matrix<3, 3, double>>& out, const pair_matrices& pairs,
                          const std::map<std::uint64_t, intrinsics_prior>& priors);

/// The objective on its own (five parameters per view in index order:
/// aspect, focal, skew, px, py), for tests of its gradient.
double self_calibration_objective(const pair_matrices& pairs, const std::map<std::uint64_t, std::size_t>& index,
                                  const std::map<std::uint64_t, intrinsics_prior>& priors,
                                  const std::vector<double>& x, std::vector<double>& gradient);

} // namespace kesa::calibration
