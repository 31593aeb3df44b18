// An independent statement of the fixed-function camera formulas (GLU's
// gluPerspective and gluLookAt, OpenGL's glOrtho) and of a view's pose, in
// Eigen, for checking the matrices a view computes and loads.
#pragma once

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "kesa/sg/view_control.h"

namespace kesa::sg::test {

inline constexpr double oracle_pi = 3.14159265358979323846;

inline Eigen::Matrix4d eigen4(const math::matrix4& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    return e;
}

inline Eigen::Matrix4d eigen4(const affine3x4& m)
{
    Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    return e;
}

inline Eigen::Matrix4d oracle_perspective(double fovy, double aspect, double n, double f)
{
    const double cot = 1.0 / std::tan(fovy * oracle_pi / 360.0);
    Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
    m(0, 0) = cot / aspect;
    m(1, 1) = cot;
    m(2, 2) = (f + n) / (n - f);
    m(2, 3) = 2.0 * f * n / (n - f);
    m(3, 2) = -1.0;
    return m;
}

inline Eigen::Matrix4d oracle_ortho(double l, double r, double b, double t, double n, double f)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(0, 0) = 2.0 / (r - l);
    m(1, 1) = 2.0 / (t - b);
    m(2, 2) = -2.0 / (f - n);
    m.block<3, 1>(0, 3) = Eigen::Vector3d(-(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n));
    return m;
}

inline Eigen::Matrix4d oracle_look_at(const Eigen::Vector3d& eye, const Eigen::Vector3d& centre,
                                      const Eigen::Vector3d& up)
{
    const Eigen::Vector3d f = (centre - eye).normalized();
    const Eigen::Vector3d s = f.cross(up).normalized();
    const Eigen::Vector3d u = s.cross(f);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<1, 3>(0, 0) = s.transpose();
    m.block<1, 3>(1, 0) = u.transpose();
    m.block<1, 3>(2, 0) = -f.transpose();
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    t.block<3, 1>(0, 3) = -eye;
    return m * t;
}

inline Eigen::Matrix4d oracle_scale(double x, double y, double z)
{
    return Eigen::Vector4d(x, y, z, 1.0).asDiagonal();
}

inline Eigen::Matrix4d oracle_translate(double x, double y, double z)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 1>(0, 3) = Eigen::Vector3d(x, y, z);
    return m;
}

/// The view's pose from its members: [F · Ry(pan) · Rx(tilt) | eye].
inline Eigen::Matrix4d oracle_pose(const view_control& v)
{
    Eigen::Matrix4d f = eigen4(v.frame_);
    Eigen::Matrix4d rpt = Eigen::Matrix4d::Identity();
    rpt.block<3, 3>(0, 0) = (Eigen::AngleAxisd(v.pan_, Eigen::Vector3d::UnitY()) *
                             Eigen::AngleAxisd(v.tilt_, Eigen::Vector3d::UnitX()))
                                .toRotationMatrix();
    Eigen::Matrix4d out = f * rpt;
    out.block<3, 1>(0, 3) = f.block<3, 1>(0, 3);
    return out;
}

/// gluLookAt through the world pose W = parent · pose.
inline Eigen::Matrix4d oracle_view(const Eigen::Matrix4d& w)
{
    const Eigen::Vector3d eye = w.block<3, 1>(0, 3);
    return oracle_look_at(eye, eye - w.block<3, 1>(0, 2), w.block<3, 1>(0, 1));
}

/// Elementwise |a - b| <= tolerance · max(1, |b|).
inline void expect_matrix_near(const Eigen::Matrix4d& actual, const Eigen::Matrix4d& expected, double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance * std::max(1.0, std::fabs(expected(r, c))))
                << "element " << r << "," << c;
}

} // namespace kesa::sg::test
