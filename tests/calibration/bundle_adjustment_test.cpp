#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/bundle_adjustment_ceres.h"
#include "kesa/calibration/bundle_adjustment_lbfgs.h"
#include "synthetic_scene.h"

namespace kesa::calibration {
namespace {

using test::make_scene;
using test::mean_error;

struct result {
    model_map models;
    point_map points;
    std::vector<double> progress;
};

template <class Backend>
result run(bundle_adjustment_options options, const priors& p, const model_map& models, const point_map& points)
{
    result r;
    options.progress = [&r](double f) { r.progress.push_back(f); };
    Backend adjuster(options);
    EXPECT_TRUE(adjuster.models().empty());
    adjuster.solve(p, models, points);
    r.models = adjuster.models();
    r.points = adjuster.reconstruction();
    return r;
}

// Holds view 10 in place and the scale with a known distance, and leaves
// only the focal lengths of the other views free among the intrinsics, so
// that the scene has one solution.
priors gauge(const test::scene& s)
{
    priors p = s.observations;
    for (const auto& [id, m] : s.models) {
        intrinsics_prior& ip = p.intrinsics[id];
        ip.aspect_ratio = scalar_prior(m.aspect_ratio(), 0.0);
        ip.skew = scalar_prior(m.skew(), 0.0);
        ip.principal_point = vector2_prior(vec2{m.center_offset()[0] + 0.5, m.center_offset()[1] + 0.5}, vec2{});
        ip.radial_distortion = vector2_prior(m.radial_distortion(), vec2{});
        if (id == 10)
            ip.focal_length = scalar_prior(m.focal_length(), 0.0);
    }
    extrinsics_prior& e = p.extrinsics[10];
    e.rotation = rotation_prior(s.models.at(10).rotation(), 0.0);
    e.translation = translation_prior(s.models.at(10).translation(), 0.0);
    const vec3& a = s.points.at(100);
    const vec3& b = s.points.at(101);
    p.reconstruction.distances[{100, 101}] =
        scalar_prior(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])), 1e-6);
    return p;
}

test::scene perturbed(const test::scene& s)
{
    test::scene start = s;
    int k = 0;
    for (auto& [id, x] : start.points)
        for (int i = 0; i < 3; ++i)
            x[i] += 0.02 * std::sin(++k);
    for (auto& [id, m] : start.models) {
        if (id == 10)
            continue;
        vec3 t = m.translation();
        t[0] += 0.05;
        m.set_translation(t);
        m.set_focal_length(m.focal_length() * 1.03);
    }
    return start;
}

TEST(bundle_adjustment, default_options)
{
    const bundle_adjustment_options o;
    EXPECT_FALSE(o.verbose);
    EXPECT_TRUE(o.use_extrinsics_priors);
    EXPECT_TRUE(o.optimize_points);
    EXPECT_TRUE(o.optimize_distortion);
    EXPECT_EQ(o.max_iterations, 5000u);
    EXPECT_FALSE(o.progress);
    EXPECT_FALSE(o.cancelled);
}

TEST(bundle_adjustment, focal_length_normalisation)
{
    struct row {
        double f, expect_f, sign;
    };
    for (const row& r : {row{-0.8, 0.8, -1.0}, row{0.0, 0.0, 1.0}, row{1.5, 1.5, 1.0}, row{-0.0, -0.0, 1.0}}) {
        model_map models{{1, projection_model(1, r.f, 0, vec2{}, vec2{}, mat3{}, vec3{1, 2, 3})}};
        normalize_negative_focal_lengths(models);
        const projection_model& m = models.at(1);
        EXPECT_EQ(m.focal_length(), r.expect_f);
        EXPECT_EQ(m.rotation()(0, 0), r.sign);
        EXPECT_EQ(m.rotation()(1, 1), r.sign);
        EXPECT_EQ(m.rotation()(2, 2), 1.0);
        EXPECT_EQ(m.translation(), (vec3{r.sign * 1, r.sign * 2, 3}));
    }
}

