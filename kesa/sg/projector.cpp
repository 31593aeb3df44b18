#include "kesa/sg/projector.h"

#include <algorithm>

#include "kesa/kesa_utils.h"
#include "kesa/sg/animation_keys.h"

namespace kesa::sg {

projector::projector(const std::string& model_name) : virtual_camera(model_name)
{
    projection_color_ = {0.2, 1.0, 0.2, 1.0}; // a fresh projector projects green
    state_keys_.set_key_type(1);
}

view_control* projector::get_current_view_control()
{
    if (projector_animation_key* key = get_current_projector_key(*this))
        if (view_control* view = key->get_current_view_control())
            return view;
    return &vc_view_control_;
}

void projector::set_transform_from_matrix_base(const affine3x4& m) { virtual_camera::set_transform_from_matrix(m); }

void projector::take_key_view()
{
    if (projector_animation_key* key = get_current_projector_key(*this))
        if (view_control* view = key->get_current_view_control())
            vc_view_control_ = *view;
}

void projector::set_projector_type(std::int32_t t)
{
    if (!report_assertion(t == projector_type || t == camera_type || t == moving_light_type,
                          "t == projector_type || t == camera_type || t == moving_light_type", "kesa/sg/projector_impl",
                          __LINE__))
        return;
    projector_type_ = t;
}

void projector::set_projector_kind(std::int32_t t)
{
    const bool known = t == projector_type || t == camera_type || t == moving_light_type;
    set_projector_type(t);
    if (!known)
        return;
    std::string kind_name;
    if (t == projector_type) {
        kind_name = "Projector";
        projection_color_ = {0.2, 1.0, 0.2, 1.0};
    } else if (t == camera_type) {
        kind_name = "Camera";
        projection_color_ = {0.2, 0.2, 1.0, 1.0};
    } else {
        kind_name = "Moving Light";
        projection_color_ = {1.0, 0.5, 0.2, 1.0};
    }
    apply_type_defaults();
    device_model_ = find_device_model(t, "Empty");
    if (label_ == model_name_)
        label_ = kind_name;
    model_name_ = kind_name;
    invalidate_caches();
}

void projector::apply_type_defaults()
{
    double fovy = 30.0;
    projector_resolution_ = {1920, 1080};
    if (projector_type_ == camera_type) {
        fovy = 46.0;
        projector_resolution_ = {1280, 1024};
    } else if (projector_type_ == moving_light_type) {
        fovy = 5.0;
        projector_resolution_ = {1, 1};
    }
    view_control& v = view();
    v.view_fovy_ = fovy;
    if (v.calib_interface_.has_valid_calibration())
        v.calib_interface_.set_field_of_view(fovy);
    v.view_aspect_ratio_ =
        static_cast<double>(projector_resolution_[0]) / std::max<std::int32_t>(1, projector_resolution_[1]);
}

} // namespace kesa::sg
