// Start-free coarse registration of two point sets: random small bases of
// the source are matched to target tuples with the same ratios of pairwise
// distances (compared as log differences), each match gives a transform, and
// the transform under which most points of both sets find a partner wins.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::vision {

/// The space variant: bases of four points, similarity fits, parallel trials.
class tcs_registration {
public:
    struct parameters {
        std::uint64_t max_iterations = 100; ///< trials (random bases)
        bool fixed_scale = true; ///< the first base edge keeps its length
        double tolerance = 0.01; ///< on differences of log distances
        double inlier_distance = 0.01; ///< match radius of the scoring
        bool verbose = false; ///< print the scores to standard output
    };
    using point = math::vector<3, double>;
    /// (log distance to point k, k), by increasing log distance.
    using table = std::vector<std::pair<double, std::uint64_t>>;

    /// Target sets whose distance tables would hold more entries than this
    /// are refused.
    static constexpr std::uint64_t max_table_entries = std::uint64_t{1} << 26;

    explicit tcs_registration(const parameters& p) : params_(p) {}

    /// The 3 x 4 transform carrying the source onto the target; the identity
    /// for fewer than 4 source points, a target too large for the tables, or
    /// when no candidate scores. Repeats exactly for equal inputs, whatever
    /// the number of threads.
    math::matrix<3, 4, double> register_points(const std::vector<point>& source, const std::vector<point>& target);

    parameters params_;
    std::vector<table> tables_;
    std::minstd_rand generator_{1};
};

/// The plane variant: bases of three points, exact affine maps of the best
/// 100 triangles per trial, trials one after the other.
class tcs_registration_2d {
public:
    using parameters = tcs_registration::parameters;
    using point = math::vector<2, double>;
    using table = tcs_registration::table;

    explicit tcs_registration_2d(const parameters& p) : params_(p) {}

    /// The 2 x 3 affine transform carrying the source onto the target; the
    /// identity for fewer than 3 source points or a target too large for
    /// the tables.
    math::matrix<2, 3, double> register_points(const std::vector<point>& source, const std::vector<point>& target);

    parameters params_;
    std::vector<table> tables_;
    std::minstd_rand generator_{1};
};

} // namespace kesa::vision
