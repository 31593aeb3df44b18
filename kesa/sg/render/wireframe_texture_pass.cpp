#include "kesa/sg/render/wireframe_texture_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/config_singleton.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/calibration_3d_interface.h"
#include "kesa/sg/object.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render/grid_texture_cache.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render/projector_output_pass.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/shadow_blender.h"
#include "kesa/sg/render/soft_silhouette.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/view_control.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg::render {

namespace {

bool looks_through(const primitive& p)
{
    const std::int32_t t = p.type();
    return t == projector_type || t == camera_type || t == moving_light_type;
}

bool plain_coloured(const primitive& p);

/// The UV test grid an object shows in the calibration texture view
/// instead of its content: one at its own texture resolution (null when it
/// has no texture, or grids are shared, or the view is another).
const gl::texture* calibration_grid_of(sg_renderer& renderer, primitive& p, const render_settings& settings)
{
    if (settings.output_pass || settings.view_kind != 1 || settings.shared_grid_texture != 0 || plain_coloured(p))
        return nullptr;
    gl::texture_rectangle* texture = p.get_texture();
    if (!texture || !texture->is_valid() || texture->get_width() <= 0 || texture->get_height() <= 0)
        return nullptr;
    return &renderer.get_grid_textures().ensure_grid(p.get_id(), {texture->get_width(), texture->get_height()},
                                                     settings.grid_subdivision);
}

/// An object as a surface with its content texture (or its test grid). In
/// an output the content is shown at the output intensity; an object
/// without content is drawn black so that it still hides what lies behind
/// it.
void draw_textured_object(sg_renderer& renderer, primitive& p, const render_settings& settings)
{
    gl::texture_rectangle* texture = p.get_texture();
    const gl::texture* grid = calibration_grid_of(renderer, p, settings);
    const bool textured = grid || (texture && texture->is_valid());
    render_params params;
    params.transparency = true;
    const double level = settings.output_pass ? settings.overlay_alpha : 1.0;
    params.colour = textured ? std::array<double, 4>{level, level, level, 1.0} : std::array<double, 4>{0, 0, 0, 1};
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (grid) {
        // The grid is a 2D texture addressed 0..1, as the mesh's own
        // coordinates are.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, grid->gl_id());
    } else if (textured) {
        p.bind_texture(p.get_texture_box(), false);
    }
    p.render(&params);
    if (grid) {
        glBindTexture(GL_TEXTURE_2D, 0);
    } else if (textured) {
        texture->unbind();
        glDisable(texture->get_target());
    }
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

/// An output without a blend mask, blending records or preset.
const output_inputs& output_inputs_of(const render_settings& settings)
{
    static const output_inputs none;
    return settings.output_inputs ? *settings.output_inputs : none;
}

/// What one call works out once for all its primitives.
struct pass_values {
    /// A textured output draws its objects through the projector programs
    /// with the view's matrices (row-major).
    bool projector_programs = false;
    std::array<double, 16> projection{};
    std::array<double, 16> modelview{};
    bool alpha_texture_valid = false;
    std::int32_t view_projector_id = -1;
    bool projector_like_view = false;
    /// The primitive the selected projector, camera or moving light refers
    /// to through its current view, when it is in the list.
    std::int32_t reference_id = -1;
    /// The selected primitive gets its outline drawn after the others.
    bool outline = false;
};

bool in_list(const std::vector<primitive*>& primitives, std::int32_t id)
{
    return std::any_of(primitives.begin(), primitives.end(), [id](const primitive* p) { return p && p->get_id() == id; });
}

view_control* current_view_of(primitive& p)
{
    auto* camera = dynamic_cast<virtual_camera*>(&p);
    return camera ? camera->get_current_view_control() : nullptr;
}

pass_values pass_values_of(const std::vector<primitive*>& primitives, const render_settings& settings)
{
    pass_values v;
    if (settings.view_primitive) {
        v.view_projector_id = settings.view_primitive->get_id();
        v.projector_like_view = looks_through(*settings.view_primitive);
    }
    auto* selected = const_cast<primitive*>(settings.selected);
    if (!selected)
        return v;
    if (!looks_through(*selected)) {
        v.outline = true;
        return v;
    }
    if (const view_control* view = current_view_of(*selected); view && in_list(primitives, view->get_id()))
        v.reference_id = view->get_id();
    v.outline = v.view_projector_id >= 0 && in_list(primitives, v.view_projector_id);
    return v;
}

bool is_blocker_object(const primitive& p)
{
    const auto* o = dynamic_cast<const object*>(&p);
    return o && (o->blend_mode_ == 3 || o->blend_mode_ == 5);
}

bool plain_coloured(const primitive& p)
{
    if (p.type() == measurement_primitive_type)
        return true;
    const auto* o = dynamic_cast<const object*>(&p);
    return o && o->display_mode_ == 1;
}

} // namespace

std::array<double, 4> wireframe_colour_of(const primitive& p, const render_settings& settings)
{
    std::array<double, 4> colour = settings.wireframe_color;
    const std::int32_t view_projector_id = settings.view_primitive ? settings.view_primitive->get_id() : -1;
    if (settings.view_kind == 1 && settings.view_primitive && looks_through(*settings.view_primitive)) {
        if (const view_control* view = current_view_of(*settings.view_primitive)) {
            const bool referenced = view->get_id() == p.get_id();
            const auto listed_ids = view->get_visible_ids(true);
            const bool listed = std::find(listed_ids.begin(), listed_ids.end(), p.get_id()) != listed_ids.end();
            if (referenced && listed)
                colour = settings.selected_color;
            else if (referenced)
                colour = settings.reference_color;
            else if (listed)
                colour = settings.listed_color;
        }
    } else if (plain_coloured(p)) {
        colour = {p.ambiant_c_[0], p.ambiant_c_[1], p.ambiant_c_[2], 1.0};
    } else if (p.is_selected()) {
        std::int32_t reference_id = -1;
        if (auto* selected = const_cast<primitive*>(settings.selected); selected && looks_through(*selected))
            if (const view_control* view = current_view_of(*selected))
                reference_id = view->get_id();
        const bool highlighted = p.get_id() == view_projector_id || p.get_id() == reference_id;
        colour = highlighted ? settings.highlight_color : settings.selected_color;
    }
    if (is_blocker_object(p)) {
        const bool red = settings.render_mode == 0 && settings.view_kind != 1;
        colour[0] = red ? 1.0 : 0.0;
        colour[1] = 0.0;
        colour[2] = 0.0;
    }
    return colour;
}

namespace {

/// The soft band along an object's silhouette edges, under its transform.
/// The buffers are built per mesh on first use and kept while the mesh
/// lives (meshes are shared between objects and keep their shape).
void draw_object_soft_silhouette(primitive& p)
{
    if (!p.get_soft_silhouette_enable() || p.type() != object_type)
        return;
    const std::shared_ptr<model_3d> mesh = p.get_model();
    if (!mesh)
        return;
    struct cached {
        std::weak_ptr<model_3d> mesh;
        std::shared_ptr<soft_silhouette_data> data;
    };
    // Outputs may render on threads of their own; a draw keeps its buffers
    // alive while another thread rebuilds the entry.
    static std::mutex buffers_mutex;
    static std::map<const model_3d*, cached> buffers;
    std::shared_ptr<soft_silhouette_data> data;
    {
        std::lock_guard<std::mutex> lock(buffers_mutex);
        cached& entry = buffers[mesh.get()];
        if (!entry.data || entry.mesh.lock() != mesh) {
            entry.mesh = mesh;
            entry.data = std::make_shared<soft_silhouette_data>();
            build_soft_silhouette_buffers(*mesh, *entry.data);
        }
        if (!soft_silhouette_program::ensure(*entry.data))
            return;
        data = entry.data;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    p.gl_transform();
    double column_mv[16], column_pr[16], model_view[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, column_mv);
    glGetDoublev(GL_PROJECTION_MATRIX, column_pr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            model_view[r * 4 + c] = column_mv[c * 4 + r];
            projection[r * 4 + c] = column_pr[c * 4 + r];
        }
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The band lies on the surface just drawn.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_soft_silhouette(*data, model_view, projection, p.get_soft_silhouette_interior_width(),
                         p.get_soft_silhouette_exterior_width(), static_cast<float>(p.get_opacity()));
    glPopAttrib();
    glPopMatrix();
}

/// The outline drawn over a textured primitive in the editor: the view's
/// projector and the primitive it refers to always at full alpha, others
/// at their silhouette opacity.
void draw_projector_silhouette(primitive& p, const render_settings& settings, const pass_values& values)
{
    const double size = p.get_silhouette_pj_size();
    const bool own = p.get_id() == values.view_projector_id || p.get_id() == values.reference_id;
    if (size <= 0.0 || (!own && p.get_silhouette_opacity() <= 0.0))
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(static_cast<float>(size));
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(5.0f, 4.0f);
    render_params params;
    params.transparency = true;
    params.smooth_lines = true;
    params.colour = settings.selected_color;
    params.colour[3] = own ? 1.0 : p.get_silhouette_opacity();
    p.render(&params);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glLineWidth(1.0f);
}

void draw_primitive(sg_renderer& renderer, primitive& p, const render_settings& settings, const pass_values& values,
                    bool textured_view)
{
    const bool object = p.type() == object_type;
    const bool blocker = is_blocker_object(p);
    const bool textured = textured_view && !blocker;
    // A projector's output in texture mode shows its surfaces only.
    if (settings.output_pass && textured && !object)
        return;
    glLineWidth(p.is_selected() ? 2.0f : 1.0f);
    if (textured) {
        // Per-object grids are kept only while the calibration view shows them.
        if (settings.view_kind != 1 || settings.shared_grid_texture != 0)
            renderer.get_grid_textures().clear();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        if (object && values.projector_programs) {
            draw_output_object(renderer, p, settings, output_inputs_of(settings), values.projection, values.modelview,
                               values.alpha_texture_valid);
        } else if (object) {
            draw_textured_object(renderer, p, settings);
        }
        else
            glDisable(GL_TEXTURE_2D);
        if (!object) {
            render_params params;
            params.transparency = true;
            params.colour = plain_coloured(p) ? std::array<double, 4>{0, 0, 0, 1} : std::array<double, 4>{1, 1, 1, 1};
            p.render(&params);
        }
        if (config_singleton::get_toggle(menu_cs_soft_silhouettes))
            draw_object_soft_silhouette(p);
        if (!settings.output_pass)
            draw_projector_silhouette(p, settings, values);
        return;
    }
    // A blocker hides what lies behind it in an output and in the texture
    // view, so it is filled there; elsewhere it is lines like the rest.
    const bool filled_blocker = blocker && (settings.output_pass || settings.render_mode == 3);
    if (filled_blocker) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_TEXTURE_2D);
    }
    render_params params;
    params.transparency = true;
    params.smooth_lines = !filled_blocker;
    params.colour = wireframe_colour_of(p, settings);
    params.colour[3] = settings.overlay_alpha;
    p.render(&params);
    if (filled_blocker) {
        glPolygonMode(GL_FRONT_AND_BACK, textured_view ? GL_FILL : GL_LINE);
        if (textured_view)
            glEnable(GL_TEXTURE_2D);
    }
}

/// The selected primitive once more over everything drawn, through all
/// surfaces in the editor's views and with x-ray.
void draw_selected_outline(primitive& selected, const render_settings& settings)
{
    if (settings.xray || !settings.output_pass)
        glDisable(GL_DEPTH_TEST);
    if (settings.render_mode != 3) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(2.0f);
        render_params params;
        params.transparency = true;
        params.smooth_lines = true;
        params.colour = settings.selected_color;
        params.colour[3] = settings.overlay_alpha;
        selected.render(&params);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

} // namespace

void fill_background(const render_settings& settings)
{
    const GLboolean depth_was_on = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glColor4d(settings.background[0], settings.background[1], settings.background[2], settings.overlay_alpha);
    gl::GFX::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2d(0.0, 0.0);
    glVertex2d(1.0, 0.0);
    glVertex2d(1.0, 1.0);
    glVertex2d(0.0, 1.0);
    glEnd();
    gl::pop_matrices();
    if (depth_was_on)
        glEnable(GL_DEPTH_TEST);
}

bool calibration_overlay_colours_of(const primitive& p, calibration_overlay_colours& out)
{
    const auto* camera = dynamic_cast<const virtual_camera*>(&p);
    if (!camera || !looks_through(p))
        return false;
    const std::array<double, 4>& c = camera->get_projection_color();
    out.active = {c[0], c[1], c[2], p.get_opacity() * std::clamp(p.get_silhouette_opacity(), 0.0, 1.0)};
    out.inactive = {c[0], c[1], c[2], 0.4};
    return true;
}

void render_calibration_overlay(primitive& view_primitive, double point_size)
{
    calibration_overlay_colours colours;
    if (!calibration_overlay_colours_of(view_primitive, colours))
        return;
    auto* camera = dynamic_cast<virtual_camera*>(&view_primitive);
    const view_control* view = camera ? camera->get_current_view_control() : nullptr;
    if (!view)
        return;
    const calibration_3d_interface& calibration = view->calib_interface_;
    const std::vector<vec3> points = calibration.get_points_3d(true);
    if (points.empty())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    // Square points: a calibration point marks one pixel of the output
    // exactly, and smoothed points blend their centre twice on some drivers.
    glDisable(GL_POINT_SMOOTH);
    glPointSize(static_cast<float>(point_size > 0.0 ? point_size : 1.0));
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool active = i < calibration.active_.size() && calibration.active_[i];
        const std::array<double, 4>& c = active ? colours.active : colours.inactive;
        glColor4d(c[0], c[1], c[2], c[3]);
        glVertex3d(points[i][0], points[i][1], points[i][2]);
    }
    glEnd();
    glPopAttrib();
}

