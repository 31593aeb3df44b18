// The 3D viewer's orbit camera: the pointer gestures that move it, the mode
// combo's choices and the drawing that sets the camera up for the owner.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/viewer_3d_widget.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {

using vec3 = std::array<double, 3>;

vec3 add(const vec3& a, const vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec3 sub(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3 scaled(const vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec3 cross(const vec3& a, const vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const vec3& a) { return std::sqrt(dot(a, a)); }

// Right-handed rotation of v by `angle` about the unit `axis` (Rodrigues).
vec3 rotated(const vec3& v, const vec3& axis, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return add(add(scaled(v, c), scaled(cross(axis, v), s)), scaled(axis, dot(axis, v) * (1.0 - c)));
}

constexpr double min_distance = 0.000001;
constexpr double max_distance = 1000000.0;

} // namespace

std::array<std::array<double, 3>, 4> viewer_3d_widget::camera_frame() const
{
    const double d = distance_;
    const double sy = std::sin(yaw_);
    const double cy = std::cos(yaw_);
    const double sp = std::sin(pitch_);
    const double cp = std::cos(pitch_);
    return {{{d * cy, 0.0, -d * sy}, {-d * sy * sp, d * cp, -d * cy * sp}, {d * sy * cp, d * sp, d * cy * cp}, target_}};
}

std::array<double, 3> viewer_3d_widget::eye() const { return add(target_, camera_frame()[2]); }

void viewer_3d_widget::pan(double a, double b)
{
    const auto f = camera_frame();
    target_ = add(sub(target_, scaled(f[0], a)), scaled(f[1], b));
}

void viewer_3d_widget::travel(double s) { target_ = sub(target_, scaled(camera_frame()[2], s)); }

void viewer_3d_widget::dolly(double s)
{
    const double d = distance_ * std::exp(-s);
    if (std::isfinite(d))
        distance_ = std::clamp(d, min_distance, max_distance);
}

double viewer_3d_widget::look_at(const std::array<double, 3>& from, const std::array<double, 3>& target)
{
    target_ = target;
    const vec3 d = sub(from, target);
    distance_ = length(d);
    yaw_ = std::atan2(d[0], d[2]);
    pitch_ = std::atan2(d[1], std::hypot(d[0], d[2]));
    return pitch_;
}

void viewer_3d_widget::look_around(double a, double b)
{
    const auto f = camera_frame();
    const double d = distance_;
    if (!(d > 0.0))
        return;
    const vec3 from = eye();
    const vec3 up = scaled(f[1], 1.0 / d);
    const vec3 right = scaled(f[0], 1.0 / d);
    const vec3 view = rotated(rotated(sub(target_, from), right, -b), up, -a);
    look_at(from, add(from, view));
}

void viewer_3d_widget::set_standard_view() { look_at({5, 7, 11}, {0, 0, 0}); }

void viewer_3d_widget::reset_camera()
{
    fov_ = 60;
    yaw_ = 0;
    pitch_ = 0;
    distance_ = 1.0;
    target_ = {0, 0, 0};
}

void viewer_3d_widget::on_view_mode_chosen(const event& e)
{
    const int index = e.value_type == 2 ? e.i_value : mode_combo_->valid_index();
    if (index >= 0 && index < static_cast<int>(mode_combo_->entries_.size())) {
        const int value = mode_combo_->entries_[static_cast<std::size_t>(index)].second;
        if (value < 7) {
            control_mode_ = value;
        } else if (mouse_callback_) {
            // The owner resets its own camera on a right double click.
            mouse_event reset;
            reset.state = 4;
            reset.button = 2;
            reset.position = reset.local = reset.press_position = reset.press_local = {0, 0};
            mouse_callback_(*this, reset);
        } else {
            reset_camera();
        }
    }
    mode_combo_->set_visible(false);
}

bool viewer_3d_widget::on_key(int key, const int& phase)
{
    if (container::on_key(key, phase))
        return true;
    const auto mods = system::get_modifier_keys();
    if (key == 'R' && phase == 1 && !mods.control && !mods.alt && !mods.shift) {
        reset_camera();
        return true;
    }
    return false;
}

bool viewer_3d_widget::on_mouse_event(const mouse_event& e)
{
    if (container::on_mouse_event(e))
        return true;
    pointer_ = e.local;
    combo& c = *mode_combo_;
    if (c.is_visible()) {
        const point at = c.get_position();
        const point size = c.get_size();
        const point press = e.press_local;
        if (press.x >= at.x && press.x < at.x + size.x + 200 && press.y >= at.y && press.y < at.y + 2 * size.y) {
            mouse_event inner = e;
            inner.local = {e.local.x - at.x, e.local.y - at.y};
            inner.press_local = {press.x - at.x, press.y - at.y};
            const bool taken = c.on_mouse_event(inner);
            if (e.state == 1)
                c.set_visible(false);
            if (taken)
                return true;
        }
    }
    if (mouse_callback_ && mouse_callback_(*this, e))
        return true;

    const point last = last_pointer_.x == -1 && last_pointer_.y == -1 ? e.position : last_pointer_;
    last_pointer_ = e.position;
    const double dx = e.position.x - last.x;
    const double dy = e.position.y - last.y;
    const double f = e.shift ? 0.1 : 1.0;
    if (e.state == 5 || e.state == 6) {
        const double s = (e.state == 5 ? 0.25 : -0.25) * f;
        if (e.ctrl)
            travel(s);
        else
            dolly(s);
        return true;
    }
    if (e.state == 3) {
        if (e.button == 0) {
            if (e.ctrl) {
                look_around(dx * 0.005 * f, dy * 0.005 * f);
            } else {
                yaw_ -= dx * 0.005 * f;
                pitch_ += dy * 0.005 * f;
            }
            return true;
        }
        if (e.button == 1) {
            const double s = 0.025 * dy * f;
            if (e.ctrl)
                travel(s);
            else
                dolly(s);
            return true;
        }
        if (e.button == 2) {
            pan(dx * 0.0025 * f, dy * 0.0025 * f);
            return true;
        }
        return false;
    }
    if (e.state == 4 && e.button == 0) {
        event d(36, id_);
        d.event_type = 5;
        d.string_id = text_;
        fill_event(std::move(d));
        return true;
    }
    return e.state == 0 || e.state == 1 || e.state == 4;
}

void viewer_3d_widget::on_draw(const point& position, double alpha)
{
    const auto group = gl::push_debug_group("viewer_3d_widget::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    ui.end_shader_mode();
    const point s = get_size();
    const float x = static_cast<float>(position.x);
    const float y = static_cast<float>(position.y);
    const int inset = show_border_ ? 1 : 0;
    if (show_border_) {
        ui.set_draw_color({1, 1, 1, 1}, 4, 1.0f, 1.0f, true);
        gl::GFX::instance().fill_rect(x, y, static_cast<float>(s.x), static_cast<float>(s.y));
    }
    ui.set_draw_color(background_, 4, static_cast<float>(alpha), 1.0f, true);
    gl::GFX::instance().fill_rect(x + inset, y + inset, static_cast<float>(s.x - 2 * inset),
                                  static_cast<float>(s.y - 2 * inset));
    ui.end_shader_mode();
    if (draw_callback_ && s.x > 2 * inset && s.y > 2 * inset) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The inner rectangle in window pixels, the window's y axis up.
        const point top_left = ui.to_screen({position.x + inset, position.y + inset});
        const point bottom_right = ui.to_screen({position.x + s.x - inset, position.y + s.y - inset});
        const int w = bottom_right.x - top_left.x;
        const int h = bottom_right.y - top_left.y;
        glViewport(top_left.x, viewport[1] + viewport[3] - bottom_right.y, w, h);
        // Something dragged over the view shows the lens, as zoom mode does.
        const bool zoom = control_mode_ == 6 || drop_hover_;
        if (use_camera_) {
            const auto f = camera_frame();
            const vec3 from = eye();
            gl::push_camera(fov_, h > 0 ? static_cast<double>(w) / h : 1.0, 1.0, 1.0, {from[0], from[1], from[2]},
                            {target_[0], target_[1], target_[2]}, {f[1][0], f[1][1], f[1][2]}, {0.0, 0.0}, false,
                            far_plane_);
            if (zoom) {
                glGetFloatv(GL_MODELVIEW_MATRIX, model_view_matrix_.data());
                glGetFloatv(GL_PROJECTION_MATRIX, projection_matrix_.data());
                glGetIntegerv(GL_VIEWPORT, viewport_.data());
            }
        }
        gl::state_keeper depth = gl::state_keeper::save(GL_DEPTH_TEST);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (show_grid_)
            draw_grid(alpha);
        if (show_axes_)
            draw_axes(alpha);
        draw_callback_(*this, position, alpha);
        if (use_camera_)
            gl::pop_matrices();
        if (zoom)
            draw_magnifier(w, h);
        depth.restore();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    const combo& c = *mode_combo_;
    if (control_mode_ != 0 && c.is_visible()) {
        const point at = c.get_position();
        mode_combo_->draw({position.x + at.x, position.y + at.y}, alpha);
    }
    draw_children(position, alpha);
}

} // namespace kesa::kglui
