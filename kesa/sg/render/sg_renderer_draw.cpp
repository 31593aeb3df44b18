// The drawing helpers the render passes share: the ground grid, the depth
// pre-pass, the render of one primitive by id, the push of a primitive's
// current view and the two predicates on primitives.
#include <GL/glew.h>

#include "kesa/gl/graphic_state.h"
#include "kesa/log_stream.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/object.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render/projection_study.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

void sg_renderer::draw_ground_grid(double alpha)
{
    gl::graphic_state_guard blend(engine::gs_blend);
    gl::graphic_state_guard line_smooth(engine::gs_line_smooth);
    gl::graphic_state_guard line_width(engine::gs_line_width);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glColor4d(0.1, 0.1, 0.1, alpha);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = -20; i <= 20; ++i) {
        glVertex3d(i, 0.0, -20.0);
        glVertex3d(i, 0.0, 20.0);
    }
    for (int i = -20; i <= 20; ++i) {
        glVertex3d(-20.0, 0.0, i);
        glVertex3d(20.0, 0.0, i);
    }
    glEnd();
    glColor4d(0.0, 0.0, 0.0, alpha);
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, -20.0);
    glVertex3d(0.0, 0.0, 20.0);
    glVertex3d(-20.0, 0.0, 0.0);
    glVertex3d(20.0, 0.0, 0.0);
    glEnd();
}