void render_wireframe_or_texture(sg_renderer& renderer, const std::vector<primitive*>& primitives,
                                 const affine3x4& camera_pose, view_control& view, const render_settings& settings)
{
    auto group = gl::push_debug_group("sg_renderer::render_wireframe_or_texture", 0);
    if (config_singleton::get_toggle(menu_cs_shadow_blender) && settings.output_pass &&
        settings.view_primitive && settings.view_primitive->type() == projector_type) {
        if (view_control* projector_view = current_view_of(*settings.view_primitive)) {
            std::int32_t width = 0, height = 0;
            settings.view_primitive->get_pixel_resolution(width, height);
            renderer.get_shadow_blender().step(settings.view_primitive->get_id(), primitives, camera_pose,
                                               *projector_view, width, height);
        }
    }
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_HINT_BIT |
                 GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_POINT_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glPointSize(5.0f);
    if (settings.fill_background)
        fill_background(settings);

    pass_values values = pass_values_of(primitives, settings);
    if (settings.output_pass && settings.render_mode == 3 && renderer.programs().projector_fp.is_valid() &&
        renderer.programs().projector_vp.is_loaded()) {
        // The pass-wide program values go up once, not per object.
        const output_uniforms uniforms = output_uniforms_of(renderer, primitives, settings, output_inputs_of(settings));
        upload_output_uniforms(renderer, uniforms);
        values.projector_programs = true;
        values.alpha_texture_valid = uniforms.alpha_texture != 0;
        math::matrix4 projection, modelview;
        view.compute_matrices(camera_pose, view.get_pose(), settings.aspect, math::matrix4{}, projection, modelview);
        values.projection = row_major(projection);
        values.modelview = row_major(modelview);
    }
    view.push_view(camera_pose, settings.aspect, math::matrix4{});
    if (settings.render_mode == 0 && !settings.xray) {
        // Lines on visible surfaces pass the depth test, hidden ones do not.
        renderer.render_depth_prepass(primitives, false, {}, {});
        glDepthFunc(GL_LEQUAL);
    }
    if (settings.show_grid)
        sg_renderer::draw_ground_grid(settings.overlay_alpha);
    if (settings.show_axes)
        render_axes(settings.overlay_alpha);

    const bool textured = settings.render_mode == 3;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    glEnable(GL_DEPTH_TEST);
    {
        monitoring::profile_scope section("rendering");
        for (primitive* p : primitives) {
            if (p && p->get_opacity() > 0.0)
                draw_primitive(renderer, *p, settings, values, textured);
        }
    }
    glDisable(GL_TEXTURE_2D);
    if (values.outline)
        draw_selected_outline(*const_cast<primitive*>(settings.selected), settings);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (settings.show_calibration_overlay && settings.view_primitive)
        render_calibration_overlay(*settings.view_primitive, settings.overlay_point_size);
    view.pop_view();
    glPopAttrib();
}

} // namespace kesa::sg::render