template <class Backend>
void check_empty_and_unusable()
{
    // Empty inputs: progress(1.0) and nothing else.
    const result empty = run<Backend>({}, priors{}, {}, {});
    EXPECT_EQ(empty.progress, std::vector<double>{1.0});
    EXPECT_TRUE(empty.models.empty());

    // Models without a usable observation: fixed priors and the focal-length
    // normalisation still apply, nothing becomes NaN.
    priors p;
    p.pixels[1][999] = pixel_prior(vec2{0.5, 0.5}, 0.0);
    p.pixels[77][5] = pixel_prior(vec2{0.5, 0.5}, 0.0);
    p.intrinsics[1].principal_point = vector2_prior(vec2{0.6, 0.4}, vec2{0.0, 0.0});
    p.intrinsics[55].focal_length = scalar_prior(3.0, 0.0);
    model_map models{{1, projection_model(1, -0.8, 0, vec2{}, vec2{}, mat3{}, vec3{1, 2, 3})}};
    const result r = run<Backend>({}, p, models, {{5, vec3{0, 0, 3}}});
    const projection_model& m = r.models.at(1);
    EXPECT_EQ(r.models.size(), 1u);
    EXPECT_NEAR(m.center_offset()[0], 0.1, 1e-12);
    EXPECT_NEAR(m.center_offset()[1], -0.1, 1e-12);
    EXPECT_GT(m.focal_length(), 0.0);
    EXPECT_TRUE(std::isfinite(m.translation()[0]));
    EXPECT_EQ(r.progress.back(), 1.0);
}

TEST(bundle_adjustment, lbfgs_empty_and_unusable_inputs)
{
    check_empty_and_unusable<bundle_adjustment_lbfgs>();
}

TEST(bundle_adjustment, ceres_empty_and_unusable_inputs)
{
    check_empty_and_unusable<bundle_adjustment_ceres>();
}

template <class Backend>
void check_refines(double tolerance)
{
    const test::scene truth = make_scene(3, 40, 0.0, 7);
    const priors p = gauge(truth);
    const test::scene start = perturbed(truth);
    ASSERT_GT(mean_error(start.models, start.points, p), 1e-2);
    bundle_adjustment_options o;
    o.max_iterations = 2000;
    const result r = run<Backend>(o, p, start.models, start.points);
    EXPECT_LT(mean_error(r.models, r.points, p), tolerance);
    for (const auto& [id, x] : truth.points)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.points.at(id)[i], x[i], 100 * tolerance);
    // The progress values climb and end with 1.0.
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), 1.0);
    for (std::size_t i = 1; i < r.progress.size(); ++i)
        EXPECT_LE(r.progress[i - 1], r.progress[i]);

    // Observations and priors of missing models or points change nothing.
    priors extra = p;
    extra.pixels[99][100] = pixel_prior(vec2{0.1, 0.1}, 0.0);
    extra.pixels[10][999] = pixel_prior(vec2{0.1, 0.1}, 0.0);
    extra.intrinsics[98].focal_length = scalar_prior(5.0, 0.0);
    extra.reconstruction.positions[998] = point_prior(vec3{1, 1, 1}, vec3{0, 0, 0});
    extra.reconstruction.distances[{100, 997}] = scalar_prior(1.0, 0.0);
    const result same = run<Backend>(o, extra, start.models, start.points);
    for (const auto& [id, x] : r.points)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(same.points.at(id)[i], x[i], 1e-9);
}

TEST(bundle_adjustment, lbfgs_refines_a_perturbed_scene)
{
    check_refines<bundle_adjustment_lbfgs>(1e-4);
}

TEST(bundle_adjustment, ceres_refines_a_perturbed_scene)
{
    check_refines<bundle_adjustment_ceres>(1e-6);
}

