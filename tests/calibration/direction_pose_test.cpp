// Moving-light pose from pan/tilt samples: the pose and the beam offsets
// from noisy synthetic samples, the aiming correction, and the estimator's
// prior and weight rules.
#include "kesa/calibration/direction_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace kesa::calibration;
using v3 = kesa::math::vector<3, double>;
using pose34 = kesa::math::matrix<3, 4, double>;

// The light's true pose: world into its head frame.
pose34 true_pose()
{
    // Rotation about (1, 2, 2) / 3 by 0.8 rad, worked out here.
    const double x = 1.0 / 3, y = 2.0 / 3, z = 2.0 / 3, c = std::cos(0.8), s = std::sin(0.8), t = 1 - c;
    pose34 p;
    p(0, 0) = t * x * x + c, p(0, 1) = t * x * y - s * z, p(0, 2) = t * x * z + s * y;
    p(1, 0) = t * x * y + s * z, p(1, 1) = t * y * y + c, p(1, 2) = t * y * z - s * x;
    p(2, 0) = t * x * z - s * y, p(2, 1) = t * y * z + s * x, p(2, 2) = t * z * z + c;
    p(0, 3) = 0.5, p(1, 3) = -1.0, p(2, 3) = 6.0;
    return p;
}

v3 unit(const v3& v)
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// Pan and tilt that send the head-frame beam (o1, 1, o2) along d, solved
// in closed form: tilt from the y component, pan from the angle in x-z.
void aim(const v3& d, double o1, double o2, bool invert_pan, double& pan, double& tilt)
{
    const v3 dh = unit(d);
    const double length = std::sqrt(o1 * o1 + 1 + o2 * o2);
    const double phi = std::atan2(o2, 1.0);
    tilt = std::acos(length * dh[1] / std::sqrt(1 + o2 * o2)) - phi;
    // Rx(tilt) (o1, 1, o2), then the turn about y that carries it onto d.
    const double wx = o1, wz = std::sin(tilt) + o2 * std::cos(tilt);
    const double a = std::atan2(dh[0], dh[2]) - std::atan2(wx, wz);
    pan = invert_pan ? -a : a;
}

std::vector<pan_tilt_sample> samples(int count, double o1, double o2, bool invert_pan, double noise,
                                     std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    std::normal_distribution<double> n(0.0, noise);
    const pose34 pose = true_pose();
    std::vector<pan_tilt_sample> out;
    for (int i = 0; i < count; ++i) {
        const v3 x{u(rng), u(rng), u(rng) * 0.3};
        const v3 d = kesa::math::transform_point(pose, x);
        pan_tilt_sample s{x[0], x[1], x[2], 0, 0};
        aim(d, o1, o2, invert_pan, s.pan, s.tilt);
        s.pan += n(rng);
        s.tilt += n(rng);
        out.push_back(s);
    }
    return out;
}

