#include "kesa/sg/calibration_3d_interface.h"

#include <cmath>
#include <numbers>

#include "kesa/kesa_utils.h"

namespace kesa::sg {

void calibration_3d_interface::set_points(const std::vector<vec3>& points, const std::vector<vec2>& pixels,
                                          const std::vector<bool>& active, bool transform, bool append)
{
    if (!KESA_ASSERT(points.size() == pixels.size(), "source.size() == destination.size()"))
        return;
    if (!KESA_ASSERT(points.size() == active.size(), "source.size() == activated_points.size()"))
        return;
    if (!append) {
        points_3d_.clear();
        pixels_.clear();
        active_.clear();
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        points_3d_.push_back(transform ? math::transform_point(transformation_freeze_inverse_, points[i]) : points[i]);
        pixels_.push_back(pixels[i]);
        active_.push_back(active[i]);
    }
}

void calibration_3d_interface::reset_points(const std::vector<vec3>& points, const std::vector<vec2>& pixels)
{
    // Points without pixels yet: the pixel list is padded so that every
    // point keeps a correspondence slot; none takes part in a solve until
    // it has been given a pixel and turned on.
    std::vector<vec2> padded = pixels;
    padded.resize(points.size(), vec2{0.0, 0.0});
    set_points(points, padded, std::vector<bool>(points.size(), false), false, false);
    current_point_ = 0;
}

std::vector<vec3> calibration_3d_interface::get_points_3d(bool transformed) const
{
    if (!transformed)
        return points_3d_;
    std::vector<vec3> out;
    out.reserve(points_3d_.size());
    for (const vec3& p : points_3d_)
        out.push_back(math::transform_point(transformation_freeze_, p));
    return out;
}

int calibration_3d_interface::active_count() const
{
    int n = 0;
    for (bool a : active_)
        n += a ? 1 : 0;
    return n;
}

bool calibration_3d_interface::active_point_count() const { return calibration_mode_ == 0 && active_count() >= 4; }

bool calibration_3d_interface::has_valid_calibration() const { return calibration_mode_ == 0 && is_3d_; }

bool calibration_3d_interface::offers_lens_shift() const
{
    return (calibration_mode_ == 1 && has_lens_shift_) || active_point_count();
}

const math::matrix4& calibration_3d_interface::set_clip_planes(double near_plane, double far_plane)
{
    if (calibration_mode_ == 0 && is_3d_ && far_plane != near_plane) {
        gl_projection_matrix_(2, 2) = -(far_plane + near_plane) / (far_plane - near_plane);
        gl_projection_matrix_(2, 3) = -2.0 * far_plane * near_plane / (far_plane - near_plane);
    }
    return gl_projection_matrix_;
}

// The solved projection carries the principal point where a lens shift of
// the view puts it: m[0][2] = -px, m[1][2] = py.
bool calibration_3d_interface::decompose(double& px, double& py, double& fovy) const
{
    if (!active_point_count())
        return false;
    const auto& m = gl_projection_matrix_;
    px = -m(0, 2);
    py = m(1, 2);
    fovy = m(1, 1) != 0.0 ? 2.0 * std::atan(1.0 / m(1, 1)) * 180.0 / std::numbers::pi : 0.0;
    return true;
}

void calibration_3d_interface::set_principal_point_offset(const vec2& offset)
{
    gl_projection_matrix_(0, 2) = -offset[0];
    gl_projection_matrix_(1, 2) = offset[1];
}

void calibration_3d_interface::set_field_of_view(double fovy)
{
    if (!(fovy > 0.0 && fovy < 180.0))
        return;
    auto& m = gl_projection_matrix_;
    const double aspect = m(0, 0) != 0.0 ? m(1, 1) / m(0, 0) : 1.0;
    m(1, 1) = 1.0 / std::tan(fovy * std::numbers::pi / 360.0);
    m(0, 0) = m(1, 1) / aspect;
}

void calibration_3d_interface::set_target_transform(const affine3x4& m, bool recompute)
{
    transformation_freeze_ = m;
    transformation_freeze_inverse_ = m.inverse();
    if (recompute)
        compute_calibration();
}

void calibration_3d_interface::set_pose(const affine3x4& pose)
{
    pose_transform_ = pose;
    pose_transform_inverse_ = pose.inverse();
}

} // namespace kesa::sg
