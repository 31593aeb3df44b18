// The view of a virtual camera, projector, camera or moving light: a pose (a
// frame plus pan and tilt), a perspective or orthographic projection with
// lens shift and overscan, clip planes and an optional calibration whose
// own matrices replace the hand-set ones. It sets the fixed-function GL
// matrices for drawing through the camera and keeps a copy of what it set
// for picking and for projecting points.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/sg/calibration_3d_interface.h"
#include "kesa/sg/fix_data.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
using math::matrix4;

/// A value type: copies copy every member. The view looks along minus the
/// third axis of its pose, with the second axis up.
class view_control {
public:
    /// The defaults: eye (0, 0, 2) looking at the origin, fovy 53, aspect 16/9.
    view_control();

    /// Back to the defaults (the calibration and the fixture data too).
    void reset();

    /// True when a stored value differs (pose, projection, clip planes,
    /// target, fixture data, calibration); the GL stacks and what
    /// `update_matrices` captured do not count. NaN differs from itself.
    bool operator!=(const view_control& other) const;
    bool operator==(const view_control& other) const { return !(*this != other); }

    // Derived values.
    /// Ry(pan) · Rx(tilt).
    matrix3 get_pan_tilt_rotation() const;
    /// [frame rotation · Rpt | eye].
    affine3x4 get_pose() const;
    vec3 get_eye() const;
    vec3 get_look_at() const;
    /// Pose rotation · (0, 0, -1).
    vec3 get_forward() const;
    /// Column 1 of the frame.
    vec3 get_up() const;
    std::int32_t get_id() const { return prim_ref_id_; }
    double get_overscan() const { return overscan_; }
    double get_effective_fovy(bool include_overscan) const;
    matrix3 get_view_rotation() const { return view_rotation_; }
    double& get_gl_far() { return gl_far_; }

    // Visibility of the view's own fixture data.
    void add_visible_primitive(std::int32_t id);
    std::vector<std::int32_t> get_visible_ids(bool include_blockers) const;
    fix_data& get_fix_data() { return fix_data_; }

    // GL (the context must be current on the calling thread).
    /// Saves the GL matrices and loads the view's, seen from `parent` ·
    /// `pose`; `post_projection` (row-major) applies after the projection.
    void push_view(const affine3x4& parent, const affine3x4& pose, double aspect, const matrix4& post_projection);
    void push_view(const affine3x4& parent, double aspect, const matrix4& post_projection);
    /// Restores what the last `push_view` saved; the modelview stays current.
    void pop_view();
    /// Captures the view's matrices (and the viewport) without leaving GL
    /// state changed.
    void update_matrices(const affine3x4& parent, const affine3x4& pose);
    void update_matrices(const affine3x4& parent);

    /// The projection and modelview that `push_view` loads (row-major), and
    /// the state changes it makes, without touching GL.
    void compute_matrices(const affine3x4& parent, const affine3x4& pose, double aspect,
                          const matrix4& post_projection, matrix4& projection, matrix4& modelview);

    // Navigation.
    void apply_calibration(const affine3x4& parent);
    /// Turns the view about its look-at point (radians).
    void orbit(double d_pan, double d_tilt);
    /// Slides the eye in the image plane by a tenth of the distance per unit.
    void pan_move(double dx, double dy);
    void pan_move_horizontal(double dx) { pan_move(dx, 0.0); }
    /// Multiplies the zoom by exp(-0.1 steps).
    void zoom_step(double steps);
    /// The same as `set_distance`.
    void set_zoom(double d) { set_distance(d); }
    void aim_at(const vec3& point);
    void set_look_at_height(double y);
    /// At least 0.01: moves the eye so that the look-at point stays
    /// (perspective), or sets the orthographic extents.
    void set_distance(double d);
    void dolly(double step);
    /// Frame rotation := Rx · Ry · Rz (degrees); the eye stays.
    void set_rotation(const vec3& degrees);
    void set_c_offset(const vec2& c);
    void set_fovy(double fovy);
    void set_calibration_target(primitive* p, bool reset);
    void set_prim_ref_id(std::int32_t id) { prim_ref_id_ = id; }
    /// Whether the calibration drives the view.
    bool calibration_drives_view() const;

    affine3x4 frame_;
    double pan_ = 0.0;
    double tilt_ = 0.0;
    double distance_ = 2.0;
    vec2 c_offset_{0.0, 0.0};
    double overscan_ = 0.0;
    double view_fovy_ = 53.0;
    double view_aspect_ratio_ = 16.0 / 9.0;
    double ortho_width_ = 20.0;
    double ortho_height_ = 20.0;
    double pyramid_length_ = 2.0;
    double max_plength_ = 0.0;
    bool portrait_mode_ = false;
    std::int32_t projection_mode_ = 0;
    double fmin_ = 0.0;
    double fmax_ = 0.0;
    double gl_near_ = 0.1;
    double gl_far_ = 500.0;
    std::vector<std::array<double, 16>> modelview_stack_;
    std::vector<std::array<double, 16>> projection_stack_;
    std::array<double, 16> captured_modelview_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<double, 16> captured_projection_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<std::int32_t, 4> captured_viewport_{0, 0, 1, 1};
    bool use_custom_matrix_ = false;
    bool use_explicit_matrices_ = false;
    matrix4 view_projection_;
    matrix4 view_projection_inverse_;
    matrix3 view_rotation_;
    matrix4 explicit_projection_;
    matrix4 explicit_modelview_;
    std::int32_t prim_ref_id_ = -1;
    fix_data fix_data_;
    calibration_3d_interface calib_interface_;

private:
    /// Saves the GL matrices, computes and loads the view's.
    void push_computed(const affine3x4& parent, const affine3x4& pose, double aspect, const matrix4& post_projection,
                       matrix4& projection, matrix4& modelview);
};

} // namespace kesa::sg