// The table of differences between the back ends, row by row.
TEST(bundle_adjustment, back_end_differences)
{
    const test::scene truth = make_scene(3, 30, 0.0, 11);
    const priors base = gauge(truth);
    const test::scene start = perturbed(truth);
    bundle_adjustment_options o;
    o.max_iterations = 300;

    {
        SCOPED_TRACE("bounds");
        priors p = base;
        p.intrinsics[11].focal_length = scalar_prior(30.0, 1e-10);
        const result l = run<bundle_adjustment_lbfgs>(o, p, start.models, start.points);
        const result c = run<bundle_adjustment_ceres>(o, p, start.models, start.points);
        EXPECT_GT(l.models.at(11).focal_length(), 20.0);
        EXPECT_LE(c.models.at(11).focal_length(), 20.0);
        EXPECT_GT(c.models.at(11).focal_length(), 19.0);
    }
    {
        SCOPED_TRACE("optimize_distortion false");
        bundle_adjustment_options od = o;
        od.optimize_distortion = false;
        test::scene s = start;
        for (auto& [id, m] : s.models)
            m.set_radial_distortion(vec2{0.0, 0.0}); // the truth has k1 = 0.02
        priors p = base;
        p.intrinsics.erase(12);
        p.intrinsics[11].radial_distortion = vector2_prior(vec2{0.0, 0.0}, vec2{1.0, 1.0});
        const result l = run<bundle_adjustment_lbfgs>(od, p, s.models, s.points);
        const result c = run<bundle_adjustment_ceres>(od, p, s.models, s.points);
        for (std::uint64_t id : {11, 12})
            EXPECT_EQ(l.models.at(id).radial_distortion(), (vec2{0.0, 0.0})) << id;
        EXPECT_EQ(c.models.at(11).radial_distortion(), (vec2{0.0, 0.0}));
        EXPECT_NE(c.models.at(12).radial_distortion()[0], 0.0);
        // The L-BFGS back end still follows a distortion prior.
        p.intrinsics[12].radial_distortion = vector2_prior(vec2{0.3, 0.0}, vec2{1e-8, 1e-8});
        const result lp = run<bundle_adjustment_lbfgs>(od, p, s.models, s.points);
        EXPECT_GT(lp.models.at(12).radial_distortion()[0], 0.1);
    }
    {
        SCOPED_TRACE("optimize_points false and fixed axes");
        bundle_adjustment_options op = o;
        op.optimize_points = false;
        priors p = base;
        p.reconstruction.positions[105] = point_prior(vec3{0.5, 0.25, 0.125}, vec3{0.0, 1.0, 0.0});
        p.reconstruction.positions[106] = point_prior(vec3{0.5, 0.25, 0.125}, vec3{1.0, 1.0, 1.0});
        const result l = run<bundle_adjustment_lbfgs>(op, p, start.models, start.points);
        const result c = run<bundle_adjustment_ceres>(op, p, start.models, start.points);
        EXPECT_EQ(l.points.at(105), (vec3{0.5, start.points.at(105)[1], 0.125}));
        EXPECT_EQ(c.points.at(105), start.points.at(105));
        for (const auto& [id, x] : start.points) {
            if (id != 105) {
                EXPECT_EQ(l.points.at(id), x);
                EXPECT_EQ(c.points.at(id), x);
            }
        }
        // With points optimised both hold the fixed axes at the mean.
        const result lo = run<bundle_adjustment_lbfgs>(o, p, start.models, start.points);
        const result co = run<bundle_adjustment_ceres>(o, p, start.models, start.points);
        EXPECT_EQ(lo.points.at(105)[0], 0.5);
        EXPECT_EQ(co.points.at(105)[0], 0.5);
        EXPECT_EQ(co.points.at(105)[2], 0.125);
    }
    {
        SCOPED_TRACE("use_extrinsics_priors false");
        bundle_adjustment_options oe = o;
        oe.use_extrinsics_priors = false;
        priors p = base;
        // A fixed rotation prior that disagrees with the observations.
        mat3 tilted = test::look_at_rotation(vec3{4, 1, 1}, vec3{0, 0, 0});
        p.extrinsics[12].rotation = rotation_prior(tilted, 0.0);
        const result l = run<bundle_adjustment_lbfgs>(oe, p, start.models, start.points);
        const result c = run<bundle_adjustment_ceres>(oe, p, start.models, start.points);
        double moved = 0.0, held = 0.0;
        for (int i = 0; i < 9; ++i) {
            moved = std::max(moved, std::fabs(l.models.at(12).rotation()[i] - tilted[i]));
            held = std::max(held, std::fabs(c.models.at(12).rotation()[i] - tilted[i]));
        }
        EXPECT_GT(moved, 1e-3);
        EXPECT_LT(held, 1e-12);
    }
}

