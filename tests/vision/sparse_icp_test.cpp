// The per-iteration services of the sparse ICP: normals against Eigen's
// eigen-solver, the pair metric, the correspondence rules and the kernel
// scale.
#include "kesa/vision/sparse_icp.h"
#include "kesa/math/kd_tree.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace {

using kesa::math::matrix4;
using kesa::vision::point3;
using kesa::vision::sparse_icp;

sparse_icp::parameters with(double anisotropy, double radius = 0.0)
{
    sparse_icp::parameters p;
    p.anisotropy = anisotropy;
    p.radius = radius;
    return p;
}

TEST(sparse_icp, normals_match_eigen_on_the_same_neighbourhoods)
{
    // A wavy surface: every neighbourhood has a clear direction of least spread.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<point3> points;
    for (int i = 0; i < 400; ++i) {
        const double x = u(rng), y = u(rng);
        points.push_back(point3{x, y, 0.2 * std::sin(3 * x) * std::cos(2 * y)});
    }
    const auto normals = kesa::vision::estimate_normals(points, 20);
    ASSERT_EQ(normals.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The 20 nearest by a scan, and the covariance's least eigenvector.
        std::vector<std::pair<double, std::size_t>> by_distance;
        for (std::size_t j = 0; j < points.size(); ++j) {
            const double dx = points[j][0] - points[i][0], dy = points[j][1] - points[i][1],
                         dz = points[j][2] - points[i][2];
            by_distance.emplace_back(dx * dx + dy * dy + dz * dz, j);
        }
        std::sort(by_distance.begin(), by_distance.end());
        Eigen::Vector3d mean = Eigen::Vector3d::Zero();
        for (std::size_t k = 0; k < 20; ++k)
            mean += Eigen::Vector3d(points[by_distance[k].second].data());
        mean /= 20.0;
        Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
        for (std::size_t k = 0; k < 20; ++k) {
            const Eigen::Vector3d d = Eigen::Vector3d(points[by_distance[k].second].data()) - mean;
            cov += d * d.transpose();
        }
        const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov / 19.0);
        const Eigen::Vector3d expected = solver.eigenvectors().col(0);
        const Eigen::Vector3d got(normals[i].data());
        EXPECT_NEAR(got.norm(), 1.0, 1e-9);
        EXPECT_NEAR(std::abs(got.dot(expected)), 1.0, 1e-6) << i;
    }
}

TEST(sparse_icp, pair_metric)
{
    const point3 n{0.0, 0.6, 0.8}, minus_n{0.0, -0.6, -0.8}, none{};
    const sparse_icp plane(with(1.0));
    const auto m = plane.pair_metric(n, minus_n); // the sign of a normal never matters
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(m(r, c), n[r] * n[c], 1e-12);
            EXPECT_NEAR(plane.pair_metric(minus_n, n)(r, c), m(r, c), 1e-12);
            EXPECT_EQ(plane.pair_metric(none, none)(r, c), r == c ? 1.0 : 0.0);
            EXPECT_EQ(sparse_icp(with(0.0)).pair_metric(n, n)(r, c), r == c ? 1.0 : 0.0);
        }
    // Half way: (1 - a) I + a n n^T with one normal missing.
    const auto half = sparse_icp(with(0.5)).pair_metric(none, n);
    EXPECT_NEAR(half(1, 1), 0.5 + 0.5 * 0.36, 1e-12);
    EXPECT_NEAR(half(1, 2), 0.5 * 0.48, 1e-12);
}

