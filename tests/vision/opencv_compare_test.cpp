// EPnP, the planar resection, the homography and the eight-point fits against OpenCV on seeded synthetic scenes in
// normalised image units (an identity camera), at several noise levels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include "kesa/calibration/homography.h"
#include "kesa/calibration/resection_solver.h"
#include "kesa/calibration/two_view.h"
#include "kesa/vision/epnp_solver.h"

namespace kesa::vision {
namespace {

using v3 = math::vector<3, double>;
using pose3x4 = math::matrix<3, 4, double>;

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Rotation angle between two poses and relative translation error.
std::pair<double, double> pose_errors(const pose3x4& a, const pose3x4& b)
{
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += a(i, k) * b(i, k);
    const double angle = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0));
    double dt = 0.0, nt = 0.0;
    for (int i = 0; i < 3; ++i) {
        dt += (a(i, 3) - b(i, 3)) * (a(i, 3) - b(i, 3));
        nt += b(i, 3) * b(i, 3);
    }
    return {angle, std::sqrt(dt / nt)};
}

pose3x4 from_cv(const cv::Mat& rvec, const cv::Mat& tvec)
{
    cv::Mat r;
    cv::Rodrigues(rvec, r);
    pose3x4 p;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            p(i, k) = r.at<double>(i, k);
        p(i, 3) = tvec.at<double>(i);
    }
    return p;
}

// A random pose looking at twelve points around the origin (on z = 0 when
// planar), seen through an identity camera with Gaussian noise.
struct pnp_scene {
    pose3x4 truth;
    std::vector<point_bearing> pairs;
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
};

pnp_scene make_scene(bool planar, double noise, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    pnp_scene s;
    const cv::Mat rv = (cv::Mat_<double>(3, 1) << 0.3 * unit(rng), 0.3 * unit(rng), 0.3 * unit(rng));
    cv::Mat r;
    cv::Rodrigues(rv, r);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            s.truth(i, k) = r.at<double>(i, k);
    s.truth(0, 3) = 0.2 * unit(rng), s.truth(1, 3) = 0.2 * unit(rng), s.truth(2, 3) = 5.0 + unit(rng);
    for (int i = 0; i < 12; ++i) {
        const v3 x{unit(rng), unit(rng), planar ? 0.0 : unit(rng)};
        double q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = s.truth(k, 0) * x[0] + s.truth(k, 1) * x[1] + s.truth(k, 2) * x[2] + s.truth(k, 3);
        const double u = q[0] / q[2] + noise * gauss(rng), v = q[1] / q[2] + noise * gauss(rng);
        s.pairs.push_back({x, v3{u, v, 1.0}});
        s.object.emplace_back(x[0], x[1], x[2]);
        s.image.emplace_back(u, v);
    }
    return s;
}

