// Two-view geometry and intrinsics self-calibration on seeded synthetic
// pairs of pinhole views.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/self_calibration.h"
#include "kesa/calibration/two_view.h"
#include "kesa/calibration/vec_ops.h"
#include "kesa/math/svd3x3.h"
#include "synthetic_scene.h"

namespace kesa::calibration {
namespace {

using ops::transposed;

fundamental_matrix::observations means(const std::map<std::uint64_t, pixel_prior>& m, std::size_t limit = 1000)
{
    fundamental_matrix::observations out;
    for (const auto& [id, p] : m) {
        if (out.size() == limit)
            break;
        out[id] = p.mean;
    }
    return out;
}

// The pose of view b in view a's frame, its translation made unit length.
mat3x4 true_relative_pose(const projection_model& a, const projection_model& b)
{
    const mat3 r = math::multiply(b.rotation(), transposed(a.rotation()));
    vec3 t;
    for (int i = 0; i < 3; ++i)
        t[i] = b.translation()[i] - (r(i, 0) * a.translation()[0] + r(i, 1) * a.translation()[1] +
                                     r(i, 2) * a.translation()[2]);
    const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    mat3x4 p;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            p(i, k) = r(i, k);
        p(i, 3) = t[i] / n;
    }
    return p;
}

struct pair_fit {
    test::scene s;
    fundamental_matrix f;
    bool ok = false;
};

pair_fit fit_pair(int count, double noise, bool refine, std::uint32_t seed)
{
    pair_fit out{test::make_scene(2, count, noise, seed, 0, vec2{}), fundamental_matrix({refine, 0.001, false})};
    const auto& m = out.s.models;
    out.ok = out.f.estimate(test::intrinsics_of(m.at(10)), test::intrinsics_of(m.at(11)), {}, {},
                            means(out.s.observations.pixels.at(10)), means(out.s.observations.pixels.at(11)));
    return out;
}

TEST(two_view, exact_pairs_give_a_rank_two_matrix_and_the_true_pose)
{
    for (int count : {8, 30}) {
        pair_fit p = fit_pair(count, 0.0, false, 3);
        ASSERT_TRUE(p.ok);
        const math::svd3x3 s = math::svd3x3::decompose(p.f.F());
        EXPECT_LT(s.w[2], 1e-12 * s.w[0]) << count;
        double biggest = 0.0;
        for (int k = 0; k < 9; ++k)
            biggest = std::max(biggest, std::abs(p.f.F()[k]));
        EXPECT_EQ(biggest, 1.0) << count;
        EXPECT_LT(p.f.mean_error(), 1e-10) << count;

        // Exactly one of the four candidates sees the points in front.
        const auto& m = p.s.models;
        mat3x4 pose;
        ASSERT_TRUE(p.f.relative_pose(m.at(10).intrinsic_matrix(), m.at(11).intrinsic_matrix(), pose)) << count;
        const mat3x4 truth = true_relative_pose(m.at(10), m.at(11));
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(pose[k], truth[k], 1e-7) << count << " entry " << k;
    }
    // Seven matches are too few: false, F untouched.
    pair_fit p = fit_pair(7, 0.0, false, 3);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.f.F(), mat3{});
}