TEST(bundle_adjustment, cancel_and_progress)
{
    const test::scene truth = make_scene(3, 30, 0.0, 5);
    const priors p = gauge(truth);
    const test::scene start = perturbed(truth);
    bundle_adjustment_options o;
    o.max_iterations = 1000;
    o.cancelled = [] { return true; };

    // L-BFGS stops after the first iteration; Ceres at its start.
    const result l = run<bundle_adjustment_lbfgs>(o, p, start.models, start.points);
    EXPECT_EQ(l.progress, (std::vector<double>{0.001, 1.0}));
    const result c = run<bundle_adjustment_ceres>(o, p, start.models, start.points);
    EXPECT_EQ(c.progress, std::vector<double>{1.0});
    for (const auto& [id, m] : start.models) {
        EXPECT_NEAR(c.models.at(id).focal_length(), m.focal_length(), 0.0);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.models.at(id).rotation()[i], m.rotation()[i], 1e-14);
    }
    for (const auto& [id, x] : start.points)
        EXPECT_EQ(c.points.at(id), x);

    // Without a cancel: k / 1000 for every iteration Ceres reports, then 1.0.
    o.cancelled = nullptr;
    const result full = run<bundle_adjustment_ceres>(o, p, start.models, start.points);
    ASSERT_GE(full.progress.size(), 3u);
    EXPECT_EQ(full.progress.front(), 0.0);
    for (std::size_t i = 0; i + 1 < full.progress.size(); ++i)
        EXPECT_DOUBLE_EQ(full.progress[i], i / 1000.0);
    EXPECT_EQ(full.progress.back(), 1.0);
}

TEST(bundle_adjustment, lbfgs_cost_terms)
{
    // Everything fixed: the minimiser sees a zero gradient and x stays.
    projection_model m(1, 1, 0, vec2{}, vec2{}, mat3{}, vec3{0, 0, 2});
    priors p;
    intrinsics_prior& ip = p.intrinsics[1];
    ip.aspect_ratio = scalar_prior(1.0, 0.0);
    ip.focal_length = scalar_prior(1.0, 0.0);
    ip.skew = scalar_prior(0.0, 0.0);
    ip.principal_point = vector2_prior(vec2{0.5, 0.5}, vec2{0.0, 0.0});
    ip.radial_distortion = vector2_prior(vec2{0.0, 0.0}, vec2{0.0, 0.0});
    p.extrinsics[1].rotation = rotation_prior(mat3{}, 0.0);
    p.extrinsics[1].translation = translation_prior(vec3{0, 0, 2}, 0.0);
    p.reconstruction.positions[1] = point_prior(vec3{0, 0, 0}, vec3{0, 0, 0});
    p.reconstruction.positions[2] = point_prior(vec3{0, 0, -4}, vec3{0, 0, 0});
    p.reconstruction.positions[3] = point_prior(vec3{0, 0, 0}, vec3{0, 0, 0});
    p.reconstruction.distances[{1, 3}] = scalar_prior(1.0, 0.5); // coinciding points
    p.pixels[1][1] = pixel_prior(vec2{0.5 + 0.3, 0.5}, 0.0);   // e = 0.09
    p.pixels[1][2] = pixel_prior(vec2{0.5, 0.5}, 0.25);        // behind the view, c = 4
    p.pixels[1][3] = pixel_prior(vec2{2.5, 0.5}, 0.0);         // two units away
    bundle_adjustment_lbfgs adjuster({});
    adjuster.solve(p, {{1, m}}, {{1, vec3{}}, {2, vec3{}}, {3, vec3{}}});
    EXPECT_EQ(adjuster.reconstruction().at(2), (vec3{0, 0, -4}));
    std::vector<double> x, g(adjuster.parameter_count());
    adjuster.pack_parameters(x);
    const double cost = adjuster.objective(x, g);
    EXPECT_DOUBLE_EQ(adjuster.objective_scale(), 1.0 / 3);
    const double expect = (std::sqrt(1.09) - 1) + (std::sqrt(5.0) - 1) + (std::sqrt(2.0) - 1) + 0.5 * 2.0 * 1.0;
    EXPECT_NEAR(cost, expect / 3, 1e-15);
    for (double gi : g)
        EXPECT_TRUE(std::isfinite(gi));
    for (std::size_t i = 19; i < g.size(); ++i)
        EXPECT_EQ(g[i], 0.0) << i; // fixed axes

    // A fixed focal length stays at its prior mean.
    const test::scene truth = make_scene(2, 20, 0.0, 3);
    priors q = gauge(truth);
    q.intrinsics[11].focal_length = scalar_prior(1.2, 0.0);
    bundle_adjustment_lbfgs fixed_focal({});
    fixed_focal.solve(q, perturbed(truth).models, perturbed(truth).points);
    EXPECT_EQ(fixed_focal.models().at(11).focal_length(), 1.2);
}

