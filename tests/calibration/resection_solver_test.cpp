#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "kesa/calibration/geometry.h"
#include "kesa/calibration/resection_solver.h"

namespace kesa::calibration {
namespace {

projection_model truth()
{
    mat3 r;
    const double a = 0.2;
    r(0, 0) = std::cos(a), r(0, 2) = std::sin(a), r(2, 0) = -std::sin(a), r(2, 2) = std::cos(a);
    return projection_model(1.05, 1.3, 0.0, vec2{0.02, -0.01}, vec2{}, r, vec3{0.1, -0.1, 4.0});
}

// `count` points (planar on z = 0 when asked), seen by the true model with
// Gaussian noise; every fifth one moved far away when `outliers`.
resection_problem make_problem(int count, bool planar, double noise, bool outliers, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    resection_problem p;
    const projection_model m = truth();
    for (int i = 0; i < count; ++i) {
        const vec3 x{unit(rng), unit(rng), planar ? 0.0 : unit(rng)};
        vec2 uv = m.project(x);
        uv[0] += noise * gauss(rng);
        uv[1] += noise * gauss(rng);
        if (outliers && i % 5 == 0)
            uv = vec2{uv[0] + 0.2, uv[1] - 0.15};
        p.observations[100 + i] = pixel_prior(uv, 1e-6);
        p.reconstruction.positions[100 + i] = point_prior(x, vec3{0, 0, 0});
    }
    p.intrinsics.principal_point.mean = vec2{0.52, 0.49};
    p.intrinsics.focal_length.mean = 1.3;
    p.intrinsics.aspect_ratio.mean = 1.05;
    return p;
}

void expect_near_truth(const projection_model& m, double tolerance, const char* name)
{
    const projection_model t = truth();
    EXPECT_NEAR(m.focal_length(), t.focal_length(), 20 * tolerance) << name;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.rotation()[i], t.rotation()[i], tolerance) << name;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m.translation()[i], t.translation()[i], 50 * tolerance) << name;
}

TEST(resection_solver, general_and_planar_fits)
{
    struct row {
        const char* name;
        bool planar;
        std::int32_t layout;
        double noise;
        bool robust, outliers, refine;
        std::int32_t adjuster;
        double tolerance;
    };
    const row rows[] = {
        {"general exact", false, 0, 0.0, false, false, false, 0, 1e-8},
        {"planar exact", true, 1, 0.0, false, false, false, 0, 1e-8},
        {"decided planar", true, 2, 0.0, false, false, false, 0, 1e-8},
        {"general noisy, L-BFGS refined", false, 0, 1e-3, false, false, true, 0, 1e-2},
        {"general noisy, Ceres refined", false, 0, 1e-3, false, false, true, 1, 1e-2},
        {"robust with outliers", false, 2, 0.0, true, true, false, 0, 1e-8},
        {"robust planar with outliers", true, 2, 0.0, true, true, false, 0, 1e-8},
    };
    for (const row& r : rows) {
        resection_options o;
        o.point_layout = r.layout;
        o.robust = r.robust;
        o.refine = r.refine;
        o.adjuster = r.adjuster;
        o.adjustment.max_iterations = 500;
        resection_problem p = make_problem(40, r.planar, r.noise, r.outliers, 7);
        if (r.refine) {
            // Let the refinement move only the pose: intrinsics known.
            p.intrinsics.aspect_ratio = scalar_prior(1.05, 0.0);
            p.intrinsics.focal_length = scalar_prior(1.3, 0.0);
            p.intrinsics.skew = scalar_prior(0.0, 0.0);
            p.intrinsics.principal_point = vector2_prior(vec2{0.52, 0.49}, vec2{});
            p.intrinsics.radial_distortion = vector2_prior(vec2{}, vec2{});
        }
        resection_solver solver(o);
        const projection_model m = solver.solve(p);
        expect_near_truth(m, r.tolerance, r.name);
        if (r.outliers) {
            for (std::uint64_t id : solver.inlier_ids())
                EXPECT_NE((id - 100) % 5, 0u) << r.name;
            EXPECT_EQ(solver.inlier_ids().size(), 32u) << r.name;
        }
    }
}

TEST(resection_solver, minimal_counts_and_unpaired_ids)
{
    resection_options o;
    o.point_layout = 2;
    {
        // Five: the neutral model, no planarity test.
        resection_solver solver(o);
        const projection_model m = solver.solve(make_problem(5, true, 0.0, false, 1));
        EXPECT_EQ(m.focal_length(), 1.0);
        EXPECT_EQ(m.translation(), vec3{});
        EXPECT_EQ(solver.inlier_ids().size(), 5u);
    }
    {
        // Six general points, robust: the direct fit over all six.
        o.robust = true;
        resection_solver solver(o);
        resection_problem p = make_problem(6, false, 0.0, false, 2);
        p.observations[999] = pixel_prior(vec2{0.5, 0.5}); // no 3D point
        const projection_model m = solver.solve(p);
        expect_near_truth(m, 1e-6, "six general");
        EXPECT_EQ(solver.inlier_ids().size(), 6u);
    }
    {
        // Six planar points, robust: the planar layout is found and the
        // robust fit runs (6 > 4) with samples of 4.
        o.min_points = 4;
        o.min_inliers = 5;
        resection_solver solver(o);
        const projection_model m = solver.solve(make_problem(6, true, 0.0, false, 3));
        expect_near_truth(m, 1e-6, "six planar");
    }
}

} // namespace
} // namespace kesa::calibration
