// TCS coarse registration: rigid motions in space and affine maps in the
// plane without a start, TCS then ICP from arbitrary poses, and results that
// repeat across runs and thread counts.
#include "kesa/vision/tcs_registration.h"

#include <gtest/gtest.h>

#include <omp.h>

#include "kesa/vision/sparse_icp.h"
#include "synthetic_surfaces.h"

namespace {

using kesa::math::matrix4;
using kesa::test::cloud;
using kesa::test::surface;
using kesa::vision::tcs_registration;
using kesa::vision::tcs_registration_2d;
using transform3 = kesa::math::matrix<3, 4, double>;
using p2 = kesa::math::vector<2, double>;

matrix4 rigid(double ax, double ay, double az, double angle, double tx, double ty, double tz)
{
    return kesa::test::rigid_motion(ax, ay, az, angle, {tx, ty, tz});
}

matrix4 as_matrix4(const transform3& t)
{
    matrix4 m;
    for (std::size_t i = 0; i < 12; ++i)
        m[i] = t[i];
    return m;
}

// The source: 400 points of the surface. The target: the source's first
// 80 % (partial overlap) moved by `truth`, with noise of deviation 0.001,
// and 15 % of them replaced by outliers.
struct scene {
    cloud source, target;
};

scene make_scene(surface s, const matrix4& truth, std::uint32_t seed)
{
    scene out;
    out.source = kesa::test::sample_surface(s, 400, seed);
    cloud part;
    part.points.assign(out.source.points.begin(), out.source.points.begin() + 320);
    part.normals.assign(out.source.normals.begin(), out.source.normals.begin() + 320);
    out.target = kesa::test::moved(part, truth);
    kesa::test::spoil(out.target, 0.001, 0.15, seed + 1);
    return out;
}

TEST(tcs_registration, space_recovers_rigid_motions_without_a_start)
{
    // Arbitrary poses: large rotations and translations. Tolerance: the
    // four-point fit carries the noise (0.001) of four points, so a few
    // times that over a unit-sized set.
    const std::vector<matrix4> poses = {rigid(1, 2, 3, 2.4, 1.5, -0.7, 0.3), rigid(-1, 0.2, 0.1, -1.9, -2, 3, 1),
                                        rigid(0, 1, 0, 3.0, 0.2, 0.2, -4)};
    const surface shapes[] = {surface::box_corner, surface::wavy_plane, surface::sphere_patch};
    for (std::size_t k = 0; k < poses.size(); ++k) {
        const scene sc = make_scene(shapes[k], poses[k], 50 + static_cast<std::uint32_t>(k));
        tcs_registration::parameters p;
        p.inlier_distance = 0.01;
        p.tolerance = 0.01;
        tcs_registration tcs(p);
        const matrix4 got = as_matrix4(tcs.register_points(sc.source.points, sc.target.points));
        EXPECT_LT(kesa::test::rms_between(got, poses[k], sc.source.points), 0.01) << k;

        // ICP from the coarse result closes the remaining gap.
        kesa::vision::sparse_icp::parameters ip;
        ip.anisotropy = 0.5;
        kesa::vision::sparse_icp icp(ip);
        const std::vector<double> start(got.data(), got.data() + 16);
        const auto fine = icp.register_points(start, sc.source.points, sc.target.points, {}, {}, {});
        matrix4 refined;
        for (std::size_t i = 0; i < 16; ++i)
            refined[i] = fine[i];
        EXPECT_LT(kesa::test::rms_between(refined, poses[k], sc.source.points), 0.002) << k;
    }
}

TEST(tcs_registration, results_repeat_across_runs_and_thread_counts)
{
    const scene sc = make_scene(surface::box_corner, rigid(1, 1, 0, 1.0, 0.5, 0, 0), 70);
    tcs_registration::parameters p;
    p.max_iterations = 40;
    p.inlier_distance = 0.0; // unlimited radius: many equal scores
    std::vector<transform3> results;
    for (int threads : {1, 4, 3, 4}) {
        omp_set_num_threads(threads);
        tcs_registration tcs(p);
        results.push_back(tcs.register_points(sc.source.points, sc.target.points));
    }
    omp_set_num_threads(omp_get_num_procs());
    for (const transform3& r : results)
        EXPECT_EQ(r, results.front());
}

TEST(tcs_registration, edge_cases_and_verbose_lines)
{
    const cloud c = kesa::test::sample_surface(surface::box_corner, 60, 9);
    tcs_registration::parameters p;
    p.verbose = true;
    // Three source points: the identity, nothing printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(tcs_registration(p).register_points({c.points[0], c.points[1], c.points[2]}, c.points), transform3{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // No trial: the identity.
    tcs_registration::parameters none = p;
    none.max_iterations = 0;
    EXPECT_EQ(tcs_registration(none).register_points(c.points, c.points), transform3{});
    // Two lines per trial, in trial order.
    p.max_iterations = 3;
    testing::internal::CaptureStdout();
    tcs_registration(p).register_points(c.points, c.points);
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind(count % 2 ? "Best score is " : "Score is ", 0), 0u) << line;
        ++count;
    }
    EXPECT_EQ(count, 6);
    // A target too large for the distance tables is refused, not allocated.
    const std::vector<tcs_registration::point> huge(9000, tcs_registration::point{});
    EXPECT_EQ(tcs_registration({}).register_points(c.points, huge), transform3{});
}

TEST(tcs_registration_2d, plane_recovers_affine_maps)
{
    // A rotation after a mild stretch and shear (1.04, 0.97, 0.03): log
    // distances change by at most about 0.05, the engine's fixed-scale
    // tolerance; the exact map of three matched points then gives the whole
    // map. 60 points, noise of deviation 0.0005, every seventh an outlier,
    // the last 10 missing from the target. Tolerance: the noise of three
    // points carried over a base about 1 wide, a few times over.
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.0005);
    const double co = std::cos(0.7), si = std::sin(0.7);
    // [[co, -si], [si, co]] times [[1.04, 0.03], [0, 0.97]].
    const double a = 1.04 * co, b = 0.03 * co - 0.97 * si, c = 1.04 * si, d = 0.03 * si + 0.97 * co;
    const double tx = 3.0, ty = -1.0;
    std::vector<p2> source, target;
    for (int i = 0; i < 60; ++i) {
        const p2 s{u(rng), u(rng)};
        source.push_back(s);
        if (i % 7 == 6) {
            target.push_back(p2{u(rng) + tx, u(rng) + ty}); // outlier
            continue;
        }
        if (i >= 50)
            continue; // partial overlap
        target.push_back(p2{a * s[0] + b * s[1] + tx + noise(rng), c * s[0] + d * s[1] + ty + noise(rng)});
    }
    tcs_registration::parameters p;
    p.max_iterations = 50;
    p.tolerance = 0.05;
    tcs_registration_2d tcs(p);
    const auto h = tcs.register_points(source, target);
    const double want[6] = {a, b, tx, c, d, ty};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(h[i], want[i], 0.01) << i;
    // Two source points: the identity.
    EXPECT_EQ(tcs_registration_2d(p).register_points({source[0], source[1]}, target),
              (kesa::math::matrix<2, 3, double>{}));
}

} // namespace
