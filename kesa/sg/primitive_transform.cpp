// The layered transform of a primitive: local, world and animated matrices,
// their fixed-function GL form, the decomposition back into editable values,
// freezing, pivot moves and the key-writing setters.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kesa/math/svd3x3.h"
#include "kesa/sg/euler_angles.h"
#include "kesa/sg/primitive.h"

namespace kesa::sg {

namespace {

constexpr double deg_to_rad = std::numbers::pi / 180.0;

affine3x4 translation(const vec3& v)
{
    affine3x4 m;
    for (std::size_t r = 0; r < 3; ++r)
        m(r, 3) = v[r];
    return m;
}

affine3x4 scaling(const vec3& v)
{
    affine3x4 m;
    for (std::size_t r = 0; r < 3; ++r)
        m(r, r) = v[r];
    return m;
}

affine3x4 linear(const matrix3& l)
{
    affine3x4 m;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) = l(r, c);
    return m;
}

using math::linear_part;

// Rotation by `degrees` about `axis`, normalised when not zero (Rodrigues; the
// sense of glRotate). A zero axis leaves cos(angle) times the identity.
matrix3 axis_rotation(const vec3& axis, double degrees)
{
    vec3 u = axis;
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length > 0.0)
        for (std::size_t i = 0; i < 3; ++i)
            u[i] /= length;
    const double a = degrees * deg_to_rad;
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    matrix3 r;
    r(0, 0) = c + t * u[0] * u[0];
    r(0, 1) = t * u[0] * u[1] - s * u[2];
    r(0, 2) = t * u[0] * u[2] + s * u[1];
    r(1, 0) = t * u[0] * u[1] + s * u[2];
    r(1, 1) = c + t * u[1] * u[1];
    r(1, 2) = t * u[1] * u[2] - s * u[0];
    r(2, 0) = t * u[0] * u[2] - s * u[1];
    r(2, 1) = t * u[1] * u[2] + s * u[0];
    r(2, 2) = c + t * u[2] * u[2];
    return r;
}

affine3x4 mul(const affine3x4& a, const affine3x4& b) { return affine3x4::multiply(a, b); }

