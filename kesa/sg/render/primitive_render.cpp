// The render operations of the primitive kinds: objects (with their depth
// pre-pass and per-object deformation lists), nulls, cameras and projectors,
// measurements, dravel primitives, and the vertex-point draw.
#include "kesa/sg/render/primitive_render.h"

#include <GL/glew.h>

#include <cmath>
#include <string>

#include "kesa/config_singleton.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/scene_kinds.h"

namespace kesa::sg {

namespace render {

void apply_transform_step(const primitive& p, bool world_matrix)
{
    if (world_matrix) {
        p.gl_matrix(true);
        return;
    }
    if (const primitive* parent = p.get_parent())
        parent->gl_matrix(false);
    p.gl_matrix(false);
}

void apply_culling(const primitive& p)
{
    glCullFace(p.get_front_face_culling() ? GL_FRONT : GL_BACK);
    if (p.get_model_culling())
        glEnable(GL_CULL_FACE);
}

double effective_opacity(const primitive& p, const render_params* params)
{
    return params && params->opacity >= 0.0 ? params->opacity : p.get_opacity();
}

bool label_position(const std::array<double, 16>& mv, const std::array<double, 16>& pr, const std::array<int, 4>& vp,
                    double& x, double& y)
{
    // The origin in eye space is the model-view's translation column.
    const double eye[4] = {mv[12], mv[13], mv[14], mv[15]};
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    // A point in the eye plane has no window position: no label.
    if (clip[3] == 0.0 || !std::isfinite(clip[3]))
        return false;
    const double depth = (clip[2] / clip[3]) * 0.5 + 0.5;
    if (!(depth >= 0.0 && depth <= 1.0))
        return false;
    const double wx = vp[0] + (clip[0] / clip[3] * 0.5 + 0.5) * vp[2];
    const double wy = vp[1] + (clip[1] / clip[3] * 0.5 + 0.5) * vp[3];
    x = wx + 5.0;
    y = vp[3] - wy + 20.0;
    return true;
}

} // namespace render

namespace {

/// Texture matrix that maps the mesh's texture-coordinate bounds onto 0..1.
struct normalised_texture {
    double u0 = 0.0, v0 = 0.0, w = 0.0, h = 0.0;
    bool set = false;