// The robust Sampson cost of F over the pair's normalised matches.
double robust_cost(const pair_fit& p)
{
    const auto& m = p.s.models;
    const mat3 ka = m.at(10).intrinsic_matrix(), kb = m.at(11).intrinsic_matrix();
    const mat3 e = math::multiply(math::multiply(transposed(ka), p.f.F()), kb);
    const mat3 ka_inv = ka.inverse(), kb_inv = kb.inverse();
    double sum = 0.0;
    for (std::size_t i = 0; i < p.f.points_a().size(); ++i) {
        const auto& pa = p.f.points_a()[i];
        const auto& pb = p.f.points_b()[i];
        vec3 a{pa[0], pa[1], 1.0}, b{pb[0], pb[1], 1.0};
        a = vec3{ka_inv(0, 0) * a[0] + ka_inv(0, 1) * a[1] + ka_inv(0, 2), ka_inv(1, 1) * a[1] + ka_inv(1, 2), 1.0};
        b = vec3{kb_inv(0, 0) * b[0] + kb_inv(0, 1) * b[1] + kb_inv(0, 2), kb_inv(1, 1) * b[1] + kb_inv(1, 2), 1.0};
        vec3 eb, ea;
        for (int r = 0; r < 3; ++r) {
            eb[r] = e(r, 0) * b[0] + e(r, 1) * b[1] + e(r, 2) * b[2];
            ea[r] = e(0, r) * a[0] + e(1, r) * a[1] + e(2, r) * a[2];
        }
        const double l = a[0] * eb[0] + a[1] * eb[1] + a[2] * eb[2];
        const double s = l * l / (eb[0] * eb[0] + eb[1] * eb[1] + ea[0] * ea[0] + ea[1] * ea[1]);
        sum += std::sqrt(s * s + 0.001) - std::sqrt(0.001);
    }
    return sum;
}

TEST(two_view, refinement_lowers_the_robust_cost)
{
    for (std::uint32_t seed : {4u, 5u, 6u}) {
        const pair_fit linear = fit_pair(40, 0.003, false, seed);
        const pair_fit refined = fit_pair(40, 0.003, true, seed);
        ASSERT_TRUE(linear.ok && refined.ok);
        EXPECT_LT(robust_cost(refined), robust_cost(linear)) << seed;
    }
}

TEST(two_view, epipolar_error_of_an_undefined_line_is_the_largest_double)
{
    EXPECT_EQ(epipolar_error(mat3::zero(), vec2{0.1, 0.2}, vec2{0.3, 0.4}), std::numeric_limits<double>::max());
    mat3 f = mat3::zero();
    f(1, 2) = -1.0, f(2, 1) = 1.0; // a pure sideways translation
    // Points on one row lie on each other's epipolar lines; a row apart, 1 away.
    EXPECT_NEAR(epipolar_error(f, vec2{0.2, 0.5}, vec2{0.7, 0.5}), 0.0, 1e-15);
    EXPECT_NEAR(epipolar_error(f, vec2{0.2, 0.5}, vec2{0.7, 1.5}), 1.0, 1e-12);
}

// Exact fundamental matrices of every pair of a scene of `views` views.
pair_matrices exact_matrices(const model_map& models)
{
    pair_matrices out;
    for (auto a = models.begin(); a != models.end(); ++a)
        for (auto b = std::next(a); b != models.end(); ++b) {
            const mat3x4 pose = true_relative_pose(a->second, b->second);
            mat3 r, tx = mat3::zero();
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    r(i, k) = pose(i, k);
            tx(0, 1) = -pose(2, 3), tx(0, 2) = pose(1, 3), tx(1, 0) = pose(2, 3);
            tx(1, 2) = -pose(0, 3), tx(2, 0) = -pose(1, 3), tx(2, 1) = pose(0, 3);
            // x_b = R x_a + t: x_b^T [t]x R x_a = 0, so E = R^T [t]x^T in our order.
            const mat3 e = transposed(math::multiply(tx, r));
            const mat3 ka_inv = a->second.intrinsic_matrix().inverse();
            const mat3 kb_inv = b->second.intrinsic_matrix().inverse();
            out[{a->first, b->first}] = math::multiply(math::multiply(transposed(ka_inv), e), kb_inv);
        }
    return out;
}

