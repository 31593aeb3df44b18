#include <cmath>

#include <gtest/gtest.h>

#include "kesa/calibration/projection_model.h"
#include "kesa/math/vectorn.h"

namespace kesa::calibration {
namespace {

mat3 rotation_xyz(double ax, double ay, double az)
{
    auto rx = mat3{}, ry = mat3{}, rz = mat3{};
    rx(1, 1) = std::cos(ax), rx(1, 2) = -std::sin(ax), rx(2, 1) = std::sin(ax), rx(2, 2) = std::cos(ax);
    ry(0, 0) = std::cos(ay), ry(0, 2) = std::sin(ay), ry(2, 0) = -std::sin(ay), ry(2, 2) = std::cos(ay);
    rz(0, 0) = std::cos(az), rz(0, 1) = -std::sin(az), rz(1, 0) = std::sin(az), rz(1, 1) = std::cos(az);
    return math::multiply(math::multiply(rz, ry), rx);
}

projection_model sample_model(std::int32_t lens_type = 0, vec2 k = {0.0, 0.0})
{
    projection_model m(1.1, 1.4, 0.02, vec2{0.03, -0.04}, k, rotation_xyz(0.1, -0.2, 0.3), vec3{0.2, -0.1, 3.0});
    m.set_lens_type(lens_type);
    return m;
}

// What project gives for a device point (x, y, z) in the identity pose.
vec2 pinhole(const projection_model& m, double x, double y, double z)
{
    return {m.focal_length() * x / z + m.skew() * y / z + m.center_offset()[0] + 0.5,
            m.focal_length() * m.aspect_ratio() * y / z + m.center_offset()[1] + 0.5};
}

TEST(projection_model, projection_clamps_small_depths)
{
    projection_model m(1.2, 0.9, 0.1, vec2{0.01, 0.02}, vec2{0.0, 0.0}, mat3{}, vec3{});
    struct row {
        double z, as_if;
    };
    const row rows[] = {{0.0, 1e-8}, {-5e-9, -1e-8}, {5e-9, 1e-8}, {-1e-8, -1e-8}, {2e-8, 2e-8}, {-3.0, -3.0}};
    for (const row& r : rows) {
        const vec2 uv = m.project(vec3{1e-9, -2e-9, r.z});
        const vec2 expect = pinhole(m, 1e-9, -2e-9, r.as_if);
        EXPECT_DOUBLE_EQ(uv[0], expect[0]) << r.z;
        EXPECT_DOUBLE_EQ(uv[1], expect[1]) << r.z;
    }
    // Behind the device: mirrored, and not in front.
    const vec2 behind = m.project(vec3{0.5, 0.25, -2.0});
    EXPECT_NEAR(behind[0], pinhole(m, -0.5, -0.25, 2.0)[0], 1e-15);
    EXPECT_FALSE(m.is_in_front(vec3{0.5, 0.25, -2.0}));
    EXPECT_FALSE(m.is_in_front(vec3{0.0, 0.0, 0.0}));
    EXPECT_TRUE(m.is_in_front(vec3{0.0, 0.0, 1e-12}));
}

TEST(projection_model, lens_mappings)
{
    // Fisheye keeps the centre; lens types other than 0 and 1 do not distort.
    const vec2 zero = distort(vec2{0.0, 0.0}, 1, vec2{0.3, 0.1});
    EXPECT_EQ(zero[0], 0.0);
    EXPECT_EQ(zero[1], 0.0);
    for (int lens : {2, -1}) {
        const vec2 p = distort(vec2{0.3, -0.2}, lens, vec2{0.3, 0.1});
        EXPECT_EQ(p[0], 0.3);
        EXPECT_EQ(p[1], -0.2);
    }
    const vec2 std_lens = distort(vec2{0.3, -0.2}, 0, vec2{0.1, 0.05});
    const double r2 = 0.13;
    EXPECT_DOUBLE_EQ(std_lens[0], 0.3 * (1 + 0.1 * r2 + 0.05 * r2 * r2));
    const vec2 fish = distort(vec2{0.3, 0.4}, 1, vec2{0.0, 0.0});
    EXPECT_NEAR(std::hypot(fish[0], fish[1]), std::atan(0.5), 1e-15);
}

TEST(projection_model, back_projection_round_trips)
{
    struct row {
        std::int32_t lens;
        vec2 k;
        double tolerance;
    };
    const row rows[] = {{0, {0.0, 0.0}, 1e-12}, {0, {0.05, -0.01}, 1e-9}, {0, {-0.1, 0.02}, 1e-9}};
    const vec3 points[] = {{0.1, 0.2, 0.5}, {-0.4, 0.3, -0.2}, {0.0, 0.0, 0.0}, {0.3, -0.3, 1.0}};
    for (const row& r : rows) {
        const projection_model m = sample_model(r.lens, r.k);
        for (const vec3& x : points) {
            const double depth = m.rotation()(2, 0) * x[0] + m.rotation()(2, 1) * x[1] + m.rotation()(2, 2) * x[2] +
                                 m.translation()[2];
            const vec3 back = m.back_project(m.project(x), depth);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], x[i], r.tolerance) << r.k[0];
        }
    }
    // Lens type 2 projects without distortion but back-projection still
    // inverts the polynomial.
    const projection_model m2 = sample_model(2, vec2{0.1, 0.0});
    const vec3 x{0.3, 0.2, 0.4};
    const vec3 back = m2.back_project(m2.project(x), 3.0);
    EXPECT_GT(std::fabs(back[0] - sample_model(2).back_project(m2.project(x), 3.0)[0]), 1e-6);
}