vec3 add(const vec3& a, const vec3& b) { return vec3{a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec3 sub(const vec3& a, const vec3& b) { return vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3 hadamard(const vec3& a, const vec3& b) { return vec3{a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
vec3 neg(const vec3& a) { return vec3{-a[0], -a[1], -a[2]}; }

vec3 fmod360(const vec3& v) { return vec3{std::fmod(v[0], 360.0), std::fmod(v[1], 360.0), std::fmod(v[2], 360.0)}; }

// Multiplied on the right by SwapYZ: columns 1 and 2 of the linear part
// exchanged.
void swap_zy(affine3x4& m)
{
    for (std::size_t r = 0; r < 3; ++r)
        std::swap(m(r, 1), m(r, 2));
}

vec3 apply(const affine3x4& m, const vec3& p) { return math::transform_point(m, p); }

} // namespace

matrix3 euler_xyz_rotation(const vec3& degrees)
{
    const matrix3 rx = axis_rotation(vec3{1.0, 0.0, 0.0}, degrees[0]);
    const matrix3 ry = axis_rotation(vec3{0.0, 1.0, 0.0}, degrees[1]);
    const matrix3 rz = axis_rotation(vec3{0.0, 0.0, 1.0}, degrees[2]);
    return math::multiply(math::multiply(rx, ry), rz);
}

// The unit quaternion of a rotation matrix by the trace method: the
// largest diagonal term when the trace is not positive, the identity when
// no candidate is positive.
quaternion rotation_to_quaternion(const matrix3& r)
{
    const double t = r(0, 0) + r(1, 1) + r(2, 2);
    if (t > 0.0) {
        const double s = 2.0 * std::sqrt(t + 1.0);
        return quaternion{(r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s, s / 4.0};
    }
    if (const double d = 1.0 + r(0, 0) - r(1, 1) - r(2, 2); r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2) && d > 0.0) {
        const double s = 2.0 * std::sqrt(d);
        return quaternion{s / 4.0, (r(1, 0) + r(0, 1)) / s, (r(2, 0) + r(0, 2)) / s, (r(2, 1) - r(1, 2)) / s};
    }
    if (const double d = 1.0 + r(1, 1) - r(0, 0) - r(2, 2); r(1, 1) > r(2, 2) && d > 0.0) {
        const double s = 2.0 * std::sqrt(d);
        return quaternion{(r(1, 0) + r(0, 1)) / s, s / 4.0, (r(2, 1) + r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s};
    }
    if (const double d = 1.0 + r(2, 2) - r(0, 0) - r(1, 1); d > 0.0) {
        const double s = 2.0 * std::sqrt(d);
        return quaternion{(r(2, 0) + r(0, 2)) / s, (r(2, 1) + r(1, 2)) / s, s / 4.0, (r(1, 0) - r(0, 1)) / s};
    }
    return quaternion{0.0, 0.0, 0.0, 1.0};
}

affine3x4 primitive::animated_matrix(bool with_offsets) const
{
    const vec3 zero{0.0, 0.0, 0.0};
    const vec3 dp = with_offsets ? translation_offset_ : zero;
    const vec3 de = with_offsets ? rotation_offset_ : zero;
    const double da = with_offsets ? rotation_angle_offset_ : 0.0;
    affine3x4 m = translation(add(translation_abs_, dp));
    m = mul(m, translation(tco_));
    m = mul(m, linear(axis_rotation(axis_rotation_, axis_rotation_angle_ + da)));
    m = mul(m, linear(euler_xyz_rotation(add(rotation_abs_, de))));
    m = mul(m, scaling(scale_abs_));
    m = mul(m, translation(neg(tco_)));
    m = mul(m, scaling(scale_freeze_));
    if (swaps_zy())
        swap_zy(m);
    return m;
}

affine3x4 primitive::get_local_matrix(bool with_offsets) const
{
    affine3x4 m = mul(mul(init_pose_, pose_matrix_), transformation_freeze_);
    return mul(m, animated_matrix(with_offsets));
}

affine3x4 primitive::get_world_matrix(bool with_offsets) const
{
    if (parent_ && !ipt_)
        return mul(parent_->get_world_matrix(with_offsets), get_local_matrix(with_offsets));
    return get_local_matrix(with_offsets);
}

affine3x4 primitive::get_animated_world_matrix(bool with_offsets) const
{
    if (parent_ && !ipt_)
        return mul(parent_->get_world_matrix(with_offsets), animated_matrix(with_offsets));
    return animated_matrix(with_offsets);
}

affine3x4 primitive::get_parent_world_matrix(bool) const
{
    if (!parent_ || ipt_)
        return affine3x4{};
    return parent_->get_world_matrix(true);
}

affine3x4 primitive::get_world_inverse(bool with_offsets) const { return get_world_matrix(with_offsets).inverse(); }

void primitive::get_world_rotation_position(bool with_offsets, matrix3& r, vec3& p) const
{
    const affine3x4 w = get_world_matrix(with_offsets);
    r = math::svd3x3::nearest_rotation(linear_part(w));
    p = vec3{w(0, 3), w(1, 3), w(2, 3)};
}

vec3 primitive::to_world(const vec3& p, bool with_offsets) const { return apply(get_world_matrix(with_offsets), p); }

affine3x4 primitive::get_transformation_freeze() const
{
    affine3x4 m = mul(transformation_freeze_, scaling(scale_freeze_));
    if (swaps_zy())
        swap_zy(m);
    return m;
}

affine3x4 primitive::get_base_pose() const
{
    return mul(mul(init_pose_, pose_matrix_), get_transformation_freeze());
}

void primitive::gl_transform() const
{
    const vec3 p = add(translation_abs_, translation_offset_);
    const vec3 e = add(rotation_abs_, rotation_offset_);
    const auto f = [](double v) { return static_cast<GLfloat>(v); };
    glTranslatef(f(p[0]), f(p[1]), f(p[2]));
    glTranslatef(f(tco_[0]), f(tco_[1]), f(tco_[2]));
    glRotatef(f(axis_rotation_angle_ + rotation_angle_offset_), f(axis_rotation_[0]), f(axis_rotation_[1]),
              f(axis_rotation_[2]));
    glRotatef(f(e[0]), 1.0f, 0.0f, 0.0f);
    glRotatef(f(e[1]), 0.0f, 1.0f, 0.0f);
    glRotatef(f(e[2]), 0.0f, 0.0f, 1.0f);
    glScalef(f(scale_abs_[0]), f(scale_abs_[1]), f(scale_abs_[2]));
    glTranslatef(f(-tco_[0]), f(-tco_[1]), f(-tco_[2]));
}

void primitive::gl_base_pose() const { mul(init_pose_, pose_matrix_).gl_mult_matrix(); }

void primitive::gl_transformation_freeze() const { transformation_freeze_.gl_mult_matrix(); }

void primitive::gl_scale_freeze() const
{
    glScalef(static_cast<GLfloat>(scale_freeze_[0]), static_cast<GLfloat>(scale_freeze_[1]),
             static_cast<GLfloat>(scale_freeze_[2]));
}

void primitive::gl_matrix(bool world) const
{
    (world ? get_world_matrix(true) : get_local_matrix(true)).gl_mult_matrix();
}

void primitive::set_local_matrix(const affine3x4& m, bool key)
{
    matrix3 sf = matrix3::zero();
    for (std::size_t i = 0; i < 3; ++i)
        sf(i, i) = scale_freeze_[i];
    affine3x4 l = mul(transformation_freeze_.inverse(), pose_matrix_.inverse());
    l = mul(l, init_pose_.inverse());
    l = mul(l, m);
    l = mul(l, linear(sf.inverse()));
    l = mul(l, translation(tco_));

    vec3 scale;
    for (std::size_t k = 0; k < 3; ++k) {
        const double length = std::sqrt(l(0, k) * l(0, k) + l(1, k) * l(1, k) + l(2, k) * l(2, k));
        scale[k] = length;
        if (length != 0.0)
            for (std::size_t r = 0; r < 3; ++r)
                l(r, k) /= length;
    }
    matrix3 ra = axis_rotation(axis_rotation_, axis_rotation_angle_ + rotation_angle_offset_);
    matrix3 ra_t;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            ra_t(r, c) = ra(c, r);
    const matrix3 rotation = math::multiply(ra_t, linear_part(l));
    const vec3 radians = quaternion_to_euler(rotation_to_quaternion(rotation), euler_order_xyz_rotating);
    const vec3 degrees{radians[0] / std::numbers::pi * 180.0, radians[1] / std::numbers::pi * 180.0,
                       radians[2] / std::numbers::pi * 180.0};
    const vec3 position = sub(vec3{l(0, 3), l(1, 3), l(2, 3)}, tco_);

    set_scale_abs(scale, key);
    set_translation_abs(position, key);
    set_rotation_abs(degrees, key);
}

void primitive::set_world_matrix(const affine3x4& m, bool key)
{
    set_local_matrix(mul(get_parent_world_matrix(true).inverse(), m), key);
}

void primitive::freeze_transformation()
{
    const vec3& p = translation_abs_;
    const vec3& s = scale_abs_;
    affine3x4 f = mul(transformation_freeze_, translation(p));
    f = mul(f, translation(tco_));
    f = mul(f, linear(axis_rotation(axis_rotation_, axis_rotation_angle_)));
    f = mul(f, linear(euler_xyz_rotation(rotation_abs_)));
    f = mul(f, translation(neg(hadamard(s, tco_))));
    transformation_freeze_ = f;
    scale_freeze_ = hadamard(scale_freeze_, s);
    tco_ = hadamard(tco_, s);
    reset_transformation();

    // The current key takes the reset state; every other key keeps its
    // relation to it. The lock does not apply to this bookkeeping.
    primitive_animation_key* current = state_keys_.get_current_key();
    if (!current)
        return;
    const vec3 dt = sub(translation_abs_, current->translate_);
    const vec3 ds = sub(scale_abs_, current->scale_);
    const vec3 dr = sub(rotation_abs_, current->rotate_);
    const double da = axis_rotation_angle_ - current->axis_rotate_angle_;
    const double dopacity = opacity_.value() - current->opacity_;
    for (auto& k : state_keys_.keys_) {
        k->translate_ = add(k->translate_, dt);
        k->scale_ = add(k->scale_, ds);
        k->rotate_ = add(k->rotate_, dr);
        k->axis_rotate_angle_ += da;
        k->opacity_ += dopacity;
    }
}

void primitive::set_tco(const vec3& q)
{
    affine3x4 f = mul(transformation_freeze_, translation(translation_abs_));
    f = mul(f, translation(tco_));
    f = mul(f, linear(axis_rotation(axis_rotation_, axis_rotation_angle_)));
    f = mul(f, linear(euler_xyz_rotation(rotation_abs_)));
    f = mul(f, translation(neg(tco_)));
    transformation_freeze_ = f;
    axis_rotation_angle_ = 0.0;
    rotation_abs_ = vec3{0.0, 0.0, 0.0};
    const vec3 s_minus_1{scale_abs_[0] - 1.0, scale_abs_[1] - 1.0, scale_abs_[2] - 1.0};
    translation_abs_ = neg(hadamard(sub(tco_, q), s_minus_1));
    tco_ = q;
}

void primitive::set_translation_abs(const vec3& v, bool key)
{
    translation_abs_ = v;
    if (auto* k = key ? writable_key() : nullptr)
        k->translate_ = v;
}

void primitive::set_scale_abs(const vec3& v, bool key)
{
    scale_abs_ = v;
    if (auto* k = key ? writable_key() : nullptr)
        k->scale_ = v;
}

void primitive::set_rotation_abs(const vec3& v, bool key)
{
    rotation_abs_ = fmod360(v);
    if (auto* k = key ? writable_key() : nullptr)
        k->rotate_ = rotation_abs_;
}

void primitive::set_axis_rotation_angle(double angle, bool key)
{
    axis_rotation_angle_ = std::fmod(angle, 360.0);
    if (auto* k = key ? writable_key() : nullptr)
        k->axis_rotate_angle_ = axis_rotation_angle_;
}

void primitive::set_opacity(double opacity, bool key)
{
    const double v = std::clamp(opacity, 0.0, 1.0);
    opacity_.set(v, 0.0, 0.0);
    if (auto* k = key ? writable_key() : nullptr)
        k->opacity_ = v;
}

void primitive::reset_transformation()
{
    translation_abs_ = vec3{0.0, 0.0, 0.0};
    scale_abs_ = vec3{1.0, 1.0, 1.0};
    rotation_abs_ = vec3{0.0, 0.0, 0.0};
    axis_rotation_ = vec3{1.0, 1.0, 1.0};
    axis_rotation_angle_ = 0.0;
    translation_offset_ = vec3{0.0, 0.0, 0.0};
    rotation_offset_ = vec3{0.0, 0.0, 0.0};
    rotation_angle_offset_ = 0.0;
    tex_transfer_start_ = vec2{0.0, 0.0};
    tex_transfer_end_ = vec2{1.0, 1.0};
}

void primitive::reset_all()
{
    reset_transformation();
    tco_ = vec3{0.0, 0.0, 0.0};
    reset_transformation_freeze();
    reset_poses();
    mark_init_pose_pending();
    ps_items_.clear();
    if (v_tracking_)
        rebuild_vertex_info();
    csbbti_.set_identity();
    csbbo_ = vec2{0.0, 0.0};
}

} // namespace kesa::sg