    normalised_texture(const object& o, const model_3d& mesh)
    {
        if (!o.get_normalize_tex())
            return;
        const auto& q = mesh.tex_bbox_;
        u0 = q.vertex(0)[0];
        v0 = q.vertex(0)[1];
        w = q.size()[0];
        h = q.size()[1];
        if (!(w > 0.0 && h > 0.0))
            return;
        set = true;
        glMatrixMode(GL_TEXTURE);
        glScaled(1.0 / w, 1.0 / h, 1.0);
        glTranslated(-u0, -v0, 0.0);
        glMatrixMode(GL_MODELVIEW);
    }
    ~normalised_texture()
    {
        if (!set)
            return;
        glMatrixMode(GL_TEXTURE);
        glTranslated(u0, v0, 0.0);
        glScaled(w, h, 1.0);
        glMatrixMode(GL_MODELVIEW);
    }
};

void multiply_swap_zy()
{
    static const GLdouble m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    glMultMatrixd(m);
}

} // namespace

void object::render(const render_params* params)
{
    monitoring::profile_scope section("object::render");
    gl::graphic_state_guard blend(engine::gs_blend);
    gl::graphic_state_guard line_smooth(engine::gs_line_smooth);
    gl::graphic_state_guard multisample(engine::gs_multisample);
    gl::graphic_state_guard cull(engine::gs_cull_face);
    gl::graphic_state_guard depth_func(engine::gs_depth_func);
    const render_params defaults;
    const render_params& rp = params ? *params : defaults;
    const double opacity = render::effective_opacity(*this, params);
    const auto mesh = get_model();
    if (!callback_ && mesh) {
        if (rp.colour[0] >= 0.0)
            glColor4d(rp.colour[0], rp.colour[1], rp.colour[2], opacity * rp.colour[3]);
        if (get_silh_aa()) {
            if (rp.smooth_lines) {
                glEnable(GL_BLEND);
                glEnable(GL_LINE_SMOOTH);
            } else {
                glEnable(GL_MULTISAMPLE);
            }
        }
        render::apply_culling(*this);
        glPushMatrix();
        render::apply_transform_step(*this, rp.world_matrix);
        {
            normalised_texture texture_matrix(*this, *mesh);
            if (swap_zy_)
                multiply_swap_zy();
            if (opacity < 1.0 || comp_blend_mode_ != 0) {
                // Depth first, so that a see-through mesh shows only its
                // nearest surface; the animation advances once per render.
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                const std::int32_t frame = mesh->current_frame_;
                quick_render(rp.use_display_lists);
                const auto frames = static_cast<std::int32_t>(mesh->frames_.size());
                mesh->current_frame_ = frames < 1 ? 0 : frame % frames;
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glDepthFunc(GL_LEQUAL);
            }
            quick_render(rp.use_display_lists);
            {
                monitoring::profile_scope normals("object::render_normals", true);
                if (opacity > 0.0 && display_normals_)
                    mesh->render_normals(normals_color_, normals_length_);
            }
            const bool offsets = translation_offset_ != vec3{0.0, 0.0, 0.0} ||
                                 rotation_offset_ != vec3{0.0, 0.0, 0.0} || rotation_angle_offset_ != 0.0;
            if (rp.ghost && offsets) {
                glPopMatrix();
                glPushMatrix();
                const vec3 t = translation_offset_;
                const vec3 r = rotation_offset_;
                const double a = rotation_angle_offset_;
                translation_offset_ = rotation_offset_ = vec3{0.0, 0.0, 0.0};
                rotation_angle_offset_ = 0.0;
                gl_matrix(rp.world_matrix);
                glColor4d(0.4, 0.4, 0.4, rp.colour[3] * 0.5);
                if (rp.use_display_lists)
                    mesh->render();
                else
                    mesh->draw();
                translation_offset_ = t;
                rotation_offset_ = r;
                rotation_angle_offset_ = a;
            }
        }
        glPopMatrix();
        return;
    }
    if (callback_ && rp.use_callback) {
        glColor4d(1.0, 1.0, 1.0, opacity * rp.colour[3]);
        callback_();
    }
}

void object::quick_render(bool use_display_lists)
{
    monitoring::profile_scope section("object::quick_render");
    if (config_singleton::get_toggle(menu_cs_shadow_samples) && !shadow_samples_.empty()) {
        monitoring::profile_scope samples("object::shadow samples rendering");
        gl::graphic_state_guard point_smooth(engine::gs_point_smooth);
        glEnable(GL_POINT_SMOOTH);
        glPointSize(2.0f);
        glColor4d(1.0, 0.0, 0.0, 1.0);
        glBegin(GL_POINTS);
        for (const vec3& p : shadow_samples_)
            glVertex3d(p[0], p[1], p[2]);
        glEnd();
        return;
    }
    const auto mesh = get_model();
    const bool deformed = !vertex_info_list_.empty();
    if (!mesh || (deformed && config_singleton::get_toggle(menu_cs_vertex_tracking_shader)))
        return;
    if (!deformed) {
        if (use_display_lists)
            mesh->render();
        else
            mesh->draw();
        return;
    }
    if (deformation_dirty_) {
        deformed_positions_.clear();
        deformed_positions_.reserve(vertex_info_list_.size());
        for (const vertex_info& v : vertex_info_list_)
            deformed_positions_.push_back(v.pos);
    }
    if (deformation_live_) {
        mesh->draw(&deformed_positions_);
    } else {
        auto [it, created] = mesh->object_lists_.try_emplace(id_, 0u);
        if (created || it->second == 0)
            it->second = glGenLists(1);
        if (created || deformation_dirty_) {
            glNewList(it->second, GL_COMPILE);
            mesh->draw(&deformed_positions_);
            glEndList();
        }
        glCallList(it->second);
    }
    deformation_dirty_ = false;
}

void null_primitive::render(const render_params* params)
{
    gl::graphic_state_guard depth(engine::gs_depth_test);
    gl::graphic_state_guard point_size(engine::gs_point_size);
    gl::graphic_state_guard blend(engine::gs_blend);
    glDisable(GL_DEPTH_TEST);
    glPointSize(4.0f);
    glEnable(GL_BLEND);
    auto& gfx = gl::GFX::instance();
    const auto modelview = gfx.get_modelview_matrix();
    const auto projection = gfx.get_projection_matrix();
    const auto viewport = gfx.get_viewport();
    glPushMatrix();
    render::apply_transform_step(*this, !params || params->world_matrix);
    const std::array<double, 16> own = gfx.get_modelview_matrix();
    if (params)
        glColor4d(params->colour[0], params->colour[1], params->colour[2], params->colour[3]);
    glBegin(GL_LINES);
    glVertex3d(-0.05, 0.0, 0.0);
    glVertex3d(0.05, 0.0, 0.0);
    glVertex3d(0.0, -0.05, 0.0);
    glVertex3d(0.0, 0.05, 0.0);
    glVertex3d(0.0, 0.0, -0.05);
    glVertex3d(0.0, 0.0, 0.05);
    glEnd();
    glBegin(GL_POINTS);
    glVertex3d(0.0, 0.0, 0.0);
    glEnd();
    glPopMatrix();
    (void)modelview;
    double x = 0.0, y = 0.0;
    const std::array<int, 4> vp{viewport[0], viewport[1], viewport[2], viewport[3]};
    if (lt_id_ <= 0 || !render::label_position(own, projection, vp, x, y))
        return;
    glColor4d(0.4, 0.4, 1.0, 1.0);
    gfx.push_ortho(0.0f, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]), 0.0f, -1.0f, 1.0f);
    font_manager::instance().draw_text(std::to_string(lt_id_), static_cast<float>(x), static_cast<float>(y),
                                             font_desc{"tahoma", 12}, 0);
    gl::pop_matrices();
}