// Median rotation and translation errors of OpenCV's EPnP and iterative
// solvers, added to the lists given.
void solve_with_opencv(const pnp_scene& s, std::vector<double>& epnp_r, std::vector<double>& epnp_t,
                       std::vector<double>& iter_r, std::vector<double>& iter_t)
{
    const cv::Mat k = cv::Mat::eye(3, 3, CV_64F);
    cv::Mat rvec, tvec;
    cv::solvePnP(s.object, s.image, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_EPNP);
    const auto [r1, t1] = pose_errors(from_cv(rvec, tvec), s.truth);
    epnp_r.push_back(r1);
    epnp_t.push_back(t1);
    cv::solvePnP(s.object, s.image, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
    const auto [r2, t2] = pose_errors(from_cv(rvec, tvec), s.truth);
    iter_r.push_back(r2);
    iter_t.push_back(t2);
}

TEST(opencv_compare, epnp_against_solve_pnp)
{
    std::mt19937 rng(21);
    for (bool planar : {false, true}) {
        for (double noise : {0.0005, 0.002, 0.005}) {
            std::vector<double> ours_r, ours_t, epnp_r, epnp_t, iter_r, iter_t;
            for (int trial = 0; trial < 60; ++trial) {
                const pnp_scene s = make_scene(planar, noise, rng);
                pose3x4 ours;
                double error = 0.0;
                ASSERT_TRUE(epnp_solver().solve(s.pairs, ours, error));
                const auto [r0, t0] = pose_errors(ours, s.truth);
                ours_r.push_back(r0);
                ours_t.push_back(t0);
                solve_with_opencv(s, epnp_r, epnp_t, iter_r, iter_t);
            }
            std::printf("EPnP %s noise %.4f: median rotation error ours %.3g, OpenCV EPnP %.3g, iterative %.3g; "
                        "translation ours %.3g, EPnP %.3g, iterative %.3g\n",
                        planar ? "planar" : "general", noise, median(ours_r), median(epnp_r), median(iter_r),
                        median(ours_t), median(epnp_t), median(iter_t));
            EXPECT_LE(median(ours_r), 1.2 * median(epnp_r));
            EXPECT_LE(median(ours_t), 1.2 * median(epnp_t));
        }
    }
}

// The planar resection (the pose fit of the single-view resection, with and
// without its refinement) on the same kind of scene.
TEST(opencv_compare, planar_resection_against_solve_pnp)
{
    using calibration::resection_options;
    using calibration::resection_problem;
    using calibration::resection_solver;
    std::mt19937 rng(33);
    for (double noise : {0.0005, 0.002, 0.005}) {
        for (int refine : {-1, 0, 1}) { // none, L-BFGS, Ceres
            std::vector<double> ours_r, ours_t, epnp_r, epnp_t, iter_r, iter_t;
            for (int trial = 0; trial < 40; ++trial) {
                const pnp_scene s = make_scene(true, noise, rng);
                resection_problem p;
                // An identity camera: centre offset -0.5 puts the principal
                // point at the normalised origin.
                p.intrinsics.focal_length = calibration::scalar_prior(1.0, 0.0);
                p.intrinsics.aspect_ratio = calibration::scalar_prior(1.0, 0.0);
                p.intrinsics.skew = calibration::scalar_prior(0.0, 0.0);
                p.intrinsics.principal_point = calibration::vector2_prior(math::vector<2, double>{}, {});
                p.intrinsics.radial_distortion = calibration::vector2_prior(math::vector<2, double>{}, {});
                for (std::size_t i = 0; i < s.pairs.size(); ++i) {
                    p.observations[i] = calibration::pixel_prior(
                        math::vector<2, double>{s.image[i].x, s.image[i].y}, 1e-6);
                    p.reconstruction.positions[i] = calibration::point_prior(s.pairs[i].first, v3{});
                }
                resection_options o;
                o.point_layout = 1;
                o.refine = refine >= 0;
                o.adjuster = refine;
                o.adjustment.max_iterations = 300;
                const calibration::projection_model m = resection_solver(o).solve(p);
                pose3x4 ours;
                for (int i = 0; i < 3; ++i) {
                    for (int k = 0; k < 3; ++k)
                        ours(i, k) = m.rotation()(i, k);
                    ours(i, 3) = m.translation()[i];
                }
                const auto [r0, t0] = pose_errors(ours, s.truth);
                ours_r.push_back(r0);
                ours_t.push_back(t0);
                solve_with_opencv(s, epnp_r, epnp_t, iter_r, iter_t);
            }
            std::printf("planar resection %s noise %.4f: median rotation error ours %.3g, OpenCV EPnP %.3g, "
                        "iterative %.3g; translation ours %.3g, EPnP %.3g, iterative %.3g\n",
                        refine < 0 ? "unrefined" : refine == 0 ? "L-BFGS refined" : "Ceres refined", noise,
                        median(ours_r), median(epnp_r), median(iter_r), median(ours_t), median(epnp_t),
                        median(iter_t));
            EXPECT_LE(median(ours_r), 1.2 * median(epnp_r));
            EXPECT_LE(median(ours_t), 1.2 * median(epnp_t));
        }
    }
}

TEST(opencv_compare, homography_against_find_homography)
{
    using calibration::homography_estimator;
    using calibration::homography_options;
    using calibration::homography_result;
    using calibration::pixel_prior;
    using calibration::point_observations;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    math::matrix<3, 3, double> h;
    h(0, 0) = 0.9, h(0, 1) = 0.1, h(0, 2) = 0.05, h(1, 0) = -0.1, h(1, 1) = 1.1, h(1, 2) = 0.02;
    h(2, 0) = 0.15, h(2, 1) = 0.1, h(2, 2) = 1.0;
    for (bool robust : {false, true}) {
        for (double noise : {0.0005, 0.002}) {
            double ours_sum = 0.0, cv_sum = 0.0;
            for (int trial = 0; trial < 20; ++trial) {
                point_observations src, dst;
                std::vector<cv::Point2d> cs, cd;
                std::vector<bool> outlier;
                for (int i = 0; i < 50; ++i) {
                    const math::vector<2, double> p{unit(rng), unit(rng)};
                    const double w = h(2, 0) * p[0] + h(2, 1) * p[1] + h(2, 2);
                    math::vector<2, double> q{(h(0, 0) * p[0] + h(0, 1) * p[1] + h(0, 2)) / w + noise * gauss(rng),
                                              (h(1, 0) * p[0] + h(1, 1) * p[1] + h(1, 2)) / w + noise * gauss(rng)};
                    const bool bad = robust && i % 10 < 3; // 30 % outliers
                    if (bad)
                        q = math::vector<2, double>{unit(rng), unit(rng)};
                    src[i] = pixel_prior(p);
                    dst[i] = pixel_prior(q);
                    cs.emplace_back(p[0], p[1]);
                    cd.emplace_back(q[0], q[1]);
                    outlier.push_back(bad);
                }
                homography_options o;
                o.robust = robust;
                o.max_error = 6 * std::max(noise, 0.001);
                o.ransac = {4, 10, 200};
                homography_result result;
                homography_estimator(o).estimate({src, dst}, result);
                const cv::Mat cvh = cv::findHomography(cs, cd, robust ? cv::RANSAC : 0, o.max_error);
                math::matrix<3, 3, double> ch;
                for (int k = 0; k < 9; ++k)
                    ch[k] = cvh.at<double>(k / 3, k % 3);
                double ours = 0.0, theirs = 0.0;
                int n = 0;
                for (int i = 0; i < 50; ++i) {
                    if (outlier[i])
                        continue;
                    // Against the noise-free truth of the inliers.
                    const auto& p = src[i].mean;
                    const double w = h(2, 0) * p[0] + h(2, 1) * p[1] + h(2, 2);
                    const math::vector<2, double> truth{(h(0, 0) * p[0] + h(0, 1) * p[1] + h(0, 2)) / w,
                                                        (h(1, 0) * p[0] + h(1, 1) * p[1] + h(1, 2)) / w};
                    ours += calibration::transfer_error(result.H, p, truth);
                    theirs += calibration::transfer_error(ch, p, truth);
                    ++n;
                }
                ours_sum += ours / n;
                cv_sum += theirs / n;
            }
            std::printf("homography %s noise %.4f: mean transfer error ours %.3g, OpenCV %.3g\n",
                        robust ? "robust" : "direct", noise, ours_sum / 20, cv_sum / 20);
            EXPECT_LE(ours_sum, 1.2 * cv_sum);
        }
    }
}

TEST(opencv_compare, eight_point_against_find_fundamental_mat)
{
    using calibration::epipolar_error;
    using calibration::fundamental_matrix;
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int count : {12, 40, 100}) {
        for (double noise : {0.0005, 0.002}) {
            double ours_sum = 0.0, cv_sum = 0.0;
            for (int trial = 0; trial < 30; ++trial) {
                // View a at the origin, view b turned and moved sideways;
                // an identity camera on normalised points.
                const cv::Mat rv = (cv::Mat_<double>(3, 1) << 0.1 * unit(rng), 0.3 + 0.1 * unit(rng), 0.05 * unit(rng));
                cv::Mat r;
                cv::Rodrigues(rv, r);
                const double t[3] = {-1.5 + 0.2 * unit(rng), 0.2 * unit(rng), 0.3 * unit(rng)};
                fundamental_matrix::observations a, b;
                std::vector<cv::Point2d> ca, cb;
                for (int i = 0; i < count; ++i) {
                    const double x[3] = {unit(rng), unit(rng), 5.0 + unit(rng)};
                    double y[3];
                    for (int k = 0; k < 3; ++k)
                        y[k] = r.at<double>(k, 0) * x[0] + r.at<double>(k, 1) * x[1] + r.at<double>(k, 2) * x[2] + t[k];
                    const math::vector<2, double> pa{x[0] / x[2] + noise * gauss(rng), x[1] / x[2] + noise * gauss(rng)};
                    const math::vector<2, double> pb{y[0] / y[2] + noise * gauss(rng), y[1] / y[2] + noise * gauss(rng)};
                    a[i] = pa;
                    b[i] = pb;
                    ca.emplace_back(pa[0], pa[1]);
                    cb.emplace_back(pb[0], pb[1]);
                }
                calibration::intrinsics_prior identity;
                identity.principal_point.mean = math::vector<2, double>{};
                fundamental_matrix ours;
                ASSERT_TRUE(ours.estimate(identity, identity, {}, {}, a, b));
                // OpenCV's F satisfies p2^T F p1 = 0: with p1 from view b
                // and p2 from view a that is our x_a^T F x_b = 0.
                const cv::Mat cvf = cv::findFundamentalMat(cb, ca, cv::FM_8POINT);
                ASSERT_FALSE(cvf.empty());
                math::matrix<3, 3, double> theirs;
                for (int k = 0; k < 9; ++k)
                    theirs[k] = cvf.at<double>(k / 3, k % 3);
                double e_ours = 0.0, e_theirs = 0.0;
                for (int i = 0; i < count; ++i) {
                    e_ours += epipolar_error(ours.F(), a[i], b[i]);
                    e_theirs += epipolar_error(theirs, a[i], b[i]);
                }
                ours_sum += e_ours / count;
                cv_sum += e_theirs / count;
            }
            std::printf("eight-point %d points noise %.4f: mean symmetric epipolar error ours %.3g, OpenCV %.3g\n",
                        count, noise, ours_sum / 30, cv_sum / 30);
            EXPECT_LE(ours_sum, 1.2 * cv_sum);
        }
    }
}

} // namespace
} // namespace kesa::vision
