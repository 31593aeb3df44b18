#include "kesa/sg/euler_angles.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>

namespace {

using kesa::sg::quaternion;
using kesa::sg::vec3;

Eigen::Quaterniond eigen(const quaternion& q) { return Eigen::Quaterniond(q[3], q[0], q[1], q[2]); }

// Same rotation (q and -q are one rotation).
double rotation_distance(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b)
{
    return (a.toRotationMatrix() - b.toRotationMatrix()).cwiseAbs().maxCoeff();
}

TEST(euler_angles, round_trip_for_every_order_code)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (int code = 0; code < 24; ++code) {
        for (int i = 0; i < 50; ++i) {
            const double a = angle(rng), b = angle(rng), c = angle(rng);
            const quaternion q = kesa::sg::euler_to_quaternion(a, b, c, code);
            EXPECT_NEAR(eigen(q).norm(), 1.0, 1e-12);
            const vec3 e = kesa::sg::quaternion_to_euler(q, code);
            const quaternion back = kesa::sg::euler_to_quaternion(e[0], e[1], e[2], code);
            EXPECT_LT(rotation_distance(eigen(q), eigen(back)), 1e-9) << "code " << code;
        }
        // The degenerate branch (middle angle at its singularity) still
        // gives the same rotation.
        const bool repeating = (code >> 1) & 1;
        const quaternion q = kesa::sg::euler_to_quaternion(0.4, repeating ? 0.0 : M_PI / 2, 0.3, code);
        const vec3 e = kesa::sg::quaternion_to_euler(q, code);
        EXPECT_LT(rotation_distance(eigen(q), eigen(kesa::sg::euler_to_quaternion(e[0], e[1], e[2], code))), 1e-9)
            << "code " << code;
    }
}

TEST(euler_angles, rotating_orders_match_eigen)
{
    const double x = 0.3, y = -0.8, z = 1.9;
    using A = Eigen::AngleAxisd;
    const Eigen::Quaterniond xyz(A(x, Eigen::Vector3d::UnitX()) * A(y, Eigen::Vector3d::UnitY()) *
                                 A(z, Eigen::Vector3d::UnitZ()));
    EXPECT_LT(rotation_distance(eigen(kesa::sg::euler_to_quaternion(x, y, z, kesa::sg::euler_order_xyz_rotating)),
                                xyz),
              1e-12);
    const vec3 back = kesa::sg::quaternion_to_euler(
        quaternion{xyz.x(), xyz.y(), xyz.z(), xyz.w()}, kesa::sg::euler_order_xyz_rotating);
    EXPECT_NEAR(back[0], x, 1e-12);
    EXPECT_NEAR(back[1], y, 1e-12);
    EXPECT_NEAR(back[2], z, 1e-12);

    const Eigen::Quaterniond zyx(A(x, Eigen::Vector3d::UnitZ()) * A(y, Eigen::Vector3d::UnitY()) *
                                 A(z, Eigen::Vector3d::UnitX()));
    EXPECT_LT(rotation_distance(eigen(kesa::sg::euler_to_quaternion(x, y, z, kesa::sg::euler_order_zyx_rotating)),
                                zyx),
              1e-12);
}

TEST(euler_angles, zero_quaternion_gives_the_identity_angles)
{
    const vec3 e = kesa::sg::quaternion_to_euler(quaternion{0.0, 0.0, 0.0, 0.0}, 21);
    EXPECT_EQ(e, (vec3{0.0, 0.0, 0.0}));
}

} // namespace
