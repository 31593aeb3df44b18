#include "kesa/sg/virtual_camera.h"

#include <cmath>
#include <numbers>

#include "kesa/calibration/priors.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/euler_angles.h"

namespace kesa::sg {

using math::linear_part;

virtual_camera::virtual_camera(const std::string& model_name) : primitive(model_name)
{
    virtual_camera::reset_transformation();
    silhouette_opacity_ = 0.1;
}

virtual_camera::~virtual_camera() = default;

// Drawing the camera belongs to the scene renderer.

// The element "virtual_camera" is read and written by the scene persistence.

view_control* virtual_camera::get_current_view_control() { return &vc_view_control_; }
view_control* virtual_camera::get_current_view_control_2() { return get_current_view_control(); }

view_control& virtual_camera::view()
{
    view_control* v = get_current_view_control();
    return v ? *v : vc_view_control_;
}

const view_control& virtual_camera::view() const { return const_cast<virtual_camera*>(this)->view(); }

bool virtual_camera::update_array_layout() { return false; }

void virtual_camera::reset_transformation()
{
    primitive::reset_transformation();
    view_control& v = view();
    v.reset();
    translation_abs_ = v.get_eye();
    update_array_layout();
}

void virtual_camera::set_translation_abs(const vec3& p, bool key)
{
    primitive::set_translation_abs(p, key);
    view_control& v = view();
    for (std::size_t r = 0; r < 3; ++r)
        v.frame_(r, 3) = p[r];
    update_array_layout();
}

void virtual_camera::set_scale_abs(const vec3& s, bool key)
{
    primitive::set_scale_abs(s, key);
    update_array_layout();
}

void virtual_camera::set_rotation_abs(const vec3& r, bool key)
{
    primitive::set_rotation_abs(r, key);
    view().set_rotation(rotation_abs_);
    update_array_layout();
}

void virtual_camera::set_local_matrix(const affine3x4& m, bool key)
{
    view_control& v = view();
    v.pan_ = 0.0;
    v.tilt_ = 0.0;
    primitive::set_local_matrix(m, key);
    update_array_layout();
}

affine3x4 virtual_camera::get_local_matrix(bool) const
{
    const view_control& v = view();
    affine3x4 m = v.get_pose();
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) *= scale_abs_[c];
    return m;
}

void virtual_camera::set_transform_from_matrix(const affine3x4& m)
{
    translation_abs_ = vec3{m(0, 3), m(1, 3), m(2, 3)};
    if (primitive_animation_key* k = writable_key())
        k->translate_ = translation_abs_;
    const vec3 radians = quaternion_to_euler(rotation_to_quaternion(linear_part(m)), euler_order_xyz_rotating);
    const double to_degrees = 180.0 / std::numbers::pi;
    primitive::set_rotation_abs(vec3{radians[0] * to_degrees, radians[1] * to_degrees, radians[2] * to_degrees},
                                true);
    update_array_layout();
}

void virtual_camera::sync_transform_from_view() { set_transform_from_matrix(view().frame_); }

void virtual_camera::push_view(const affine3x4& parent, double aspect) { view().push_view(parent, aspect, matrix4{}); }

bool virtual_camera::shows_primitive(const primitive* p, bool include_blockers)
{
    if (!p)
        return false;
    projector_animation_key* key = get_current_projector_key(*this);
    if (!key)
        return false;
    const std::vector<std::int32_t> ids =
        key->get_current_fix_data() ? key->get_visible_ids(include_blockers) : view().get_visible_ids(include_blockers);
    for (std::int32_t id : ids)
        if (id == p->get_id())
            return true;
    return false;
}

affine3x4 virtual_camera::get_priors_pose()
{
    const calibration_3d_interface& c = view().calib_interface_;
    affine3x4 m;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < 3; ++k)
            m(r, k) = c.priors_orientation_(r, k);
        m(r, 3) = c.priors_position_[r];
    }
    return m;
}

void virtual_camera::get_extrinsics_priors(calibration::extrinsics_prior& record)
{
    record = calibration::extrinsics_prior{};
    const calibration_3d_interface& c = view().calib_interface_;
    if (!c.priors_use_transformation_)
        return;
    affine3x4 p = get_priors_pose();
    affine3x4 w = get_world_matrix(true);
    if (c.priors_transformation_selection_ == 1) {
        for (affine3x4* m : {&p, &w})
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t k = 0; k < 3; ++k)
                    (*m)(r, k) = r == k ? 1.0 : 0.0;
    }
    const affine3x4 rel = affine3x4::multiply(p, w.inverse());
    if (c.priors_transformation_selection_ & 1) {
        record.position.mean = math::vector<3, double>{rel(0, 3), rel(1, 3), rel(2, 3)};
        record.position.variance = c.priors_position_deviation_ * c.priors_position_deviation_;
    }
    if (c.priors_transformation_selection_ & 2) {
        record.rotation.mean = linear_part(rel);
        record.rotation.variance = c.priors_orientation_deviation_ * c.priors_orientation_deviation_;
    }
}

void virtual_camera::set_fovy(double fovy) { view().set_fovy(fovy); }

} // namespace kesa::sg
