// Solving a projector's or camera's point set: a linear estimate from six or
// more points in general position, a plane-based estimate from four or more
// otherwise, and the error of the result against the active pairs.
#include <cmath>
#include <cstdint>

#include "kesa/calibration/homography.h"
#include "kesa/calibration/projection_matrix_tools.h"
#include "kesa/calibration/vec_ops.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/math/gl_matrices.h"
#include "kesa/math/svd3x3.h"
#include "kesa/sg/calibration_3d_interface.h"

namespace kesa::sg {

namespace {

using namespace calibration::ops;

bool lists_consistent(const calibration_3d_interface& c)
{
    const bool pixels_match = KESA_ASSERT(c.points_3d_.size() == c.pixels_.size(), "points_3d.size() == pixels.size()");
    const bool flags_match =
        KESA_ASSERT(c.points_3d_.size() == c.active_.size(), "points_3d.size() == is_active.size()");
    return pixels_match && flags_match;
}

// The active pairs in point order: points in the target's frame mapped into
// the world, pixels as they stand (homogeneous, third component 1).
void active_pairs(const calibration_3d_interface& c, std::vector<vec3>& points, std::vector<vec3>& pixels)
{
    for (std::size_t i = 0; i < c.points_3d_.size(); ++i) {
        if (!c.active_[i])
            continue;
        points.push_back(math::transform_point(c.transformation_freeze_, c.points_3d_[i]));
        pixels.push_back(vec3{c.pixels_[i][0], c.pixels_[i][1], 1.0});
    }
}

// The projection of points on one plane: the homography from the plane's
// own coordinates to the pixels, with a depth column of its own so that the
// 3 x 4 matrix stays of full rank.
affine3x4 plane_projection(const std::vector<vec3>& points, const std::vector<vec3>& pixels)
{
    const std::size_t n = points.size();
    vec3 centre{0.0, 0.0, 0.0};
    for (const vec3& p : points)
        centre = centre + p;
    centre = (1.0 / static_cast<double>(n)) * centre;
    math::matrix3 covariance = math::matrix3::zero();
    for (const vec3& p : points) {
        const vec3 d = p - centre;
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k)
                covariance(r, k) += d[r] * d[k] / static_cast<double>(n - 1);
    }
    math::matrix3 axes = math::svd3x3::decompose(covariance).v;
    if (math::detail::determinant3(axes.data(), 3) < 0.0)
        for (std::size_t r = 0; r < 3; ++r)
            axes(r, 0) = -axes(r, 0);
    affine3x4 plane_to_world;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < 3; ++k)
            plane_to_world(r, k) = axes(r, k);
        plane_to_world(r, 3) = centre[r];
    }
    const affine3x4 world_to_plane = plane_to_world.inverse();

    calibration::point_observations source, destination;
    for (std::size_t i = 0; i < n; ++i) {
        const vec3 q = math::transform_point(world_to_plane, points[i]);
        source[i] = calibration::pixel_prior(vec2{q[0], q[1]}, 0.0);
        destination[i] = calibration::pixel_prior(vec2{pixels[i][0], pixels[i][1]}, 0.0);
    }
    calibration::homography_estimator estimator(calibration::homography_options{});
    calibration::homography_result fit;
    estimator.estimate({source, destination}, fit);
    const math::matrix3& h = fit.H;

    const math::matrix3 hi = h.inverse();
    const double s = hi(2, 0) * 0.5 + hi(2, 1) * 0.5 + hi(2, 2);
    const double r = math::detail::determinant3(hi.data(), 3) / (s * s * s);
    const double m = r < 0.0 ? -1.0 : 1.0;
    const double d = 2.0 * std::sqrt(std::abs(r)) + 1.0;
    const vec3 depth = d != 0.0 ? vec3{0.5 * m / d, 0.5 * m / d, m / d} : vec3{0.0, 0.0, 0.0};

    math::matrix4 plane;
    for (std::size_t row = 0; row < 3; ++row) {
        plane(row, 0) = -h(row, 0);
        plane(row, 1) = -h(row, 1);
        plane(row, 2) = -depth[row];
        plane(row, 3) = -h(row, 2);
    }
    const math::matrix4 projection = math::multiply(plane, math::to_matrix4(world_to_plane));
    affine3x4 out;
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t k = 0; k < 4; ++k)
            out(row, k) = projection(row, k);
    return out;
}

} // namespace

