#include "kesa/sg/render/study_subpasses.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/monitoring/profiler.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render/projection_study.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/view_control.h"
#include "kesa/timing/clock.h"

namespace kesa::sg::render {

namespace {

float f(double v)
{
    return static_cast<float>(v);
}

const object* as_object(const primitive& p)
{
    return p.type() == object_type ? dynamic_cast<const object*>(&p) : nullptr;
}

/// The request the study draws its surfaces with: white at the view's
/// opacity, the primitive's own opacity.
render_params plain_request(const render_settings& settings)
{
    return pass_params(true, true, false, false, {1.0, 1.0, 1.0, settings.overlay_alpha});
}

void set_vertex_matrices(gl::vertex_program& vp, const math::matrix4& view_projection, const affine3x4& world)
{
    // Parameter ids follow the declaration order of the scene vertex programs.
    enum { vp_mvp, vp_object };
    vp.set_matrix(vp_mvp, row_major(math::multiply(view_projection, to_matrix4(world))).data());
    vp.set_matrix(vp_object, row_major(world).data());
}

/// Seconds since a reference taken at first use; the reference moves on
/// before the float the beam's noise reads loses its milliseconds.
double animation_seconds()
{
    static std::uint64_t reference = timing::get_time_ms();
    const std::uint64_t now = timing::get_time_ms();
    if (now - reference > 16777216ull)
        reference = now;
    return static_cast<double>(now - reference) / 1000.0;
}

vec3 transform(const affine3x4& m, const vec3& p)
{
    return math::transform_point(m, p);
}

double dot(const vec3& a, const vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double length(const vec3& v)
{
    return std::sqrt(dot(v, v));
}

vec3 minus(const vec3& a, const vec3& b)
{
    return vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

/// a + s b
vec3 add_scaled(const vec3& a, const vec3& b, double s)
{
    return vec3{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}

} // namespace

scene_lights collect_scene_lights(const std::vector<primitive*>& primitives)
{
    scene_lights out;
    for (const primitive* p : primitives) {
        if (!p || out.count >= max_scene_lights)
            continue;
        const std::string& label = p->get_label();
        if (label.find("Light") == std::string::npos || label.find("Moving Light") != std::string::npos)
            continue;
        const vec3 at = p->get_translation_abs();
        out.positions.insert(out.positions.end(), {f(at[0]), f(at[1]), f(at[2]), f(p->get_opacity())});
        out.colours.insert(out.colours.end(), {f(p->ambiant_c_[0]), f(p->ambiant_c_[1]), f(p->ambiant_c_[2])});
        ++out.count;
    }
    return out;
}

bool beam_vertices(virtual_camera& light, std::vector<float>& vertices)
{
    vertices.clear();
    const view_control* view = light.get_current_view_control();
    if (!view)
        return false;
    const bool moving = light.type() == moving_light_type;
    const calibration_3d_interface& calibration = view->calib_interface_;
    if (!moving && calibration.active_point_count() && !calibration.has_valid_calibration())
        return false;
    const double fovy = view->view_fovy_;
    if (view->projection_mode_ != 0 || !(fovy > 0.0 && fovy < 180.0))
        return false;
    const double aspect = view->view_aspect_ratio_ > 0.0 ? view->view_aspect_ratio_ : 1.0;
    const double half = std::tan(view->get_effective_fovy(false) * M_PI / 360.0);
    // The frustum as the editor draws it: eye at the origin of the
    // projector's frame, the far rectangle one unit down -z.
    const affine3x4 world = light.get_world_matrix(true);
    const vec3 e = transform(world, vec3{0.0, 0.0, 0.0});
    const vec3 c = transform(world, vec3{view->c_offset_[0] * half * aspect, view->c_offset_[1] * half, -1.0});
    std::array<vec3, 4> k;
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (std::size_t i = 0; i < 4; ++i)
        k[i] = transform(world, vec3{(corners[i][0] + view->c_offset_[0]) * half * aspect,
                                     (corners[i][1] + view->c_offset_[1]) * half, -1.0});
    vec3 axis = minus(c, e);
    std::array<vec3, 4> edges;
    bool degenerate = length(axis) == 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        edges[i] = minus(k[i], e);
        degenerate = degenerate || length(edges[i]) == 0.0;
    }
    if (!degenerate) {
        // The distance at which the light falls to 500 lux on a surface
        // facing it.
        const double reach = 0.5 * std::sqrt(light.projector_power_ * 1000.0 / (aspect * 500.0)) /
                             std::tan(fovy * M_PI / 360.0);
        axis = add_scaled(vec3{0.0, 0.0, 0.0}, axis, 1.0 / length(axis));
        for (std::size_t i = 0; i < 4; ++i) {
            const vec3 d = add_scaled(vec3{0.0, 0.0, 0.0}, edges[i], 1.0 / length(edges[i]));
            const double along = dot(d, axis);
            if (along > 0.0)
                k[i] = add_scaled(e, d, reach / along);
        }
    }
    std::array<double, 4> colour = light.get_projection_color();
    // A moving light's beam breathes once every 2 pi seconds.
    if (moving)
        colour[3] = light.get_opacity() *
                    (std::cos(static_cast<double>(timing::get_time_ms()) / 1000.0) * 0.5 + 0.5);
    const vec3& normal = axis;
    const auto vertex = [&](const vec3& p) {
        vertices.insert(vertices.end(), {f(colour[0]), f(colour[1]), f(colour[2]), f(colour[3]), f(normal[0]),
                                         f(normal[1]), f(normal[2]), f(p[0]), f(p[1]), f(p[2])});
    };
    for (std::size_t i = 0; i < 4; ++i) {
        vertex(e);
        vertex(k[i]);
        vertex(k[(i + 1) % 4]);
    }
    return true;
}

void draw_shaded_objects(renderer_programs& programs, const std::vector<primitive*>& primitives,
                         const study_frame& frame, const render_settings& settings, std::vector<primitive*>& led,
                         std::vector<primitive*>& surfaces)
{
    // Parameter ids follow the declaration order of shading_gl_fp.
    enum { camera_center, ambient, diffuse, specular, light_pos, light_color, light_params, object_params };
    gl::fragment_program& fp = programs.shading_fp;
    const scene_lights lights = collect_scene_lights(primitives);
    if (lights.count > 0) {
        fp.set_parameter_array4(light_pos, 0, lights.count, lights.positions.data());
        fp.set_parameter_array3(light_color, 0, lights.count, lights.colours.data());
    }
    fp.set_parameter4(light_params, 1.0f, 1.0f, 1.0f, static_cast<float>(lights.count));
    fp.set_parameter3(camera_center, f(frame.eye[0]), f(frame.eye[1]), f(frame.eye[2]));
    const render_params request = plain_request(settings);
    programs.shading_vp.enable();
    fp.enable();
    for (primitive* p : primitives) {
        const object* o = p && p->get_opacity() > 0.0 ? as_object(*p) : nullptr;
        if (!o || o->display_mode_ == 3 || o->display_mode_ == 4)
            continue;
        if (o->display_mode_ == 2)
            led.push_back(p);
        else if (o->display_mode_ == 0)
            surfaces.push_back(p);
        fp.set_parameter3(ambient, f(p->ambiant_c_[0]), f(p->ambiant_c_[1]), f(p->ambiant_c_[2]));
        fp.set_parameter3(diffuse, f(p->diffuse_c_[0]), f(p->diffuse_c_[1]), f(p->diffuse_c_[2]));
        fp.set_parameter4(specular, f(p->specular_c_[0]), f(p->specular_c_[1]), f(p->specular_c_[2]),
                          f(p->specular_decay_));
        fp.set_parameter4(object_params, o->get_normal_invert() ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        set_vertex_matrices(programs.shading_vp, frame.view_projection, p->get_world_matrix(true));
        p->render(&request);
    }
    fp.disable();
    programs.shading_vp.disable();
}

void draw_led_surfaces(renderer_programs& programs, const std::vector<primitive*>& led, const study_frame& frame,
                       const render_settings& settings)
{
    if (led.empty())
        return;
    // Parameter ids follow the declaration order of led_gl_fp.
    enum { video_tex, video_tex_params, processor_param, cam_center, coverage_bb };
    gl::fragment_program& fp = programs.led_fp;
    const render_params request = plain_request(settings);
    programs.shading_vp.enable();
    fp.enable();
    for (primitive* p : led) {
        gl::texture_rectangle* texture = p->get_texture();
        if (texture && texture->is_valid()) {
            fp.set_texture(video_tex, texture->gl_id());
            fp.set_parameter3(video_tex_params, static_cast<float>(texture->get_width()),
                              static_cast<float>(texture->get_height()), 1.0f);
        } else {
            fp.set_parameter3(video_tex_params, 0.0f, 0.0f, 0.0f);
        }
        // The LED pitch: the model's world diagonal over the pixel diagonal.
        const vec2 pixels = p->pix_res_;
        const double pixel_diagonal = std::sqrt(pixels[0] * pixels[0] + pixels[1] * pixels[1]);
        double pitch = 0.1;
        if (pixel_diagonal > 0.0) {
            const double d = length(minus(p->get_model_bbox_max(true), p->get_model_bbox_min(true)));
            pitch = (d > 0.0 ? d : 1.0) / pixel_diagonal;
        }
        fp.set_parameter4(processor_param, f(pixels[0]), f(pixels[1]), f(pitch), 0.0f);
        fp.set_parameter3(cam_center, f(frame.eye[0]), f(frame.eye[1]), f(frame.eye[2]));
        fp.set_parameter4(coverage_bb, 0.0f, 0.0f, 1.0f, 1.0f);
        set_vertex_matrices(programs.shading_vp, frame.view_projection, p->get_world_matrix(true));
        p->render(&request);
    }
    fp.disable();
    programs.shading_vp.disable();
}

void draw_beams(renderer_programs& programs, const std::vector<primitive*>& primitives, const study_frame& frame,
                const std::vector<std::int32_t>& depth_slice_ids)
{
    // Parameter ids follow the declaration order of light_beam_fp.
    enum { eye_center, pj_center, light_params, pj0_mvp, pj0_depth_map, shadow_params, anim_params };
    gl::fragment_program& fp = programs.light_beam_fp;
    gl::vertex_program& vp = programs.shading_vp;
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_TEXTURE_2D);
    vp.enable();
    fp.enable();
    std::vector<float> vertices;
    for (primitive* p : primitives) {
        const bool kind = p && (p->type() == projector_type || p->type() == moving_light_type);
        auto* light = kind && p->get_opacity() > 0.0 ? dynamic_cast<projector*>(p) : nullptr;
        if (!light || !beam_vertices(*light, vertices))
            continue;
        const view_control& view = *light->get_current_view_control();
        const vec3 at = light->get_translation_abs();
        fp.set_parameter3(eye_center, f(frame.eye[0]), f(frame.eye[1]), f(frame.eye[2]));
        fp.set_parameter4(pj_center, f(at[0]), f(at[1]), f(at[2]), f(light->beam_noise_scale_));
        const double fade = std::min({light->blocker_fade_.value(), light->tracker_fade_.value(),
                                      light->flipping_fade_.value()});
        fp.set_parameter4(light_params, f(light->projector_power_ * 1000.0), f(view.view_fovy_ * M_PI / 180.0),
                          f(view.view_aspect_ratio_), f(light->get_opacity() * light->beam_opacity_ * fade));
        const auto slice = std::find(depth_slice_ids.begin(), depth_slice_ids.end(), light->get_id());
        math::matrix4 clip;
        if (slice != depth_slice_ids.end() && frame.depth_texture != 0 && light_view_projection(*light, clip)) {
            fp.set_matrix(pj0_mvp, row_major(clip).data());
            fp.set_texture(pj0_depth_map, frame.depth_texture);
            const auto index = static_cast<double>(slice - depth_slice_ids.begin());
            fp.set_parameter4(shadow_params, static_cast<float>(frame.depth_size[0]),
                              static_cast<float>(frame.depth_size[1]), f(light->shadow_map_z_offset_),
                              f((index + 0.5) / std::max(frame.depth_size[2], 1)));
        } else {
            fp.set_parameter4(shadow_params, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        fp.set_parameter4(anim_params, f(animation_seconds()), 0.0f, 0.0f, 0.0f);
        set_vertex_matrices(vp, frame.view_projection, affine3x4{});
        glBegin(GL_TRIANGLES);
        for (std::size_t v = 0; v + 10 <= vertices.size(); v += 10) {
            glColor4f(vertices[v], vertices[v + 1], vertices[v + 2], vertices[v + 3]);
            glNormal3f(vertices[v + 4], vertices[v + 5], vertices[v + 6]);
            glVertex3f(vertices[v + 7], vertices[v + 8], vertices[v + 9]);
        }
        glEnd();
    }
    fp.disable();
    vp.disable();
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

void draw_outlines(const std::vector<primitive*>& primitives, const render_settings& settings,
                   const primitive* selected)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(0.0f, 4.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const std::int32_t selected_id = selected && selected->type() != measurement_primitive_type ? selected->get_id() : -1;
    for (primitive* p : primitives) {
        if (!p)
            continue;
        const bool marked = p->is_selected() || p->get_id() == selected_id;
        const object* o = as_object(*p);
        if (!(p->get_opacity() > 0.0) || p->type() == measurement_primitive_type ||
            (!(p->get_silhouette_opacity() > 0.0) && !marked) || (o && o->display_mode_ == 3))
            continue;
        std::array<double, 4> colour = settings.wireframe_color;
        if (p->is_selected())
            colour = p->get_id() == selected_id ? settings.highlight_color : settings.selected_color;
        if (o && (o->blend_mode_ == 3 || o->blend_mode_ == 5))
            colour = {0.0, 0.0, 0.0, 1.0};
        const double size = p->silhouette_pj_size_;
        glLineWidth(static_cast<float>(size > 0.0 ? size : (p->is_selected() ? 4.0 : 1.0)));
        glPolygonOffset(5.0f, 4.0f);
        colour[3] = settings.overlay_alpha * (marked ? 1.0 : p->get_silhouette_opacity());
        const render_params request = pass_params(true, true, false, true, colour);
        p->render(&request);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDepthMask(GL_TRUE);
}

} // namespace kesa::sg::render
