// Geometry helpers, the estimators' random source and the direct linear
// transform.
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/dlt.h"
#include "kesa/calibration/geometry.h"
#include "kesa/calibration/random.h"

namespace kesa::calibration {
namespace {

TEST(solvers, random_source_is_per_thread_and_repeats)
{
    auto first_values = [] {
        std::vector<int> v;
        for (int i = 0; i < 5; ++i)
            v.push_back(calibration_rand());
        return v;
    };
    std::vector<int> a, b;
    std::thread t1([&] { a = first_values(); });
    std::thread t2([&] { b = first_values(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a[0], 41);
    EXPECT_EQ(a[1], 18467);
    EXPECT_EQ(a[2], 6334);
    EXPECT_EQ(a, b);
}

TEST(solvers, undistort_inverts_distort)
{
    struct row {
        std::int32_t lens;
        vec2 k;
    };
    for (const row& r : {row{0, {0.1, -0.02}}, row{0, {0.0, 0.0}}, row{1, {0.05, 0.01}}, row{1, {0.0, 0.0}}, row{3, {0.2, 0.1}}}) {
        for (const vec2& p : {vec2{0.2, -0.1}, vec2{0.0, 0.0}, vec2{0.4, 0.3}}) {
            const vec2 back = undistort(distort(p, r.lens, r.k), r.lens, r.k);
            EXPECT_NEAR(back[0], p[0], 1e-10) << r.lens;
            EXPECT_NEAR(back[1], p[1], 1e-10) << r.lens;
        }
    }
}

TEST(solvers, plane_fit_rigid_fit_and_nearest_rotation)
{
    // Points on z = 2 spread more along x than y.
    std::vector<vec3> plane;
    for (int i = 0; i < 20; ++i)
        plane.push_back(vec3{3.0 * std::sin(i), std::cos(2.0 * i), 2.0});
    const plane_fit fit = fit_plane_to_points(plane);
    EXPECT_NEAR(fit.centroid[2], 2.0, 1e-15);
    EXPECT_NEAR(std::fabs(fit.svd.v(2, 2)), 1.0, 1e-12);
    EXPECT_NEAR(fit.svd.w[2], 0.0, 1e-12);
    EXPECT_GT(fit.svd.w[0], fit.svd.w[1]);
    EXPECT_EQ(fit_plane_to_points({}).centroid, vec3{});
    EXPECT_EQ(fit_plane_to_points({vec3{1, 2, 3}}).covariance, mat3::zero());

    // A rigid motion is reproduced, also from two points and from planar sets.
    const mat3 rot = nearest_rotation(mat3{});
    EXPECT_EQ(rot, mat3{});
    mat3 truth;
    const double c = std::cos(0.4), s = std::sin(0.4);
    truth(1, 1) = c, truth(1, 2) = -s, truth(2, 1) = s, truth(2, 2) = c;
    const vec3 shift{1, 2, 3};
    for (std::size_t count : {2u, 3u, 20u}) {
        std::vector<vec3> a(plane.begin(), plane.begin() + count), b;
        for (const vec3& x : a) {
            vec3 y;
            for (int i = 0; i < 3; ++i)
                y[i] = truth(i, 0) * x[0] + truth(i, 1) * x[1] + truth(i, 2) * x[2] + shift[i];
            b.push_back(y);
        }
        mat3 r;
        vec3 t;
        ASSERT_TRUE(rigid_transform_from_points(r, t, a, b));
        for (std::size_t k = 0; k < count; ++k)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(r(i, 0) * a[k][0] + r(i, 1) * a[k][1] + r(i, 2) * a[k][2] + t[i], b[k][i], 1e-10) << count;
    }
    mat3 r = truth;
    vec3 t{7, 7, 7};
    EXPECT_FALSE(rigid_transform_from_points(r, t, {}, {}));
    EXPECT_FALSE(rigid_transform_from_points(r, t, {vec3{}}, {}));
    EXPECT_EQ(r, truth);

    // The nearest rotation of a perturbed rotation, and of a reflection.
    mat3 noisy = truth;
    noisy[1] += 0.01;
    const mat3 fixed = nearest_rotation(noisy);
    EXPECT_NEAR(math::detail::determinant3(fixed.data(), 3), 1.0, 1e-12);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fixed[i], truth[i], 0.01);
    mat3 mirror;
    mirror(2, 2) = -1.0;
    EXPECT_NEAR(math::detail::determinant3(nearest_rotation(mirror).data(), 3), 1.0, 1e-12);
}

TEST(solvers, projection_matrix_by_dlt)
{
    const projection_model truth(1.1, 1.3, 0.01, vec2{0.02, -0.03}, vec2{}, nearest_rotation(mat3{}),
                                 vec3{0.1, -0.2, 4.0});
    const mat3x4 p = truth.projection_matrix();
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<dlt_correspondence> list;
    for (int i = 0; i < 8; ++i) {
        const vec3 x{unit(rng), unit(rng), unit(rng)};
        vec3 h;
        for (int r = 0; r < 3; ++r)
            h[r] = p(r, 0) * x[0] + p(r, 1) * x[1] + p(r, 2) * x[2] + p(r, 3);
        list.push_back({x, h});
    }
    // Equal up to scale: compare after dividing by entry (2, 3).
    auto normalised = [](const mat3x4& m) {
        mat3x4 out = m;
        for (int i = 0; i < 12; ++i)
            out[i] /= m(2, 3);
        return out;
    };
    const mat3x4 fit = normalised(projection_matrix_dlt(list));
    const mat3x4 expect = normalised(p);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(fit[i], expect[i], 1e-9);
    // A common image scale changes nothing but the scale.
    for (auto& k : list)
        for (int i = 0; i < 3; ++i)
            k.image[i] *= -3.5;
    const mat3x4 scaled = normalised(projection_matrix_dlt(list));
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(scaled[i], expect[i], 1e-9);
    // The normalising similarity of nothing is the identity block.
    const mat3x4 t = normalising_similarity({});
    EXPECT_EQ(t, mat3x4{});
    // Five correspondences: a fit of fewer equations than unknowns, finite.
    list.resize(5);
    const mat3x4 few = projection_matrix_dlt(list);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(std::isfinite(few[i]));
}

} // namespace
} // namespace kesa::calibration
