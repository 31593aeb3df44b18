// Cameras, projectors and depth sensors draw their frustum (a projector also
// its body model, a depth sensor its device's points); the calibration
// overlay is drawn by the editor once its point display exists.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/io/depth_sensor_manager.h"
#include "kesa/sg/mesh_lookup.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render_params.h"

namespace kesa::sg {

namespace {

/// Without active points, or with a calibration that holds, the view is
/// usable as it stands.
bool calibration_settled(const view_control& v)
{
    const calibration_3d_interface& c = v.calib_interface_;
    return c.active_count() == 0 || c.has_valid_calibration();
}

void frustum_lines(const view_control& v)
{
    const double length = v.pyramid_length_ > 0.0 ? v.pyramid_length_ : 2.0;
    double half_h = 0.0;
    double half_w = 0.0;
    if (v.projection_mode_ == 1 || v.view_fovy_ == 0.0) {
        half_w = v.ortho_width_ / 2.0;
        half_h = v.ortho_height_ / 2.0;
    } else {
        half_h = length * std::tan(v.get_effective_fovy(false) * M_PI / 360.0);
        half_w = half_h * v.view_aspect_ratio_;
    }
    const double sx = v.c_offset_[0] * half_w;
    const double sy = v.c_offset_[1] * half_h;
    const double corners[4][2] = {{-half_w + sx, -half_h + sy},
                                  {half_w + sx, -half_h + sy},
                                  {half_w + sx, half_h + sy},
                                  {-half_w + sx, half_h + sy}};
    const bool ortho = v.projection_mode_ == 1 || v.view_fovy_ == 0.0;
    glBegin(GL_LINES);
    for (const auto& c : corners) {
        glVertex3d(ortho ? c[0] : 0.0, ortho ? c[1] : 0.0, 0.0);
        glVertex3d(c[0], c[1], -length);
    }
    glEnd();
    glBegin(GL_LINE_LOOP);
    for (const auto& c : corners)
        glVertex3d(c[0], c[1], -length);
    glEnd();
}

/// Depth writes off for a scope, as they were before afterwards.
struct depth_writes_off {
    GLboolean before = GL_TRUE;
    depth_writes_off()
    {
        glGetBooleanv(GL_DEPTH_WRITEMASK, &before);
        glDepthMask(GL_FALSE);
    }
    ~depth_writes_off() { glDepthMask(before); }
};

} // namespace

void virtual_camera::draw_frustum(const affine3x4& world)
{
    const view_control& v = view();
    if (!calibration_settled(v))
        return;
    double alpha = get_opacity() * std::clamp(get_silhouette_opacity(), 0.0, 1.0);
    gl::graphic_state_guard blend(engine::gs_blend);
    glEnable(GL_BLEND);
    glColor4d(projection_color_[0], projection_color_[1], projection_color_[2], alpha * projection_color_[3]);
    glPushMatrix();
    world.gl_mult_matrix();
    // The frame already holds the eye and the orientation; the pose keeps
    // pan and tilt.
    frustum_lines(v);
    glPopMatrix();
}

void virtual_camera::render(const render_params*)
{
    if (get_opacity() == 0.0)
        return;
    const depth_writes_off depth_writes;
    draw_frustum(get_world_matrix(true));
}

void depth_sensor_primitive::render(const render_params* params)
{
    glPushMatrix();
    {
        const depth_writes_off depth_writes;
        // The sensor looks along +z of its frame, the frustum along -z.
        affine3x4 turned = get_world_matrix(true);
        for (std::size_t r = 0; r < 3; ++r) {
            turned(r, 0) = -turned(r, 0);
            turned(r, 2) = -turned(r, 2);
        }
        draw_frustum(turned);
    }
    render::apply_transform_step(*this, !params || params->world_matrix);
    if (const auto device = io::depth_sensor_manager::get_instance().get_device(ps_id_))
        device->draw_points(rps_);
    glPopMatrix();
}

affine3x4 projector::get_body_matrix()
{
    affine3x4 m = get_world_matrix(true);
    if (!view().portrait_mode_)
        return m;
    // Column x becomes y and y becomes -x: a quarter turn about z.
    for (std::size_t r = 0; r < 3; ++r) {
        const double x = m(r, 0);
        m(r, 0) = m(r, 1);
        m(r, 1) = -x;
    }
    return m;
}

void projector::render(const render_params*)
{
    const depth_writes_off depth_writes;
    const view_control& v = view();
    if (calibration_settled(v)) {
        if (auto body = find_mesh(device_model_.model_name)) {
            glPushMatrix();
            glColor4d(projection_color_[0], projection_color_[1], projection_color_[2], get_opacity());
            get_body_matrix().gl_mult_matrix();
            body->render();
            glPopMatrix();
        }
    }
    draw_frustum(get_world_matrix(true));
}

} // namespace kesa::sg