void expect_pose_near(const pose34& got, const pose34& want, double tolerance)
{
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

TEST(direction_pose, moving_light_pose_and_beam_offsets_from_noisy_samples)
{
    // 30 samples, pan and tilt with noise of deviation 0.002 rad (about a
    // tenth of a degree); points 6 units away, so 0.012 in position: the
    // pose within 0.02 and the offsets within 0.005.
    fixture_pose_result result;
    compute_fixture_pose({true, false}, result, samples(30, 0, 0, true, 0.002, 1));
    expect_pose_near(result.pose, true_pose(), 0.02);
    EXPECT_LT(result.error, 0.005);
    EXPECT_EQ(result.beam_offset, (std::array<double, 2>{0.0, 0.0}));

    fixture_pose_result with_offsets;
    compute_fixture_pose({false, true}, with_offsets, samples(30, 0.04, -0.03, false, 0.002, 2));
    expect_pose_near(with_offsets.pose, true_pose(), 0.02);
    EXPECT_NEAR(with_offsets.beam_offset[0], 0.04, 0.005);
    EXPECT_NEAR(with_offsets.beam_offset[1], -0.03, 0.005);

    // Samples with invert_pan set give the pose of mirrored pan angles without it.
    auto plain = samples(12, 0, 0, true, 0.0, 3);
    auto mirrored = plain;
    for (auto& s : mirrored)
        s.pan = -s.pan;
    fixture_pose_result a, b;
    compute_fixture_pose({true, false}, a, plain);
    compute_fixture_pose({false, false}, b, mirrored);
    expect_pose_near(a.pose, b.pose, 1e-12);

    // Fewer than four samples: no pose, the largest error.
    fixture_pose_result few;
    compute_fixture_pose({true, false}, few, samples(3, 0, 0, true, 0.0, 4));
    EXPECT_EQ(few.error, 1.7976931348623157e308);
    EXPECT_EQ(few.pose, pose34{});
}

TEST(direction_pose, aim_with_beam_offset)
{
    for (const bool invert : {false, true}) {
        // A perfect beam: unchanged after one step.
        double pan = 0.4, tilt = 1.1;
        aim_with_beam_offset(pan, tilt, invert, {0.0, 0.0});
        EXPECT_EQ(pan, 0.4);
        EXPECT_EQ(tilt, 1.1);
        // An offset beam: the corrected angles send (o1, 1, o2) where the
        // uncorrected (0, 1, 0) pointed, as the closed form says.
        const v3 d{0.3, 0.5, 0.8};
        double p0 = 0, t0 = 0, want_pan = 0, want_tilt = 0;
        aim(d, 0.0, 0.0, invert, p0, t0);
        aim(d, 0.05, -0.04, invert, want_pan, want_tilt);
        aim_with_beam_offset(p0, t0, invert, {0.05, -0.04});
        EXPECT_NEAR(p0, want_pan, 1e-6);
        EXPECT_NEAR(t0, want_tilt, 1e-6);
    }
}

TEST(direction_pose, estimator_prior_weights_and_robust_rules)
{
    const pose34 truth = true_pose();
    std::vector<point_direction> pairs;
    for (const auto& s : samples(20, 0, 0, false, 0.0, 5))
        pairs.push_back({v3{s.x, s.y, s.z}, unit(kesa::math::transform_point(truth, v3{s.x, s.y, s.z}))});

    direction_pose_options refine;
    refine.refine = true;
    // Fewer than four pairs through solve: false, nothing touched.
    {
        pose34 pose;
        double error = 7.0;
        EXPECT_FALSE(direction_pose_estimator(refine).solve({pairs[0], pairs[1], pairs[2]}, {}, pose, error));
        EXPECT_EQ(error, 7.0);
        EXPECT_EQ(pose, pose34{});
    }
    // Three pairs with a prior: refinement from the given pose (the prior
    // term stays off), which the exact pairs leave where it is.
    {
        pose34 pose = truth;
        double error = 0.0;
        direction_pose_estimator e(refine);
        EXPECT_TRUE(e.solve_with_prior({pairs[0], pairs[1], pairs[2]}, {}, pose, error));
        expect_pose_near(pose, truth, 1e-4);
        EXPECT_LT(error, 1e-5);
        direction_pose_estimator no_refine(direction_pose_options{});
        EXPECT_FALSE(no_refine.solve_with_prior({pairs[0], pairs[1], pairs[2]}, {}, pose, error));
        EXPECT_FALSE(no_refine.solve_with_prior({}, {}, pose, error));
    }
    // One pair: the prior keeps the unconstrained directions near the given pose.
    {
        pose34 start = truth;
        start(0, 3) += 0.3; // the one pair pulls along its ray only
        pose34 pose = start;
        double error = 0.0;
        EXPECT_TRUE(direction_pose_estimator(refine).solve_with_prior({pairs[0]}, {}, pose, error));
        expect_pose_near(pose, start, 0.35);
        EXPECT_LT(error, 1e-3);
    }
    // Weights shorter than the pairs: the missing ones count as 1.
    {
        pose34 a, b;
        double ea = 0, eb = 0;
        direction_pose_estimator(refine).solve(pairs, {}, a, ea);
        direction_pose_estimator(refine).solve(pairs, {1.0, 1.0}, b, eb);
        EXPECT_EQ(a, b);
        EXPECT_EQ(ea, eb);
    }
    // Robust: 5 of 20 directions wrong; the consensus keeps the rest and
    // the refined pose is the true one.
    {
        auto spoilt = pairs;
        for (std::size_t i = 0; i < 20; i += 4)
            spoilt[i].second = v3{-spoilt[i].second[1], spoilt[i].second[0], spoilt[i].second[2]};
        direction_pose_options robust = refine;
        robust.robust = true;
        robust.ransac.max_iterations = 60;
        direction_pose_estimator e(robust);
        pose34 pose;
        double error = 0;
        ASSERT_TRUE(e.solve(spoilt, {}, pose, error));
        expect_pose_near(pose, truth, 1e-3);
        EXPECT_EQ(e.pairs_.size(), 15u);
    }
}

} // namespace
