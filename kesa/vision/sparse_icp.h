// Registration of one point set onto another by a robust, symmetric
// iterative-closest-point method. This file holds the registration object's
// state and its per-iteration services: moving point lists, normals, the
// anisotropic pair metric, the correspondence search in both directions and
// the robust kernel's scale.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kesa/calibration/priors.h"
#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"
#include "kesa/vision/point_features.h"

namespace kesa::math {
class kd_tree;
}

namespace kesa::vision {

using point3 = math::vector<3, double>;

/// One unit normal per point, the direction of least spread of its `k`
/// nearest points (itself included), with the sign the decomposition gives.
std::vector<point3> estimate_normals(const std::vector<point3>& points, std::size_t k);

/// The family of the registered transform; the values are the items of the
/// "Transformation" list.
enum class transformation_type : std::int32_t { rigid = 0, similarity = 1, affine = 2, projective = 3 };

class sparse_icp {
public:
    /// A dense matrix of doubles, row by row.
    struct dynamic_matrix {
        std::int64_t rows = 0;
        std::int64_t cols = 0;
        std::vector<double> values;
    };
    /// The record of one point set of a registration: two lists, a k-d tree
    /// over them and two matrices; built empty with 1 x 1 identity matrices.
    struct point_set {
        point_set();
        ~point_set();
        point_set(point_set&&) noexcept;
        point_set& operator=(point_set&&) noexcept;

        std::vector<point3> points;
        std::vector<point3> normals;
        std::unique_ptr<math::kd_tree> tree;
        dynamic_matrix first{1, 1, {1.0}};
        dynamic_matrix second{1, 1, {1.0}};
    };

    struct parameters {
        double radius = 0.0; ///< largest match distance; 0 or less: unlimited
        double anisotropy = 1.0; ///< 0 point-to-point, 1 point-to-plane
        std::uint64_t max_iterations = 20;
        std::uint32_t max_inner_iterations = 100;
        double tolerance = 1e-8;
        double inlier_distance = 0.0; ///< kernel scale; 0 or less: estimated
        transformation_type transformation = transformation_type::rigid;
        bool verbose = false;
        bool use_feature_descriptors = false;
        bool use_prior = false;
    };
    /// From the index of a searched point to the query point holding it.
    using best_match_map = std::unordered_map<std::uint64_t, std::uint64_t>;

    explicit sparse_icp(const parameters& p);
    ~sparse_icp();
    sparse_icp(const sparse_icp&) = delete;
    sparse_icp& operator=(const sparse_icp&) = delete;

    /// `t` applied to every point, divided by the fourth component.
    static std::vector<point3> transform_points(const math::matrix4& t, const std::vector<point3>& points);
    /// (1 - a) I + a n n^T with n the normalised sum of the two normals
    /// (`na` turned towards `nb`); the identity when a <= 0 or n is zero.
    math::matrix3 pair_metric(const point3& na, const point3& nb) const;
    /// One search direction: for each query point moved by `t`, the nearest
    /// searched point within the radius goes to the query point whose pair
    /// residual is smallest (the earlier one on a tie).
    void match_nearest(const std::vector<point3>& query, const std::vector<point3>& query_normals,
                       const std::vector<point3>& searched, const std::vector<point3>& searched_normals,
                       const math::kd_tree& tree, const math::matrix4& t, best_match_map& best) const;
    /// Refills the pair list (and weights) for the current transform `u`:
    /// the best source per target and the best target per source, each
    /// pair once.
    void find_correspondences(const math::matrix4& u);
    /// Sets the inlier distance to the median squared pair residual under
    /// `u`, at least 1e-4; unchanged without pairs.
    void estimate_inlier_scale(const math::matrix4& u);

    /// The registered transform (16 values row by row) carrying the
    /// caller's source points onto the target, starting from `t0`. Normal
    /// lists may be empty; a source list of another length than its points
    /// is estimated, a target list of another length is reported and `t0`
    /// comes back unchanged. `prior` is read only with `use_prior`.
    std::vector<double> register_points(const std::vector<double>& t0, const std::vector<point3>& source,
                                        const std::vector<point3>& target, const std::vector<point3>& source_normals,
                                        const std::vector<point3>& target_normals,
                                        const calibration::extrinsics_prior& prior);
    /// E(x) of the half transform x (16 values) on the current pairs, with
    /// its gradient; entries the family keeps fixed get a zero gradient.
    double energy(const std::vector<double>& x, std::vector<double>& gradient) const;

    /// Takes the centred point lists and their normals (each empty or as long
    /// as its points) and builds the two search trees.
    void set_point_sets(std::vector<point3> source, std::vector<point3> target, std::vector<point3> source_normals,
                        std::vector<point3> target_normals);

    parameters params_;
    std::vector<point3> source_points_;
    std::vector<point3> source_normals_;
    std::vector<point3> target_points_;
    std::vector<point3> target_normals_;
    calibration::extrinsics_prior prior_;
    /// Filled only with feature descriptors.
    point_features source_features_;
    point_features target_features_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs_;
    std::vector<double> weights_;

    /// The centring transform F, its inverse and F times the start transform.
    math::matrix4 centring_;
    math::matrix4 centring_inverse_;
    math::matrix4 centred_start_;

private:
    double pair_weight(std::uint64_t source, std::uint64_t target) const;
    /// The rotation and position prior terms for the half transform `hx`,
    /// their gradient added to `gx`.
    double prior_energy(const math::matrix4& hx, math::matrix4& gx) const;
    /// The half transform the outer loop reads from x: rotation kept for
    /// the rigid families, the scale at least 1e-6.
    math::matrix4 current_half_transform(const std::vector<double>& x) const;

    std::unique_ptr<math::kd_tree> target_tree_;
    std::unique_ptr<math::kd_tree> source_tree_;
};

} // namespace kesa::vision