void measurement_primitive::render(const render_params* params)
{
    if (!config_singleton::get_toggle(menu_cs_measurement_mode) || !render_)
        return;
    auto group = gl::push_debug_group(std::string("measurement_primitive::render()"), 0);
    monitoring::profile_scope section("measurement::render");
    gl::graphic_state_guard blend(engine::gs_blend);
    gl::graphic_state_guard depth(engine::gs_depth_test);
    gl::graphic_state_guard line_smooth(engine::gs_line_smooth);
    gl::graphic_state_guard point_smooth(engine::gs_point_smooth);
    gl::graphic_state_guard point_size(engine::gs_point_size);
    gl::graphic_state_guard line_width(engine::gs_line_width);
    gl::graphic_state_guard cull(engine::gs_cull_face);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glPointSize(5.0f);
    glLineWidth(2.0f);
    const double a = params ? params->colour[3] : 1.0;
    const double opacity = render::effective_opacity(*this, params);
    const double shade = is_selected() ? 0.5 : 0.7;
    glColor4d(shade, 0.7, shade, opacity * a);
    render::apply_culling(*this);
    glPushMatrix();
    if (!params || params->world_matrix)
        gl_matrix(true);
    const vec3& pa = positions_[0].position;
    const vec3& pb = positions_[1].position;
    const vec3& pc = positions_[2].position;
    glBegin(GL_POINTS);
    glVertex3d(pa[0], pa[1], pa[2]);
    glVertex3d(pb[0], pb[1], pb[2]);
    if (line_broken_)
        glVertex3d(pc[0], pc[1], pc[2]);
    glEnd();
    glBegin(GL_LINE_STRIP);
    glVertex3d(pa[0], pa[1], pa[2]);
    if (line_broken_)
        glVertex3d(pc[0], pc[1], pc[2]);
    glVertex3d(pb[0], pb[1], pb[2]);
    glEnd();
    glPopMatrix();
    if (params && params->transparency && opacity < 1.0)
        glColor4d(1.0, 1.0, 1.0, a);
}

void dravel_primitive::render(const render_params* params)
{
    if (!get_model())
        return;
    if (params)
        glColor4d(params->colour[0], params->colour[1], params->colour[2], params->colour[3]);
    glPushMatrix();
    render::apply_transform_step(*this, !params || params->world_matrix);
    glPopMatrix();
}

void depth_sensor_mesher::render(const render_params* params)
{
    if (!mesh_ || !(render::effective_opacity(*this, params) > 0.0))
        return;
    glPushMatrix();
    render::apply_transform_step(*this, !params || params->world_matrix);
    if (mre_) {
        monitoring::profile_scope section("sg_depth_sensor::render() - Render Triangles");
        mesh_->draw();
    } else {
        monitoring::profile_scope section("sg_depth_sensor::render() - Render Points");
        mesh_->render_points();
    }
    glPopMatrix();
}

void primitive::draw_vertices()
{
    const auto mesh = get_model();
    if (!mesh)
        return;
    gl::graphic_state_guard point_smooth(engine::gs_point_smooth);
    glEnable(GL_POINT_SMOOTH);
    glBegin(GL_POINTS);
    for (const vec3& p : mesh->positions())
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glColor4d(1.0, 1.0, 1.0, 1.0);
}

} // namespace kesa::sg
