#include "kesa/sg/view_control.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/math/gl_matrices.h"
#include "kesa/sg/euler_angles.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/primitive.h"

namespace kesa::sg {

namespace {

constexpr double deg_to_rad = std::numbers::pi / 180.0;

vec3 add(const vec3& a, const vec3& b) { return vec3{a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec3 sub(const vec3& a, const vec3& b) { return vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3 scaled(const vec3& a, double s) { return vec3{a[0] * s, a[1] * s, a[2] * s}; }

vec3 apply(const affine3x4& m, const vec3& p) { return math::transform_point(m, p); }

vec3 rotate(const matrix3& m, const vec3& p)
{
    vec3 out;
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2];
    return out;
}

matrix3 rotation_of(const affine3x4& m) { return math::linear_part(m); }

vec3 column(const affine3x4& m, std::size_t c) { return vec3{m(0, c), m(1, c), m(2, c)}; }

void set_column(affine3x4& m, std::size_t c, const vec3& v)
{
    for (std::size_t r = 0; r < 3; ++r)
        m(r, c) = v[r];
}

matrix4 scale4(double x, double y, double z)
{
    matrix4 m;
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

matrix4 translate4(double x, double y, double z)
{
    matrix4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

void read_gl(GLenum which, std::array<double, 16>& out) { glGetDoublev(which, out.data()); }

void load_gl(GLenum mode, const matrix4& m)
{
    double gl[16];
    math::to_gl_order(m, gl);
    glMatrixMode(mode);
    glLoadMatrixd(gl);
}

bool valid_aspect(double a) { return std::isfinite(a) && a != 0.0; }

} // namespace

view_control::view_control() { reset(); }

void view_control::reset()
{
    frame_.set_identity();
    frame_(2, 3) = 2.0;
    pan_ = tilt_ = 0.0;
    distance_ = 2.0;
    c_offset_ = vec2{0.0, 0.0};
    overscan_ = 0.0;
    view_fovy_ = 53.0;
    view_aspect_ratio_ = 16.0 / 9.0;
    ortho_width_ = ortho_height_ = 20.0;
    pyramid_length_ = 2.0;
    max_plength_ = 0.0;
    portrait_mode_ = false;
    projection_mode_ = 0;
    fmin_ = fmax_ = 0.0;
    gl_near_ = 0.1;
    gl_far_ = 500.0;
    modelview_stack_.clear();
    projection_stack_.clear();
    captured_modelview_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    captured_projection_ = captured_modelview_;
    captured_viewport_ = {0, 0, 1, 1};
    use_custom_matrix_ = false;
    use_explicit_matrices_ = false;
    view_projection_.set_identity();
    view_projection_inverse_.set_identity();
    view_rotation_.set_identity();
    explicit_projection_.set_identity();
    explicit_modelview_.set_identity();
    prim_ref_id_ = -1;
    fix_data_ = fix_data{};
    calib_interface_ = calibration_3d_interface{};
}

bool view_control::operator!=(const view_control& o) const
{
    return frame_ != o.frame_ || pan_ != o.pan_ || tilt_ != o.tilt_ || distance_ != o.distance_ ||
           c_offset_ != o.c_offset_ || overscan_ != o.overscan_ || view_fovy_ != o.view_fovy_ ||
           view_aspect_ratio_ != o.view_aspect_ratio_ || ortho_width_ != o.ortho_width_ ||
           ortho_height_ != o.ortho_height_ || pyramid_length_ != o.pyramid_length_ ||
           max_plength_ != o.max_plength_ || portrait_mode_ != o.portrait_mode_ ||
           projection_mode_ != o.projection_mode_ || fmin_ != o.fmin_ || fmax_ != o.fmax_ || gl_near_ != o.gl_near_ ||
           gl_far_ != o.gl_far_ || prim_ref_id_ != o.prim_ref_id_ || fix_data_ != o.fix_data_ ||
           calib_interface_ != o.calib_interface_;
}

matrix3 view_control::get_pan_tilt_rotation() const
{
    const double cp = std::cos(pan_), sp = std::sin(pan_);
    const double ct = std::cos(tilt_), st = std::sin(tilt_);
    matrix3 ry;
    ry(0, 0) = cp;
    ry(0, 2) = sp;
    ry(2, 0) = -sp;
    ry(2, 2) = cp;
    matrix3 rx;
    rx(1, 1) = ct;
    rx(1, 2) = -st;
    rx(2, 1) = st;
    rx(2, 2) = ct;
    return math::multiply(ry, rx);
}

affine3x4 view_control::get_pose() const { return math::matrix_product_3x4_3x3(frame_, get_pan_tilt_rotation()); }

vec3 view_control::get_eye() const { return column(frame_, 3); }

vec3 view_control::get_look_at() const { return apply(get_pose(), vec3{0.0, 0.0, -distance_}); }

vec3 view_control::get_forward() const { return rotate(rotation_of(get_pose()), vec3{0.0, 0.0, -1.0}); }

vec3 view_control::get_up() const { return column(frame_, 1); }

double view_control::get_effective_fovy(bool include_overscan) const
{
    return include_overscan ? (overscan_ + 1.0) * view_fovy_ : view_fovy_;
}

void view_control::add_visible_primitive(std::int32_t id)
{
    for (const auto& entry : fix_data_.vis)
        if (entry.id == id)
            return;
    fix_data_.vis.push_back(visibility_entry{id, false});
}

std::vector<std::int32_t> view_control::get_visible_ids(bool include_blockers) const
{
    return fix_data_.visible_ids(include_blockers);
}

void view_control::compute_matrices(const affine3x4& parent, const affine3x4& pose, double aspect,
                                    const matrix4& post_projection, matrix4& projection, matrix4& modelview)
{
    double near_plane = gl_near_;
    double far_plane = gl_far_;
    // A clip pair from a file or a panel that is not ordered would load
    // infinite or NaN matrices: the default pair stands in.
    if (!(std::isfinite(near_plane) && std::isfinite(far_plane) && near_plane < far_plane)) {
        KESA_LOG_THROTTLED(5000, log_level_warning, "scene_graph",
                           "view_control : clip planes near " << near_plane << " far " << far_plane
                                                              << " refused; using 0.1 and 500");
        near_plane = 0.1;
        far_plane = 500.0;
    }
    const affine3x4 world = affine3x4::multiply(parent, pose);

    if (calib_interface_.active_point_count()) {
        use_custom_matrix_ = true;
        const matrix4 k = calib_interface_.set_clip_planes(near_plane, far_plane);
        projection.set_identity();
        if (overscan_ > 0.0) {
            const double s = 1.0 / (1.0 + overscan_);
            projection = scale4(s, s, 1.0);
        }
        projection = math::multiply(math::multiply(projection, post_projection), k);
        modelview = math::to_matrix4(world.inverse());
        return;
    }

    use_custom_matrix_ = false;
    if (use_explicit_matrices_) {
        projection = explicit_projection_;
        modelview = explicit_modelview_;
        vec3 target = get_look_at();
        target[1] = get_eye()[1];
        aim_at(target);
    } else if (projection_mode_ == 1 || view_fovy_ == 0.0) {
        if (ortho_width_ == 0.0)
            ortho_width_ = 0.1;
        if (ortho_height_ == 0.0)
            ortho_height_ = 0.1;
        view_aspect_ratio_ = ortho_width_ / ortho_height_;
        projection = math::multiply(math::ortho_matrix(-1.0, 1.0, -1.0, 1.0, near_plane, far_plane),
                                    scale4(1.0 / ortho_width_, 1.0 / ortho_height_, 1.0));
    } else {
        projection.set_identity();
        if (overscan_ > 0.0) {
            const double s = 1.0 / (1.0 + overscan_);
            projection = scale4(s, s, 1.0);
        }
        projection = math::multiply(projection, post_projection);
        double f = view_fovy_;
        double a = aspect;
        // A zero or non-finite aspect would make the projection infinite.
        if (!valid_aspect(a))
            a = valid_aspect(view_aspect_ratio_) ? view_aspect_ratio_ : 16.0 / 9.0;
        if (portrait_mode_ && a > 0.0) {
            a = 1.0 / a;
            const double t = std::tan(f * deg_to_rad / 2.0);
            if (t != 0.0)
                f = 2.0 * std::atan2(view_aspect_ratio_ * 0.5, 0.5 / t) / deg_to_rad;
        }
        vec2 shift = c_offset_;
        if (calib_interface_.offers_lens_shift()) {
            const double half = f / 2.0 * deg_to_rad;
            shift = vec2{calib_interface_.lens_shift_[0] / half, calib_interface_.lens_shift_[1] / half};
        }
        projection = math::multiply(projection, translate4(-shift[0], -shift[1], 0.0));
        projection = math::multiply(projection, math::perspective_matrix(f, a, near_plane, far_plane));
    }
    if (!use_explicit_matrices_)
        modelview.set_identity();
    const vec3 eye = column(world, 3);
    const vec3 centre = sub(eye, column(world, 2));
    modelview = math::multiply(modelview, math::look_at_matrix(eye, centre, column(world, 1)));
}

void view_control::push_computed(const affine3x4& parent, const affine3x4& pose, double aspect,
                                 const matrix4& post_projection, matrix4& projection, matrix4& modelview)
{
    modelview_stack_.emplace_back();
    read_gl(GL_MODELVIEW_MATRIX, modelview_stack_.back());
    projection_stack_.emplace_back();
    read_gl(GL_PROJECTION_MATRIX, projection_stack_.back());
    compute_matrices(parent, pose, aspect, post_projection, projection, modelview);
    load_gl(GL_PROJECTION, projection);
    load_gl(GL_MODELVIEW, modelview);
}

void view_control::push_view(const affine3x4& parent, const affine3x4& pose, double aspect,
                             const matrix4& post_projection)
{
    matrix4 projection, modelview;
    push_computed(parent, pose, aspect, post_projection, projection, modelview);
}

void view_control::push_view(const affine3x4& parent, double aspect, const matrix4& post_projection)
{
    push_view(parent, get_pose(), aspect, post_projection);
}

void view_control::pop_view()
{
    glMatrixMode(GL_PROJECTION);
    if (projection_stack_.empty()) {
        report_assertion(false, "view_control::pop_view() - Projection matrix stack underflow error",
                         "kesa/sg/view_control_impl", 370);
        glLoadIdentity();
    } else {
        glLoadMatrixd(projection_stack_.back().data());
        projection_stack_.pop_back();
    }
    glMatrixMode(GL_MODELVIEW);
    if (modelview_stack_.empty()) {
        report_assertion(false, "view_control::pop_view() - Modelview matrix stack underflow error",
                         "kesa/sg/view_control_impl", 382);
        glLoadIdentity();
    } else {
        glLoadMatrixd(modelview_stack_.back().data());
        modelview_stack_.pop_back();
    }
}

// The captured matrices are the double-precision ones the view loaded: GL
// keeps single precision, and picking and point projection read these.
void view_control::update_matrices(const affine3x4& parent, const affine3x4& pose)
{
    matrix4 projection, modelview;
    push_computed(parent, pose, view_aspect_ratio_, matrix4{}, projection, modelview);
    math::to_gl_order(modelview, captured_modelview_.data());
    math::to_gl_order(projection, captured_projection_.data());
    glGetIntegerv(GL_VIEWPORT, captured_viewport_.data());
    view_projection_ = math::multiply(projection, modelview);
    view_projection_inverse_ = view_projection_.inverse();
    view_rotation_ = math::multiply(math::multiply(rotation_of(frame_), get_pan_tilt_rotation()), rotation_of(parent));
    pop_view();
}

void view_control::update_matrices(const affine3x4& parent) { update_matrices(parent, get_pose()); }

void view_control::apply_calibration(const affine3x4& parent)
{
    calibration_3d_interface& c = calib_interface_;
    if (c.active_point_count() && c.has_valid_calibration()) {
        double px = 0.0, py = 0.0, fovy = view_fovy_;
        if (c.decompose(px, py, fovy)) {
            c_offset_ = vec2{-px, py};
            view_fovy_ = fovy;
        }
        const affine3x4 g = affine3x4::multiply(c.gl_modelview_matrix_, c.pose_transform_);
        frame_ = affine3x4::multiply(g, parent).inverse();
        pan_ = tilt_ = 0.0;
    } else if (c.calibration_mode_ == 1) {
        affine3x4 a = c.affine_matrix_;
        a.negate();
        frame_ = affine3x4::multiply(a, parent).inverse();
        aim_at(apply(frame_, column(c.pose_transform_, 1)));
    } else if (c.calibration_mode_ == 2) {
        frame_ = affine3x4::multiply(c.pose_transform_, frame_);
        pan_ = tilt_ = 0.0;
    }
}

void view_control::orbit(double d_pan, double d_tilt)
{
    const vec3 back{0.0, 0.0, -distance_};
    const vec3 o0 = rotate(rotation_of(get_pose()), back);
    pan_ -= d_pan;
    tilt_ -= d_tilt;
    const vec3 o1 = rotate(rotation_of(get_pose()), back);
    set_column(frame_, 3, add(get_eye(), sub(o0, o1)));
}

void view_control::pan_move(double dx, double dy)
{
    const double c = 0.1 * distance_;
    const affine3x4 pose = get_pose();
    const vec3 step = add(scaled(column(pose, 0), -dx), scaled(column(pose, 1), dy));
    set_column(frame_, 3, add(get_eye(), scaled(step, c)));
}

void view_control::zoom_step(double steps)
{
    const double base = view_fovy_ > 0.0 ? distance_ : ortho_width_;
    set_zoom(base * std::exp(-0.1 * steps));
}

void view_control::aim_at(const vec3& point)
{
    const vec3 v = apply(frame_.inverse(), point);
    const double h = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double l = distance_ == 0.0 ? 1.0 : distance_;
    distance_ = h;
    pyramid_length_ = pyramid_length_ * h / l;
    if (h > 0.0) {
        tilt_ = std::asin(v[1] / h);
        pan_ = std::atan2(-v[0], -v[2]);
    }
}

void view_control::set_look_at_height(double y)
{
    vec3 target = get_look_at();
    target[1] = y;
    aim_at(target);
}

void view_control::set_distance(double d)
{
    d = std::max(d, 0.01);
    if (view_fovy_ > 0.0) {
        const vec3 l0 = get_look_at();
        distance_ = d;
        const vec3 l1 = get_look_at();
        set_column(frame_, 3, add(get_eye(), sub(l0, l1)));
        return;
    }
    ortho_width_ = d;
    ortho_height_ = d / view_aspect_ratio_;
}

void view_control::dolly(double step)
{
    const vec3 eye = get_eye();
    set_column(frame_, 3, add(eye, scaled(sub(get_look_at(), eye), step * 0.1)));
}

void view_control::set_rotation(const vec3& degrees)
{
    const matrix3 r = euler_xyz_rotation(degrees);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            frame_(i, j) = r(i, j);
}

bool view_control::calibration_drives_view() const
{
    return (calib_interface_.active_point_count() && calib_interface_.has_valid_calibration()) ||
           calib_interface_.is_mode_1();
}

void view_control::set_c_offset(const vec2& c)
{
    c_offset_ = c;
    if (calibration_drives_view())
        calib_interface_.set_principal_point_offset(vec2{-c[0], c[1]});
}

void view_control::set_fovy(double fovy)
{
    view_fovy_ = fovy;
    if (calibration_drives_view())
        calib_interface_.set_field_of_view(fovy);
}

void view_control::set_calibration_target(primitive* p, bool reset)
{
    if (!p || p->get_id() == prim_ref_id_)
        return;
    prim_ref_id_ = p->get_id();
    if (reset) {
        std::vector<vec3> vertices;
        if (const auto mesh = p->get_model())
            vertices = mesh->positions();
        calib_interface_.reset_points(vertices, {});
    }
    calib_interface_.set_target_transform(p->get_world_matrix(false), reset);
}

} // namespace kesa::sg