TEST(bundle_adjustment, ceres_loss_and_residuals)
{
    double rho[3];
    bundle_adjustment_ceres::evaluate_reprojection_loss(1.0, 3.0, rho);
    EXPECT_DOUBLE_EQ(rho[0], 2.0);
    EXPECT_DOUBLE_EQ(rho[1], 0.5);
    EXPECT_DOUBLE_EQ(rho[2], -0.0625);
    bundle_adjustment_ceres::evaluate_reprojection_loss(1e-320, 1.0, rho);
    EXPECT_EQ(rho[1], 2.2250738585072014e-308);

    bundle_adjustment_ceres::model_block b{0, 0, 0, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0};
    struct row {
        vec3 point;
        vec2 observed;
        double r0, r1;
    };
    const row rows[] = {
        {{0, 0, 0}, {0.5, 0.5}, 0.0, 0.0},
        {{0, 0, -2}, {0.5, 0.5}, 1000.0, 1000.0},           // on the image plane
        {{0, 0, -3}, {0.5, 0.5}, 1000.0, 1000.0},           // behind
        {{3000, 0, 0}, {0.5, 0.5}, 1000.0, 0.0},            // 1500 clamped
        {{-1999, 0, 0}, {0.5, 0.5}, -999.5, 0.0},           // passes
        {{-4000, 0, 0}, {0.5, 0.5}, -1000.0, 0.0},
    };
    for (const row& r : rows) {
        double res[2];
        bundle_adjustment_ceres::reprojection_residual(b, r.point, r.observed, 0, res);
        EXPECT_DOUBLE_EQ(res[0], r.r0);
        EXPECT_DOUBLE_EQ(res[1], r.r1);
    }
}

TEST(bundle_adjustment, ceres_fisheye_point_on_the_axis_stays_finite)
{
    test::scene s = make_scene(3, 20, 0.0, 9, 1);
    // A point exactly on view 10's axis, seen at the image centre.
    const projection_model& m = s.models.at(10);
    const vec3 axis_point = m.back_project(vec2{0.5 + m.center_offset()[0], 0.5 + m.center_offset()[1]}, 3.0);
    s.points[500] = axis_point;
    for (const auto& [id, model] : s.models)
        s.observations.pixels[id][500] = pixel_prior(model.project(axis_point), 0.0);
    const priors p = gauge(s);
    const test::scene start = perturbed(s);
    bundle_adjustment_options o;
    o.max_iterations = 200;
    const result r = run<bundle_adjustment_ceres>(o, p, start.models, start.points);
    for (const auto& [id, x] : r.points)
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(std::isfinite(x[i])) << id;
    EXPECT_LT(mean_error(r.models, r.points, p), 1e-6);
}

} // namespace
} // namespace kesa::calibration