bool calibration_3d_interface::has_non_coplanar_points() const
{
    std::vector<vec3> points;
    for (std::size_t i = 0; i < points_3d_.size() && i < active_.size(); ++i)
        if (active_[i])
            points.push_back(points_3d_[i]);
    if (points.size() < 6)
        return false;
    const vec3 origin = points[0];
    const auto direction_from_origin = [&](std::size_t i, vec3& unit) {
        const vec3 d = points[i] - origin;
        const double length = norm(d);
        if (!(length > 0.001))
            return false;
        unit = (1.0 / length) * d;
        return true;
    };
    std::size_t i = 1;
    vec3 a;
    while (i < points.size() && !direction_from_origin(i, a))
        ++i;
    if (i >= points.size() || points.size() - i - 1 < 2)
        return false;
    vec3 b;
    for (++i; i < points.size(); ++i)
        if (direction_from_origin(i, b) && std::abs(dot(a, b)) < 0.99)
            break;
    if (i >= points.size() || points.size() - i - 1 < 2)
        return false;
    vec3 normal = cross(a, b);
    const double length = norm(normal);
    normal = length > 0.0 ? (1.0 / length) * normal : vec3{0.0, 0.0, 0.0};
    for (++i; i < points.size(); ++i) {
        vec3 d;
        if (direction_from_origin(i, d) && std::abs(dot(normal, d)) > 0.1)
            return true;
    }
    return false;
}

void calibration_3d_interface::set_affine_matrix(const affine3x4& p)
{
    affine_matrix_ = p;
    affine_inverse_matrix_ = p.inverse();
    // The rendering matrices take image rows growing downwards; the set's
    // pixels grow upwards: v' = 1 - v, i.e. row 1 becomes row 2 - row 1.
    affine3x4 downwards = p;
    for (std::size_t k = 0; k < 4; ++k)
        downwards(1, k) = p(2, k) - p(1, k);
    const auto [projection, modelview] = calibration::rendering_matrices(downwards);
    for (std::size_t k = 0; k < 16; ++k)
        gl_projection_matrix_[k] = projection[k];
    gl_modelview_matrix_ = modelview;
}

double calibration_3d_interface::compute_error() const
{
    if (points_3d_.size() != pixels_.size() || points_3d_.size() != active_.size()) {
        log_error("scene_graph") << "calibration_3d_interface::compute_error : could not             compute error, "
                                    "inconsistency in points lists.";
        return -1.0;
    }
    std::vector<vec3> points, pixels;
    active_pairs(*this, points, pixels);
    if (points.size() < 4)
        return 500.0;
    return calibration::projection_matrix_error(points, pixels, affine_matrix_, false);
}

bool calibration_3d_interface::compute_calibration()
{
    // Moving fixtures (mode 1) are solved by the fixture calibration; other
    // modes have nothing to solve.
    if (calibration_mode_ != 0)
        return has_valid_calibration();
    if (!lists_consistent(*this)) {
        log_error("scene_graph") << "calibration_3d_interface::compute_calibration : could not compute calibration, "
                                    "inconsistency in points lists.";
        return false;
    }
    // A failed solve must not leave the previous calibration in force.
    affine_matrix_.set_identity();
    affine_inverse_matrix_.set_identity();
    gl_modelview_matrix_.set_identity();
    gl_projection_matrix_.set_identity();
    set_pose(affine3x4{});
    is_3d_ = false;

    std::vector<vec3> points, pixels;
    active_pairs(*this, points, pixels);
    const std::size_t n = points.size();
    if (n >= 6 && has_non_coplanar_points()) {
        affine3x4 p;
        calibration::fit_projection_matrix(points, pixels, p);
        set_affine_matrix(p);
        is_3d_ = true;
        c_err_ = compute_error();
    } else if (n < 4) {
        c_err_ = -1.0;
    } else {
        set_affine_matrix(plane_projection(points, pixels));
        is_3d_ = true;
        c_err_ = compute_error();
    }
    calibrated_point_count_ = static_cast<std::int32_t>(n);
    const auto last = static_cast<std::int32_t>(pixels_.size()) - 1;
    if (current_point_ < 0 || current_point_ > last)
        current_point_ = last;
    return is_3d_;
}

} // namespace kesa::sg