TEST(sparse_icp, correspondences_pair_each_side_once)
{
    struct row {
        const char* what;
        std::vector<point3> source, target;
        double radius;
        std::set<std::pair<std::uint64_t, std::uint64_t>> pairs;
    };
    const std::vector<row> rows = {
        // Source 0 and 1 both nearest to target 0: the closer (1) takes it
        // forward; 0 is still paired backward from target 1.
        {"contested", {{0.5, 0, 0}, {1.9, 0, 0}}, {{2, 0, 0}, {-2, 0, 0}}, 0.0, {{1, 0}, {0, 1}}},
        // Mutual best pairs are listed once.
        {"mutual", {{0, 0, 0}, {5, 0, 0}}, {{0.1, 0, 0}, {5.1, 0, 0}}, 0.0, {{0, 0}, {1, 1}}},
        // Equal residuals: the earlier source point keeps the target.
        {"tie", {{-1, 0, 0}, {1, 0, 0}}, {{0, 0, 0}}, 0.0, {{0, 0}}},
        // A radius leaves far points unpaired.
        {"radius", {{0, 0, 0}, {10, 0, 0}}, {{0.5, 0, 0}}, 1.0, {{0, 0}}},
        {"empty target", {{0, 0, 0}}, {}, 0.0, {}},
    };
    for (const row& r : rows) {
        sparse_icp icp(with(0.0, r.radius));
        icp.set_point_sets(r.source, r.target, {}, {});
        icp.find_correspondences(matrix4{});
        const std::set<std::pair<std::uint64_t, std::uint64_t>> got(icp.pairs_.begin(), icp.pairs_.end());
        EXPECT_EQ(got, r.pairs) << r.what;
        EXPECT_EQ(got.size(), icp.pairs_.size()) << r.what;
    }

    // Descriptor weights follow the pairs: the histogram intersection, 0
    // for a descriptor of another size.
    sparse_icp icp(with(0.0));
    icp.params_.use_feature_descriptors = true;
    icp.set_point_sets({{0, 0, 0}, {5, 0, 0}}, {{0, 0, 0}, {5, 0, 0}}, {}, {});
    icp.source_features_.fpfh_.resize(2, 33);
    icp.source_features_.fpfh_(0, 3) = icp.source_features_.fpfh_(1, 3) = 2.0;
    icp.target_features_.fpfh_.resize(2, 33);
    icp.target_features_.fpfh_(0, 3) = 1.5;
    icp.target_features_.fpfh_(0, 7) = 4.0;
    icp.find_correspondences(matrix4{});
    ASSERT_EQ(icp.weights_.size(), icp.pairs_.size());
    for (std::size_t k = 0; k < icp.pairs_.size(); ++k)
        EXPECT_EQ(icp.weights_[k], icp.pairs_[k].second == 0 ? 1.5 : 0.0);
    // Descriptors of another size than 33 bins weigh nothing.
    icp.target_features_.fpfh_.resize(2, 32);
    std::fill(icp.target_features_.fpfh_.data(), icp.target_features_.fpfh_.data() + 64, 1.0);
    icp.find_correspondences(matrix4{});
    for (double w : icp.weights_)
        EXPECT_EQ(w, 0.0);

    // The transform moves the source before the forward search.
    matrix4 shift;
    shift(0, 3) = 5.0;
    sparse_icp moved(with(0.0));
    moved.set_point_sets({{0, 0, 0}}, {{0, 0, 0}, {5, 0, 0}}, {}, {});
    moved.find_correspondences(shift);
    ASSERT_FALSE(moved.pairs_.empty());
    EXPECT_EQ(moved.pairs_[0], (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

TEST(sparse_icp, inlier_scale_is_the_upper_median_with_a_floor)
{
    sparse_icp icp(with(0.0));
    // Squared residuals 1, 2, 3, 4 under the identity; pair 4 is invalid.
    icp.set_point_sets({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                       {{1, 0, 0}, {0, std::sqrt(2.0), 0}, {0, 0, std::sqrt(3.0)}, {2, 0, 0}}, {}, {});
    icp.pairs_ = {{3, 1}, {0, 0}, {2, 3}, {1, 2}, {9, 0}};
    icp.params_.inlier_distance = 7.0;
    icp.estimate_inlier_scale(matrix4{});
    EXPECT_NEAR(icp.params_.inlier_distance, 3.0, 1e-12);

    icp.pairs_ = {{0, 0}};
    icp.set_point_sets({{1, 0, 0}}, {{1, 0, 0}}, {}, {});
    icp.estimate_inlier_scale(matrix4{});
    EXPECT_EQ(icp.params_.inlier_distance, 1e-4);

    icp.pairs_.clear();
    icp.params_.inlier_distance = 0.5;
    icp.estimate_inlier_scale(matrix4{});
    EXPECT_EQ(icp.params_.inlier_distance, 0.5); // no pairs: unchanged
}

TEST(sparse_icp, normal_lists_of_another_length_are_absent)
{
    sparse_icp icp(with(1.0));
    icp.set_point_sets({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}, {{0, 0, 1}});
    EXPECT_TRUE(icp.source_normals_.empty());
    EXPECT_EQ(icp.target_normals_.size(), 1u);
}

} // namespace

TEST(sparse_icp, a_new_point_set_is_empty_with_identity_matrices)
{
    const kesa::vision::sparse_icp::point_set set;
    EXPECT_TRUE(set.points.empty());
    EXPECT_TRUE(set.normals.empty());
    ASSERT_NE(set.tree, nullptr);
    EXPECT_TRUE(set.tree->points().empty());
    for (const auto* m : {&set.first, &set.second}) {
        EXPECT_EQ(m->rows, 1);
        EXPECT_EQ(m->cols, 1);
        EXPECT_EQ(m->values, std::vector<double>{1.0});
    }
}
