// The sparse ICP run: each family recovers a known motion of a spoiled
// surface sample from a nearby start; the energy's gradient against finite
// differences; the run's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "kesa/vision/sparse_icp.h"
#include "synthetic_surfaces.h"

namespace {

using kesa::math::matrix3;
using kesa::math::matrix4;
using kesa::test::cloud;
using kesa::test::surface;
using kesa::vision::point3;
using kesa::vision::sparse_icp;
using kesa::vision::transformation_type;

matrix4 from_values(const std::vector<double>& v)
{
    matrix4 m;
    for (std::size_t i = 0; i < 16; ++i)
        m[i] = v[i];
    return m;
}

std::vector<double> values(const matrix4& m) { return std::vector<double>(m.data(), m.data() + 16); }

// A motion of each family near the identity.
matrix4 motion(transformation_type family)
{
    matrix4 m = kesa::test::rigid_motion(0.3, -0.5, 0.8, 0.09, {0.04, -0.03, 0.05});
    if (family == transformation_type::similarity)
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                m(i, k) *= 1.08;
    if (family == transformation_type::affine || family == transformation_type::projective) {
        m(0, 0) *= 1.06, m(1, 1) *= 0.95, m(0, 1) += 0.04, m(2, 0) -= 0.03;
    }
    if (family == transformation_type::projective)
        m(3, 0) = 0.03, m(3, 1) = -0.02, m(3, 2) = 0.025;
    return m;
}

struct family_case {
    surface shape;
    transformation_type family;
    // RMS distance to the true motion on the clean source, or, where the
    // surface cannot pin the motion down, the RMS distance of the moved
    // clean source from the surface.
    double tolerance;
    bool motion_observable;
};

TEST(sparse_icp_registration, every_family_recovers_a_known_motion)
{
    // Target: 2500 points of the surface with noise of deviation 0.003 and
    // 12 % outliers. Source: 1500 points of another draw over 80 % of the
    // domain (partial overlap), moved by the inverse of the motion, with its
    // own noise and outliers. Starts lie 0.08 to 0.11 (RMS) from the truth.
    // The wavy plane fixes every family's 12 to 15 unknowns; the tolerances
    // are two to seven times the noise, which with the resampling of the
    // surface (spacing about 0.04) bounds what a fit reaches; the projective
    // family, with estimated source normals and three more unknowns, gets
    // the widest. The box corner fixes a rigid motion. A sphere patch slides
    // on itself under rotations about its centre, and a box corner under
    // scalings and shears about its corner: there the registered source must
    // lie on the surface.
    const std::vector<family_case> cases = {
        {surface::wavy_plane, transformation_type::rigid, 0.006, true},
        {surface::wavy_plane, transformation_type::similarity, 0.015, true},
        {surface::wavy_plane, transformation_type::affine, 0.012, true},
        {surface::wavy_plane, transformation_type::projective, 0.02, true},
        {surface::box_corner, transformation_type::rigid, 0.006, true},
        {surface::sphere_patch, transformation_type::rigid, 0.006, false},
        {surface::box_corner, transformation_type::similarity, 0.006, false},
        {surface::sphere_patch, transformation_type::affine, 0.006, false},
    };
    for (const family_case& c : cases) {
        const int id = static_cast<int>(c.shape) * 4 + static_cast<int>(c.family);
        cloud target = kesa::test::sample_surface(c.shape, 2500, 10 + id);
        kesa::test::spoil(target, 0.003, 0.12, 20 + id);
        const cloud clean = kesa::test::sample_surface(c.shape, 1500, 30 + id, 0.8);
        const matrix4 truth = motion(c.family);
        cloud source = kesa::test::moved(clean, truth.inverse());
        kesa::test::spoil(source, 0.003, 0.12, 40 + id);
        if (c.family == transformation_type::projective)
            source.normals.clear(); // not carried by the matrix: estimated

        sparse_icp::parameters p;
        p.transformation = c.family;
        p.anisotropy = 0.75;
        sparse_icp icp(p);
        const matrix4 got = from_values(icp.register_points(values(matrix4{}), source.points, target.points,
                                                            source.normals, target.normals, {}));
        const std::vector<point3> clean_source = kesa::test::moved(clean, truth.inverse()).points;
        const std::string what =
            "surface " + std::to_string(int(c.shape)) + " family " + std::to_string(int(c.family));
        double error = 0.0;
        if (c.motion_observable) {
            error = kesa::test::rms_between(got, truth, clean_source);
        } else {
            for (const point3& q : clean_source) {
                const double d = kesa::test::distance_to(c.shape, kesa::test::apply(got, q));
                error += d * d / static_cast<double>(clean_source.size());
            }
            error = std::sqrt(error);
        }
        EXPECT_LT(error, c.tolerance) << what;
        // The start's distance, for scale: the run did the work.
        EXPECT_GT(kesa::test::rms_between(matrix4{}, truth, clean_source), 4 * c.tolerance) << what;
        if (c.family == transformation_type::rigid) {
            // Rotation block: orthonormal with determinant 1.
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t k = 0; k < 3; ++k) {
                    const double dot = got(0, i) * got(0, k) + got(1, i) * got(1, k) + got(2, i) * got(2, k);
                    EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-9) << what;
                }
        }
    }
}

