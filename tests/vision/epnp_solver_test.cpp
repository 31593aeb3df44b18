#include <cmath>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/vision/epnp_solver.h"

namespace kesa::vision {
namespace {

using v3 = math::vector<3, double>;
using pose3x4 = math::matrix<3, 4, double>;

pose3x4 true_pose()
{
    pose3x4 p;
    const double a = 0.3, b = -0.2;
    // Rotation about y then x, and a translation that puts points ahead.
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double r[9] = {ca, 0, sa, sb * sa, cb, -sb * ca, -cb * sa, sb, cb * ca};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p(i, j) = r[i * 3 + j];
    p(0, 3) = 0.1, p(1, 3) = -0.2, p(2, 3) = 5.0;
    return p;
}

std::vector<point_bearing> make_pairs(const pose3x4& pose, int count, bool planar, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> length(0.2, 3.0);
    std::vector<point_bearing> pairs;
    for (int i = 0; i < count; ++i) {
        const v3 x{unit(rng), unit(rng), planar ? 0.0 : unit(rng)};
        v3 q;
        for (int r = 0; r < 3; ++r)
            q[r] = pose(r, 0) * x[0] + pose(r, 1) * x[1] + pose(r, 2) * x[2] + pose(r, 3);
        const double l = length(rng); // bearing lengths are free
        pairs.push_back({x, v3{l * q[0], l * q[1], l * q[2]}});
    }
    return pairs;
}

TEST(epnp_solver, exact_poses)
{
    const pose3x4 truth = true_pose();
    struct row {
        const char* name;
        int count;
        bool planar;
    };
    for (const row& r : {row{"general 5", 5, false}, row{"general 20", 20, false}, row{"planar 6", 6, true},
                         row{"planar 30", 30, true}, row{"four", 4, false}}) {
        const auto pairs = make_pairs(truth, r.count, r.planar, 3);
        pose3x4 pose;
        double error = -1;
        ASSERT_TRUE(epnp_solver().solve(pairs, pose, error)) << r.name;
        EXPECT_LT(error, 1e-8) << r.name;
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(pose[k], truth[k], 1e-6) << r.name << " " << k;
    }
}

TEST(epnp_solver, failures_and_repeats)
{
    const pose3x4 truth = true_pose();
    pose3x4 pose = pose3x4::zero();
    double error = -1;
    EXPECT_FALSE(epnp_solver().solve(make_pairs(truth, 3, false, 1), pose, error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(pose, pose3x4::zero());

    // Coinciding world points: no pose, reported as failure.
    std::vector<point_bearing> same(6, point_bearing{v3{1, 1, 1}, v3{0, 0, 1}});
    EXPECT_FALSE(epnp_solver().solve(same, pose, error));
    EXPECT_EQ(error, -1);

    // Four pairs on fresh threads: the same starts, the same result.
    auto four = [&truth] {
        auto pairs = make_pairs(truth, 4, false, 9);
        pairs[0].second[0] += 0.01; // not exact, so the best start matters
        pose3x4 p;
        double e = 0;
        epnp_solver().solve(pairs, p, e);
        return std::make_pair(p, e);
    };
    decltype(four()) a, b;
    std::thread t1([&] { a = four(); });
    std::thread t2([&] { b = four(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);

    // A zero bearing adds no equation and 1 to the error sum.
    auto pairs = make_pairs(truth, 8, false, 5);
    pairs.push_back({v3{0.5, 0.5, 0.5}, v3{}});
    ASSERT_TRUE(epnp_solver().solve(pairs, pose, error));
    EXPECT_NEAR(error, 1.0 / 9.0, 1e-8);
}

} // namespace
} // namespace kesa::vision