TEST(projection_model, projection_matrix_both_ways)
{
    const projection_model m = sample_model(0, vec2{0.2, 0.1});
    const mat3x4 p = m.projection_matrix();
    // P (X, 1) matches project for an undistorted model.
    const projection_model plain = sample_model();
    const mat3x4 pp = plain.projection_matrix();
    const vec3 x{0.2, -0.3, 0.4};
    double h[3];
    for (int r = 0; r < 3; ++r)
        h[r] = pp(r, 0) * x[0] + pp(r, 1) * x[1] + pp(r, 2) * x[2] + pp(r, 3);
    EXPECT_NEAR(h[0] / h[2], plain.project(x)[0], 1e-14);
    EXPECT_NEAR(h[1] / h[2], plain.project(x)[1], 1e-14);

    projection_model back;
    back.set_lens_type(5);
    back.set_radial_distortion(vec2{0.3, 0.4});
    mat3x4 scaled = p;
    for (int i = 0; i < 12; ++i)
        scaled[i] *= 7.5; // the scale of P does not matter
    back.set_projection_matrix(scaled);
    EXPECT_NEAR(back.aspect_ratio(), m.aspect_ratio(), 1e-12);
    EXPECT_NEAR(back.focal_length(), m.focal_length(), 1e-12);
    EXPECT_NEAR(back.skew(), m.skew(), 1e-12);
    EXPECT_NEAR(back.center_offset()[0], m.center_offset()[0], 1e-12);
    EXPECT_NEAR(back.center_offset()[1], m.center_offset()[1], 1e-12);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back.rotation()[i], m.rotation()[i], 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back.translation()[i], m.translation()[i], 1e-12);
    EXPECT_EQ(back.lens_type(), 5);
    EXPECT_EQ(back.radial_distortion()[0], 0.3);

    // Degenerate matrices change nothing.
    mat3x4 zero_third = p;
    for (int c = 0; c < 4; ++c)
        zero_third(2, c) = 0.0;
    mat3x4 parallel = p;
    for (int c = 0; c < 4; ++c)
        parallel(1, c) = 2.0 * p(2, c);
    for (const mat3x4& bad : {zero_third, parallel, mat3x4::zero()}) {
        projection_model untouched = m;
        untouched.set_projection_matrix(bad);
        EXPECT_EQ(untouched.focal_length(), m.focal_length());
        EXPECT_EQ(untouched.rotation(), m.rotation());
        EXPECT_EQ(untouched.translation(), m.translation());
    }
}

TEST(projection_model, mean_reprojection_error)
{
    const projection_model m = sample_model();
    EXPECT_EQ(m.mean_reprojection_error({}), 0.0);
    const vec3 x{0.1, 0.1, 0.1};
    EXPECT_EQ(m.mean_reprojection_error({{x, m.project(x)}}), 0.0);
    const vec2 uv = m.project(x);
    EXPECT_NEAR(m.mean_reprojection_error({{x, vec2{uv[0] + 0.3, uv[1] + 0.4}}, {x, uv}}), 0.25, 1e-15);
}

TEST(projection_model, closest_approach_and_triangulation)
{
    vec3 mid;
    // Same direction, distinct origins: halfway to the perpendicular foot.
    const ray a{vec3{0, 0, 0}, vec3{0, 0, 1}};
    const ray b{vec3{2, 0, 5}, vec3{0, 0, 2}};
    EXPECT_DOUBLE_EQ(a.closest_approach(b, mid), 2.0);
    EXPECT_DOUBLE_EQ(mid[0], 1.0);
    EXPECT_DOUBLE_EQ(mid[2], 0.0);
    // A zero direction ends in a finite midpoint.
    const ray degenerate{vec3{1, 1, 1}, vec3{0, 0, 0}};
    for (const auto& [r1, r2] : {std::pair{a, degenerate}, std::pair{degenerate, a}, std::pair{degenerate, degenerate}}) {
        const double d = r1.closest_approach(r2, mid);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_TRUE(std::isfinite(mid[0]) && std::isfinite(mid[1]) && std::isfinite(mid[2]));
    }

    const projection_model left(1, 1.2, 0, vec2{}, vec2{}, mat3{}, vec3{0.5, 0, 0});
    const projection_model right(1, 1.2, 0, vec2{}, vec2{}, rotation_xyz(0, -0.3, 0), vec3{-0.5, 0, 0.2});
    struct row {
        vec3 x;
        bool in_front;
    };
    const row rows[] = {{{0.1, 0.2, 4.0}, true}, {{0.0, -0.1, 2.0}, true}, {{0.2, 0.1, -3.0}, false}};
    for (const row& r : rows) {
        vec3 x;
        EXPECT_EQ(left.triangulate(right, left.project(r.x), right.project(r.x), x), r.in_front);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x[i], r.x[i], 1e-9);
    }
    // Identical centres: the rays are degenerate yet the point is finite.
    vec3 x;
    const vec2 centre{0.5, 0.5};
    left.triangulate(left, centre, centre, x);
    EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]));
}