namespace render {

std::array<double, 16> row_major(const affine3x4& m)
{
    std::array<double, 16> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r[static_cast<std::size_t>(i * 4 + j)] = m(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    r[15] = 1.0;
    return r;
}

std::array<double, 16> row_major(const math::matrix4& m)
{
    std::array<double, 16> r{};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            r[i * 4 + j] = m(i, j);
    return r;
}

math::matrix4 to_matrix4(const affine3x4& m)
{
    math::matrix4 r;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            r(i, j) = i < 3 ? m(i, j) : (j == 3 ? 1.0 : 0.0);
    return r;
}

render_params pass_params(bool use_display_lists, bool world_matrix, bool transparency, bool smooth_lines,
                          const std::array<double, 4>& colour)
{
    render_params params;
    params.callback_id = -1;
    params.use_callback = false;
    params.use_display_lists = use_display_lists;
    params.world_matrix = world_matrix;
    params.transparency = transparency;
    params.smooth_lines = smooth_lines;
    params.ghost = false;
    params.colour = colour;
    params.opacity = -1.0;
    return params;
}

} // namespace render

namespace {

using render::pass_params;
using render::row_major;
using render::to_matrix4;

/// The inverse transpose of the linear part (normals), as a 4 x 4.
std::array<double, 16> inverse_transpose(const affine3x4& m)
{
    const affine3x4 inv = m.inverse();
    std::array<double, 16> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[static_cast<std::size_t>(i * 4 + j)] = inv(static_cast<std::size_t>(j), static_cast<std::size_t>(i));
    r[15] = 1.0;
    return r;
}

} // namespace

void sg_renderer::set_shader_reference_parameters(primitive& object, const std::array<double, 16>& projection,
                                                  const std::array<double, 16>& modelview)
{
    // Parameter ids follow the declaration order of projector_render_vp.
    enum { projection_id, modelview_id, object_transform_id, object_transform_it_id, lens_type_id, radial_id };
    gl::vertex_program& vp = programs_->projector_vp;
    const affine3x4 world = object.get_world_matrix(true);
    vp.set_matrix(projection_id, projection.data());
    vp.set_matrix(modelview_id, modelview.data());
    vp.set_matrix(object_transform_id, row_major(world).data());
    vp.set_matrix(object_transform_it_id, inverse_transpose(world).data());
    vp.set_parameter(lens_type_id, 0.0f);
    vp.set_parameter2(radial_id, 0.0f, 0.0f);
}

void sg_renderer::render_depth_prepass(const std::vector<primitive*>& primitives, bool use_shader,
                                       const std::array<double, 16>& projection,
                                       const std::array<double, 16>& modelview)
{
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (use_shader)
        programs_->projector_vp.enable();
    const render_params params = pass_params(true, true, true, false, {1.0, 1.0, 1.0, 1.0});
    for (primitive* p : primitives) {
        if (!p || !(p->get_opacity() > 0.0) || p->type() != object_type)
            continue;
        if (use_shader)
            set_shader_reference_parameters(*p, projection, modelview);
        p->render(&params);
        // Objects of a hierarchy draw their children through the hierarchy
        // path of the texture pass, which the shader path shares.
        const auto* o = dynamic_cast<const object*>(p);
        if (use_shader && o && o->get_hierarchy_mode() == 1)
            p->render(&params);
    }
    if (use_shader)
        programs_->projector_vp.disable();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

namespace {

/// The projector-class primitive of an id, or null.
virtual_camera* find_camera(const std::vector<primitive*>& primitives, std::int32_t id)
{
    for (primitive* p : primitives) {
        if (p && p->get_id() == id)
            return dynamic_cast<virtual_camera*>(p);
    }
    return nullptr;
}

} // namespace

void sg_renderer::update_depth_maps(const std::vector<primitive*>& primitives, std::int32_t size)
{
    init_programs();
    check_active_depth_maps(primitives);
    std::vector<std::int32_t> ids;
    for (const auto& [id, active] : active_depth_maps_)
        ids.push_back(id);
    if (ids.empty()) {
        depth_slice_ids_.clear();
        depth_maps_.clear();
        return;
    }
    if (size <= 0) {
        KESA_LOG_THROTTLED(5000, log_level_error, "sg_renderer",
                           "Depth maps of size " << size << " cannot be rendered; the projectors keep none.");
        depth_slice_ids_.clear();
        depth_maps_.clear();
        return;
    }
    if (!depth_maps_dirty_ && ids == depth_slice_ids_ && size == depth_slice_size_)
        return;
    depth_renderer_->prepare(size, size);
    gl::texture_3d& slices = depth_renderer_->get_depth_tex();
    const auto count = static_cast<std::int32_t>(ids.size());
    if (!slices.is_valid() || slices.get_width() != size || slices.get_height() != size ||
        slices.get_depth() != count)
        slices.allocate(size, size, count, GL_RGB32F);

    // Parameter ids follow the declaration order of the depth programs.
    enum { vp_mvp, vp_object };
    enum { fp_mvp, fp_params };
    gl::vertex_program& vp = depth_renderer_->get_vertex_program();
    gl::fragment_program& fp = depth_renderer_->get_fragment_program();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clear_colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
    gl::graphic_state_guard depth_test(engine::gs_depth_test);
    gl::graphic_state_guard blend(engine::gs_blend);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const render_params params = pass_params(true, true, false, false, {1.0, 1.0, 1.0, 1.0});
    for (std::int32_t slice = 0; slice < count; ++slice) {
        virtual_camera* camera = find_camera(primitives, ids[static_cast<std::size_t>(slice)]);
        depth_renderer_->get_framebuffer().bind();
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        math::matrix4 view_projection;
        // The study looks the map up through the same view projection.
        if (camera && render::light_view_projection(*camera, view_projection)) {
            // The fragment stage measures depth in the projector's clip
            // space from world positions; the vertex stage places each
            // object's own vertices.
            fp.set_matrix(fp_mvp, row_major(view_projection).data());
            vp.enable();
            fp.enable();
            std::int32_t index = 0;
            for (primitive* p : primitives) {
                if (!p || p->type() != object_type || !(p->get_opacity() > 0.0) || !p->casts_shadow())
                    continue;
                const affine3x4 world = p->get_world_matrix(true);
                vp.set_matrix(vp_mvp, row_major(math::multiply(view_projection, to_matrix4(world))).data());
                vp.set_matrix(vp_object, row_major(world).data());
                fp.set_parameter4(fp_params, static_cast<float>(index++), 0.0f, 0.0f, 0.0f);
                p->render(&params);
            }
            fp.disable();
            vp.disable();
        }
        const GLuint texture = slices.gl_id();
        glBindTexture(GL_TEXTURE_3D, texture);
        glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, slice, 0, 0, size, size);
        glBindTexture(GL_TEXTURE_3D, 0);
        depth_renderer_->get_framebuffer().unbind();
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    depth_maps_.clear();
    for (std::int32_t slice = 0; slice < count; ++slice)
        depth_maps_[ids[static_cast<std::size_t>(slice)]] = depth_map_record{slice, size};
    depth_slice_ids_ = std::move(ids);
    depth_slice_size_ = size;
    depth_maps_dirty_ = false;
}

void scene_graph::render_primitive_by_id(std::int32_t id, bool show_points, bool wireframe, bool use_display_lists,
                                         bool world_matrix, bool use_tex_transfer, bool skip_hidden,
                                         const std::array<double, 3>& colour, double line_width)
{
    const std::vector<primitive*>& all = get_all_primitives();
    glColor4d(1.0, 1.0, 1.0, 1.0);
    gl::graphic_state_guard line_smooth(engine::gs_line_smooth);
    gl::graphic_state_guard texture_2d(engine::gs_texture_2d);
    gl::graphic_state_guard lighting(engine::gs_lighting);
    gl::graphic_state_guard cull(engine::gs_cull_face);
    gl::graphic_state_guard width(engine::gs_line_width);
    gl::graphic_state_guard point_size(engine::gs_point_size);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    if (wireframe) {
        glLineWidth(static_cast<float>(line_width));
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
    }
    for (primitive* p : all) {
        if (p->get_id() != id || (skip_hidden && !(p->get_opacity() > 0.0)))
            continue;
        render::apply_culling(*p);
        if (use_tex_transfer) {
            const vec2 s = p->get_tex_transfer_start();
            const vec2 e = p->get_tex_transfer_end();
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glTranslated(s[0], s[1], 0.0);
            glScaled(e[0] - s[0], e[1] - s[1], 1.0);
            glMatrixMode(GL_MODELVIEW);
        }
        glColor4d(colour[0], colour[1], colour[2], 1.0);
        const render_params params = pass_params(use_display_lists, world_matrix, skip_hidden, wireframe,
                                                 {colour[0], colour[1], colour[2], 1.0});
        p->render(&params);
        if (show_points) {
            glClear(GL_DEPTH_BUFFER_BIT);
            glColor4d(0.0, 1.0, 0.0, 1.0);
            glPointSize(5.0f);
            glPushMatrix();
            render::apply_transform_step(*p, world_matrix);
            p->draw_vertices();
            glPopMatrix();
            glColor4d(1.0, 1.0, 1.0, 1.0);
        }
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

bool primitive::push_current_view(double aspect)
{
    auto* camera = dynamic_cast<virtual_camera*>(this);
    view_control* view = camera ? camera->get_current_view_control() : nullptr;
    if (!view)
        return false;
    const primitive* parent = get_parent();
    const affine3x4 parent_pose = parent && !get_ipt() ? parent->get_world_matrix(true) : affine3x4{};
    view->push_view(parent_pose, aspect, matrix4{});
    return true;
}

bool primitive::references_in_current_key(const primitive& p) const
{
    const auto* key = dynamic_cast<const projector_animation_key*>(state_keys_.get_current_key());
    if (!key)
        return false;
    for (const view_control& v : key->view_controls_) {
        if (v.prim_ref_id_ == p.get_id())
            return true;
    }
    return false;
}

bool primitive::has_active_automation() const
{
    for (const automation_data& a : automation_data_) {
        if (a.active_ && a.id_ >= 0)
            return true;
    }
    return false;
}

} // namespace kesa::sg