TEST(self_calibration, recovers_known_intrinsics_from_exact_matrices)
{
    // Optical axes that all meet in one point leave the focal lengths
    // undetermined, so each view looks at a point of its own.
    model_map models;
    const vec3 eyes[4] = {{-2.0, 0.3, -4.0}, {0.5, -0.4, -4.5}, {2.5, 0.6, -3.5}, {0.2, 2.5, -3.8}};
    const vec3 targets[4] = {{0.4, -0.3, 0.2}, {-0.6, 0.5, 0.0}, {0.1, 0.4, -0.5}, {-0.3, -0.6, 0.6}};
    for (int v = 0; v < 4; ++v) {
        const mat3 r = test::look_at_rotation(eyes[v], targets[v]);
        vec3 t;
        for (int i = 0; i < 3; ++i)
            t[i] = -(r(i, 0) * eyes[v][0] + r(i, 1) * eyes[v][1] + r(i, 2) * eyes[v][2]);
        models[10 + v] = projection_model(1.0 + 0.05 * v, 1.2 + 0.15 * v, 0.0, vec2{0.01 * v, -0.02}, vec2{}, r, t);
    }
    std::map<std::uint64_t, intrinsics_prior> priors;
    for (const auto& [id, m] : models) {
        // Start near the truth; aspect, skew and principal point known.
        intrinsics_prior p = test::intrinsics_of(m);
        p.focal_length.mean *= 1.15;
        p.aspect_ratio.variance = 0.0;
        p.skew.variance = 0.0;
        p.principal_point.variance = vec2{0.0, 0.0};
        priors[id] = p;
    }
    std::map<std::uint64_t, mat3> k;
    self_calibration_options o;
    o.iterations = 2000;
    self_calibrate_intrinsics(o, k, exact_matrices(models), priors);
    ASSERT_EQ(k.size(), 4u);
    for (const auto& [id, m] : models) {
        const mat3 truth = m.intrinsic_matrix();
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(k.at(id)[i], truth[i], 1e-4 * std::max(1.0, std::abs(truth[i]))) << id << " entry " << i;
    }
}

TEST(self_calibration, edge_cases)
{
    // No pairs: nothing indexed, nothing out.
    std::map<std::uint64_t, mat3> k;
    self_calibrate_intrinsics({}, k, {}, {});
    EXPECT_TRUE(k.empty());

    // The analytic gradient matches central differences, except where a
    // zero variance pins the parameter.
    const test::scene s = test::make_scene(3, 10, 0.0, 9, 0, vec2{});
    const pair_matrices f = exact_matrices(s.models);
    std::map<std::uint64_t, std::size_t> index{{10, 0}, {11, 1}, {12, 2}};
    std::map<std::uint64_t, intrinsics_prior> priors;
    priors[11].focal_length.variance = 0.0;
    priors[12].focal_length = scalar_prior(1.3, 0.5);
    std::vector<double> x = {1.1, 1.3, 0.01, 0.52, 0.47, 0.95, 1.25, 0.0, 0.5, 0.5, 1.0, 1.4, -0.02, 0.49, 0.53};
    std::vector<double> g(x.size()), scratch(x.size());
    self_calibration_objective(f, index, priors, x, g);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::vector<double> up = x, down = x;
        up[i] += 1e-6, down[i] -= 1e-6;
        const double numeric = (self_calibration_objective(f, index, priors, up, scratch) -
                                self_calibration_objective(f, index, priors, down, scratch)) /
                               2e-6;
        if (i == 6)
            EXPECT_EQ(g[i], 0.0);
        else
            EXPECT_NEAR(g[i], numeric, 1e-4 * std::max(1.0, std::abs(numeric))) << i;
    }

    // A negative focal length comes out as its absolute value, also in K11.
    priors.clear();
    priors[10].focal_length = scalar_prior(-1.2, 0.0);
    priors[10].aspect_ratio = scalar_prior(1.1, 0.0);
    self_calibration_options one;
    one.iterations = 1;
    self_calibrate_intrinsics(one, k, f, priors);
    EXPECT_EQ(k.at(10)(0, 0), 1.2);
    EXPECT_NEAR(k.at(10)(1, 1), 1.32, 1e-15);
}

} // namespace
} // namespace kesa::calibration