TEST(projection_model, parameters_round_trip)
{
    const projection_model m = sample_model(1, vec2{0.1, 0.2});
    double q[19];
    m.get_parameters(q);
    EXPECT_EQ(q[1], 1.4);
    EXPECT_EQ(q[7 + 3 * 1 + 2], m.rotation()(1, 2));
    EXPECT_EQ(q[18], 3.0);
    projection_model other;
    other.set_lens_type(1);
    other.set_parameters(q);
    double q2[19];
    other.get_parameters(q2);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(q[i], q2[i]);
}

// The Jacobians against central differences of project itself.
TEST(projection_model, jacobians_match_differences_of_project)
{
    for (std::int32_t lens : {0, 1, 2}) {
        const projection_model m = sample_model(lens, vec2{0.08, -0.03});
        const vec3 x{0.3, -0.2, 0.5};
        vec2 uv;
        double jp[6];
        math::matrixn jm;
        m.project_with_jacobians(x, uv, jp, jm, true);
        ASSERT_EQ(jm.rows(), 2u);
        ASSERT_EQ(jm.columns(), 19u);
        EXPECT_EQ(uv, m.project(x));
        const double h = 1e-6;
        double q[19];
        m.get_parameters(q);
        for (int j = 0; j < 19; ++j) {
            double qp[19], qm[19];
            std::copy(q, q + 19, qp);
            std::copy(q, q + 19, qm);
            qp[j] += h;
            qm[j] -= h;
            projection_model mp = m, mm = m;
            mp.set_parameters(qp);
            mm.set_parameters(qm);
            const vec2 up = mp.project(x), um = mm.project(x);
            for (int r = 0; r < 2; ++r)
                EXPECT_NEAR(jm(r, j), (up[r] - um[r]) / (2 * h), 2e-6) << "lens " << lens << " column " << j;
        }
        for (int c = 0; c < 3; ++c) {
            vec3 xp = x, xm = x;
            xp[c] += h;
            xm[c] -= h;
            const vec2 up = m.project(xp), um = m.project(xm);
            for (int r = 0; r < 2; ++r)
                EXPECT_NEAR(jp[r * 3 + c], (up[r] - um[r]) / (2 * h), 2e-6) << "lens " << lens;
        }
        // Without distortion the k columns are exactly zero, the rest the same.
        math::matrixn jm2;
        jm2.resize(2, 19);
        const double* storage = jm2.data();
        m.project_with_jacobians(x, uv, jp, jm2, false);
        EXPECT_EQ(jm2.data(), storage);
        for (int j = 0; j < 19; ++j)
            for (int r = 0; r < 2; ++r)
                EXPECT_EQ(jm2(r, j), j == 5 || j == 6 ? 0.0 : jm(r, j));
        if (lens == 2) {
            for (int r = 0; r < 2; ++r)
                EXPECT_EQ(jm(r, 5), 0.0);
        }
    }
}

TEST(projection_model, rotation_penalty)
{
    math::vectorn g(3);
    projection_model m = sample_model();
    EXPECT_NEAR(m.rotation_penalty(g), 0.0, 1e-28);
    ASSERT_EQ(g.dimension(), 19u);
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(g[i], 0.0, 1e-13);

    mat3 two;
    for (int i = 0; i < 3; ++i)
        two(i, i) = 2.0;
    m.set_rotation(two);
    math::vectorn big(40);
    EXPECT_DOUBLE_EQ(m.rotation_penalty(big), 38.0);
    ASSERT_EQ(big.dimension(), 19u);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(big[i], i == 7 || i == 11 || i == 15 ? 40.0 : 0.0) << i;

    // The gradient against differences of the value for a general matrix.
    mat3 general = rotation_xyz(0.3, 0.1, -0.4);
    general[1] += 0.2;
    general[5] -= 0.1;
    m.set_rotation(general);
    math::vectorn grad;
    m.rotation_penalty(grad);
    for (int k = 0; k < 9; ++k) {
        mat3 rp = general, rm = general;
        rp[k] += 1e-6;
        rm[k] -= 1e-6;
        projection_model mp = m, mm = m;
        mp.set_rotation(rp);
        mm.set_rotation(rm);
        math::vectorn unused;
        EXPECT_NEAR(grad[7 + k], (mp.rotation_penalty(unused) - mm.rotation_penalty(unused)) / 2e-6, 1e-7);
    }
}

} // namespace
} // namespace kesa::calibration
