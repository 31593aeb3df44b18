#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/geometry.h"
#include "kesa/calibration/projection_matrix_tools.h"

namespace kesa::calibration {
namespace {

// A model seeing the unit cube around the origin from z = -4.
projection_model viewer()
{
    return projection_model(1.0, 1.2, 0.0, vec2{0.02, -0.01}, vec2{}, mat3{}, vec3{0.0, 0.0, 4.0});
}

TEST(projection_matrix_tools, fit_and_error)
{
    const projection_model m = viewer();
    const std::vector<vec3> scene{{0.3, 0.2, 0.1},  {-0.4, 0.3, -0.2}, {0.1, -0.4, 0.5},
                                  {-0.2, -0.3, 0.3}, {0.5, 0.1, -0.5}, {0.0, 0.4, 0.2}, {-0.5, -0.1, 0.0}};
    std::vector<vec3> image;
    for (const vec3& x : scene) {
        const vec2 uv = m.project(x);
        image.push_back(vec3{uv[0], uv[1], 0.0});
    }
    mat3x4 p;
    fit_projection_matrix(scene, image, p);
    EXPECT_LT(projection_matrix_error(scene, image, p, false), 1e-9);
    int negative = 0;
    for (const vec3& x : scene)
        negative += p(2, 0) * x[0] + p(2, 1) * x[1] + p(2, 2) * x[2] + p(2, 3) < 0.0;
    EXPECT_EQ(negative, 7);

    // Its intrinsics and rendering matrices are those of the model.
    const projection_intrinsics in = projection_matrix_intrinsics(p);
    EXPECT_NEAR(in.principal_point[0], 0.52, 1e-9);
    EXPECT_NEAR(in.principal_point[1], 0.49, 1e-9);
    EXPECT_NEAR(in.focal_lengths[0], 1.2, 1e-9);
    const auto [projection, view] = rendering_matrices(p);
    EXPECT_NEAR(projection(0, 0), 2.4, 1e-9);
    EXPECT_NEAR(projection(0, 2), -0.04, 1e-9);
    EXPECT_EQ(projection(3, 2), -1.0);
    EXPECT_NEAR(view(1, 1), -1.0, 1e-9);
    EXPECT_NEAR(view(2, 3), -4.0, 1e-9);

    // A third row of zeros reads as zeros, without dividing.
    const projection_intrinsics none = projection_matrix_intrinsics(mat3x4::zero());
    EXPECT_EQ(none.focal_lengths, vec2{});
}

TEST(projection_matrix_tools, error_rules)
{
    // P maps (x, y, z) to (x, y) with depth -1: every point in front.
    mat3x4 p = mat3x4::zero();
    p(0, 0) = -1.0;
    p(1, 1) = -1.0;
    p(2, 3) = -1.0;
    struct row {
        const char* name;
        std::vector<vec3> scene, image;
        bool unpaired;
        double expect;
    };
    const row rows[] = {
        {"four inside", {{0.1, 0.1, 0}, {0.2, 0.2, 0}, {0.3, 0.3, 0}, {0.4, 0.4, 0}},
         {{0.1, 0.2, 0}, {0.2, 0.2, 0}, {0.3, 0.3, 0}, {0.4, 0.4, 0}}, false, 0.025},
        {"one outside", {{0.1, 0.1, 0}, {0.2, 0.2, 0}, {0.3, 0.3, 0}, {1.4, 0.4, 0}},
         {{0.1, 0.1, 0}, {0.2, 0.2, 0}, {0.3, 0.3, 0}, {0.4, 0.4, 0}}, false, 1000.0},
        {"border counts", {{0.0, 0.5, 0}, {1.0, 1.0, 0}}, {{0.0, 0.5, 0}, {1.0, 0.9, 0}}, false, 0.05},
        {"unpaired nearest", {{0.1, 0.1, 0}, {0.5, 0.5, 0}}, {{0.5, 0.6, 0}, {0.1, 0.1, 0}}, true, 0.05},
        {"no scene points", {}, {{0.1, 0.1, 0}}, false, 1000.0},
        {"nothing", {}, {}, false, 0.0},
    };
    for (const row& r : rows)
        EXPECT_NEAR(projection_matrix_error(r.scene, r.image, p, r.unpaired), r.expect, 1e-12) << r.name;
    // Unpaired: points with h >= 0 are skipped before any division.
    mat3x4 behind = p;
    behind(2, 3) = 0.0;
    EXPECT_EQ(projection_matrix_error({{0.1, 0.1, 0}}, {{0.1, 0.1, 0}}, behind, true), 1000.0);
}

} // namespace
} // namespace kesa::calibration
