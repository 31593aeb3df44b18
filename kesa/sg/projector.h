// Projectors, cameras and moving lights (one class, told apart by its type
// field) and depth sensors: virtual cameras whose view is the current view
// of their current state key. What the scene core needs of them; the
// projector subsystem fills the rest.
#pragma once

#include "kesa/sg/fade_value.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

class projector : public virtual_camera {
public:
    /// Type 4, one projector key with one view.
    explicit projector(const std::string& model_name);
    projector(const projector&) = default;

    std::int32_t type() const override { return projector_type_; }
    /// Its own type and 1.
    bool is_type_of(int type) const override { return type == projector_type_ || type == virtual_camera_type; }
    /// The current key's current view, else the projector's own.
    view_control* get_current_view_control() override;
    /// Its body model (unless its calibration is being set up) and frustum.
    void render(const render_params* params) override;
    /// Where the body model is drawn: the current view's pose (the frame the
    /// frustum is drawn in), turned 90 degrees about the lens axis in
    /// portrait mode, where the unit stands on its side.
    affine3x4 get_body_matrix();
    /// `virtual_camera::set_transform_from_matrix` without virtual dispatch.
    virtual void set_transform_from_matrix_base(const affine3x4& m);
    /// Takes the current key's current view as the projector's own.
    virtual void take_key_view();

    /// Accepts 4, 5 and 10 only (others are reported and ignored).
    void set_projector_type(std::int32_t t);
    std::int32_t get_projector_type() const { return projector_type_; }
    /// Field of view, resolution and aspect of the type.
    void apply_type_defaults();
    /// Type 4, 5 or 10 (any other is reported and changes nothing) with its
    /// name, colour, defaults and "Empty" device model; a label that was
    /// the model name takes the kind's name too.
    void set_projector_kind(std::int32_t t);

    /// `<projector>`: the camera's children, the output and moving-light
    /// values, the body model, the array record and the format version.
    /// Older versions ignore the parent's transform (version 1) and take
    /// every view's calibration again (versions 1 and 2).
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    /// Set by remote-calibration requests; the renderer's wireframe and
    /// texture pass reads it.
    void set_remote_flag(bool on) { remote_flag_ = on; }
    bool get_remote_flag() const { return remote_flag_; }

    bool calib_view_ = true;
    /// Output flip: 4 mirrors x, 5 mirrors y.
    std::int32_t view_flip_ = 0;
    /// Output quarter turns (1 to 3).
    std::int32_t view_rotation_ = 0;
    double brightness_ = 0.0;
    double contrast_ = 1.0;
    /// Moving-light virtual dimmer, frost, gobo index and speed, iris.
    double mlvi_ = 1.0;
    double mlf_ = 0.1;
    std::int32_t mlgi_ = 0;
    double mlgs_ = 0.0;
    double ml_iris_ = 1.0;
    bool mask_refresh_ = true;
    /// Fixture-tracking faders: 1 lets the projector show fully, 0 hides it.
    fade_value blocker_fade_{1.0};
    fade_value tracker_fade_{1.0};
    fade_value flipping_fade_{1.0};
    bool remote_flag_ = false;

protected:
    std::int32_t projector_type_ = projector_type;
};

class depth_sensor_primitive : public projector {
public:
    explicit depth_sensor_primitive(const std::string& model_name) : projector(model_name) {}
    depth_sensor_primitive(const depth_sensor_primitive&) = default;

    std::int32_t type() const override { return depth_sensor_type; }
    /// 13, its projector type and 1.
    bool is_type_of(int type) const override { return type == depth_sensor_type || projector::is_type_of(type); }
    /// Its frustum turned half a turn about y (the sensor looks along +z),
    /// then the points of its device `ps_id_` at point size `rps_`; only the
    /// frustum when no such device exists.
    void render(const render_params* params) override;
    /// The position and rotation follow the current view after every read.
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    std::int32_t ps_id_ = -1;
    double rps_ = 1.0;
    std::int32_t at_ = 0;
    std::int32_t tmi_ = 100;
    double tldt_ = 0.01;
    double tid_ = 0.01;
    double ir_ = 0.0;
    double ia_ = 0.75;
    /// The sensor's second mode value; not saved.
    std::int32_t second_mode_ = 0;
};

} // namespace kesa::sg