TEST(sparse_icp_registration, energy_gradient_matches_finite_differences)
{
    cloud a = kesa::test::sample_surface(surface::wavy_plane, 120, 3);
    cloud b = kesa::test::sample_surface(surface::wavy_plane, 100, 4);
    for (auto family : {transformation_type::rigid, transformation_type::similarity, transformation_type::affine,
                        transformation_type::projective}) {
        sparse_icp::parameters p;
        p.transformation = family;
        p.anisotropy = 0.6;
        p.inlier_distance = 0.02;
        p.use_feature_descriptors = true;
        p.use_prior = family == transformation_type::rigid;
        sparse_icp icp(p);
        icp.source_features_.build(a.points, 20, a.normals);
        icp.target_features_.build(b.points, 20, b.normals);
        icp.set_point_sets(a.points, b.points, a.normals, b.normals);
        icp.prior_.rotation = {kesa::test::rotation(1, 2, 3, 0.2), 0.5};
        icp.prior_.position = {point3{0.1, 0.2, -0.3}, 0.25};
        icp.centring_(0, 3) = 0.2;
        icp.centring_inverse_(0, 3) = -0.2;
        icp.centred_start_(1, 3) = 0.1;
        icp.find_correspondences(matrix4{});
        ASSERT_FALSE(icp.pairs_.empty());

        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(-0.05, 0.05);
        std::vector<double> x = values(matrix4{});
        for (std::size_t i = 0; i < 15; ++i)
            x[i] += u(rng);
        x[15] = 1.03;
        if (family != transformation_type::projective)
            x[12] = x[13] = x[14] = 0.0;
        std::vector<double> g, scratch;
        icp.energy(x, g);
        for (std::size_t i = 0; i < 16; ++i) {
            std::vector<double> up = x, down = x;
            up[i] += 1e-6;
            down[i] -= 1e-6;
            const double numeric = (icp.energy(up, scratch) - icp.energy(down, scratch)) / 2e-6;
            const bool moves = i < 12 || (family == transformation_type::projective && i < 15) ||
                               (family == transformation_type::similarity && i == 15);
            if (moves)
                EXPECT_NEAR(g[i], numeric, 1e-6 + 1e-5 * std::abs(numeric)) << "family " << int(family) << " x" << i;
            else
                EXPECT_EQ(g[i], 0.0) << "family " << int(family) << " x" << i;
        }
    }
}

TEST(sparse_icp_registration, edge_cases_of_a_run)
{
    const cloud c = kesa::test::sample_surface(surface::box_corner, 400, 8);
    matrix4 t0;
    t0(0, 3) = 0.5;
    t0(3, 3) = 2.0; // normalised by the run

    // Identical sets from the identity: the identity.
    {
        sparse_icp icp({});
        const matrix4 got = from_values(icp.register_points(values(matrix4{}), c.points, c.points, c.normals,
                                                            c.normals, {}));
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], matrix4{}[i], 1e-9) << i;
    }
    // No outer iteration: T0 normalised.
    {
        sparse_icp::parameters p;
        p.max_iterations = 0;
        sparse_icp icp(p);
        const auto got = icp.register_points(values(t0), c.points, c.points, {}, {}, {});
        matrix4 want = t0;
        for (std::size_t i = 0; i < 16; ++i)
            want[i] /= 2.0;
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-15) << i;
    }
    // A target normal list one short: reported, T0 comes back unchanged.
    {
        sparse_icp icp({});
        std::vector<point3> short_normals(c.normals.begin(), c.normals.end() - 1);
        EXPECT_EQ(icp.register_points(values(t0), c.points, c.points, {}, short_normals, {}), values(t0));
    }
    // A source normal list one short is estimated: the run equals one given no list.
    {
        cloud target = kesa::test::moved(c, motion(transformation_type::rigid));
        std::vector<point3> short_normals(c.normals.begin(), c.normals.end() - 1);
        sparse_icp with_short({}), with_none({});
        EXPECT_EQ(with_short.register_points(values(matrix4{}), c.points, target.points, short_normals, {}, {}),
                  with_none.register_points(values(matrix4{}), c.points, target.points, {}, {}, {}));
    }
    // Similarity onto the source scaled by 2 about its box centre: x[15]
    // tends to sqrt 2 and the result's linear block to 2 I.
    {
        std::vector<point3> doubled;
        for (const point3& p : c.points)
            doubled.push_back(point3{2 * (p[0] - 0.2) + 0.2, 2 * (p[1] - 0.2) + 0.2, 2 * (p[2] - 0.2) + 0.2});
        sparse_icp::parameters p;
        p.transformation = transformation_type::similarity;
        p.anisotropy = 0.0;
        sparse_icp icp(p);
        const matrix4 got = from_values(icp.register_points(values(matrix4{}), c.points, doubled, {}, {}, {}));
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(got(i, k), i == k ? 2.0 : 0.0, 1e-3) << i << k;
    }
    // No target at all and a firm prior: the rigid result is the prior's pose.
    {
        sparse_icp::parameters p;
        p.use_prior = true;
        p.anisotropy = 0.0;
        sparse_icp icp(p);
        kesa::calibration::extrinsics_prior prior;
        prior.rotation = {kesa::test::rotation(0, 0, 1, 0.3), 1e-4};
        prior.position = {point3{0.2, -0.1, 0.4}, 1e-4};
        const matrix4 got = from_values(icp.register_points(values(matrix4{}), c.points, {}, {}, {}, prior));
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(got(i, k), prior.rotation.mean(i, k), 1e-3);
            EXPECT_NEAR(got(i, 3), prior.position.mean[i], 1e-3);
        }
    }
}

} // namespace
