// The projection study pass and the scene pass that chooses it: the lights'
// parameter rows, their upload into the two float textures the study
// program reads, and the draw of the objects through shadow_gl_vp and
// single_pass_fp.
#include "kesa/sg/render/projection_study.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/gl_tools.h"
#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/object.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/study_subpasses.h"
#include "kesa/sg/render/wireframe_texture_pass.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

namespace render {

bool light_view_projection(primitive& light, math::matrix4& view_projection)
{
    auto* camera = dynamic_cast<virtual_camera*>(&light);
    view_control* view = camera ? camera->get_current_view_control() : nullptr;
    if (!view)
        return false;
    math::matrix4 projection, modelview;
    view->compute_matrices(camera->get_parent_world_matrix(true), view->get_pose(), view->view_aspect_ratio_,
                           math::matrix4{}, projection, modelview);
    view_projection = math::multiply(projection, modelview);
    return true;
}

float slice_coordinate_index(std::int32_t slice, std::int32_t slices, std::int32_t rows)
{
    if (slices <= 0 || rows <= 0)
        return 0.0f;
    // (index + 0.5) / rows must equal (slice + 0.5) / slices.
    return static_cast<float>((slice + 0.5) * rows / slices - 0.5);
}

namespace {

bool lights_the_study(const primitive& p)
{
    return (p.type() == projector_type || p.type() == moving_light_type) && p.get_opacity() > 0.0;
}

} // namespace

std::vector<study_row> build_study_rows(const std::vector<primitive*>& primitives,
                                        const std::map<std::int32_t, depth_map_record>& depth_maps,
                                        std::int32_t slices, bool shadows)
{
    // Only lights with a view take a row: the slice coordinates count rows.
    std::vector<virtual_camera*> lights;
    for (primitive* p : primitives) {
        auto* camera = p && lights_the_study(*p) ? dynamic_cast<virtual_camera*>(p) : nullptr;
        if (camera && camera->get_current_view_control())
            lights.push_back(camera);
    }
    if (lights.size() > static_cast<std::size_t>(max_study_projectors)) {
        KESA_LOG_THROTTLED(5000, log_level_warning, "sg_renderer",
                           "The projection study shows " << max_study_projectors << " of " << lights.size()
                                                         << " projectors.");
        lights.resize(static_cast<std::size_t>(max_study_projectors));
    }
    const auto rows = static_cast<std::int32_t>(lights.size());
    std::vector<study_row> out;
    out.reserve(lights.size());
    for (virtual_camera* light : lights) {
        study_row row;
        row.id = light->get_id();
        math::matrix4 view_projection;
        light_view_projection(*light, view_projection);
        const std::array<double, 16> vp = row_major(view_projection);
        std::transform(vp.begin(), vp.end(), row.view_projection.begin(),
                       [](double v) { return static_cast<float>(v); });
        const view_control& view = *light->get_current_view_control();
        const vec3 centre = math::transform_point(light->get_parent_world_matrix(true), view.get_eye());
        const auto found = depth_maps.find(row.id);
        const bool shadowing = shadows && found != depth_maps.end() && found->second.slice >= 0 &&
                               found->second.slice < slices && light->enable_shadow_map_;
        const double aspect = view.view_aspect_ratio_ > 0.0 ? view.view_aspect_ratio_ : 1.0;
        const std::array<double, 4>& colour = light->get_projection_color();
        const double texels[24] = {
            centre[0], centre[1], centre[2], shadowing ? 1.0 : 0.0,
            static_cast<double>(std::clamp(light->blend_channel_, 0, 15)), 0.0, 0.0,
            shadowing ? slice_coordinate_index(found->second.slice, slices, rows) : 0.0,
            view.get_effective_fovy(false), aspect, light->projector_power_, light->get_opacity(),
            light->enable_shading_ ? 1.0 : 0.0, light->texture_colorize_, light->texture_projection_mix_,
            light->shadow_map_z_offset_,
            light->portal_density_, light->portal_density_, 1.0, light->portal_intensity_,
            colour[0], colour[1], colour[2], light->type() == moving_light_type ? 1.0 : 0.0};
        std::transform(std::begin(texels), std::end(texels), row.params.begin(),
                       [](double v) { return static_cast<float>(v); });
        out.push_back(row);
    }
    return out;
}

namespace {

void upload_rows(study_state& state, const std::vector<study_row>& rows)
{
    const auto count = static_cast<std::int32_t>(rows.size());
    // An empty study still binds textures the program can sample.
    const std::int32_t height = std::max(count, 1);
    std::vector<float> pov(static_cast<std::size_t>(height) * 16, 0.0f);
    std::vector<float> params(static_cast<std::size_t>(height) * 24, 0.0f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::copy(rows[i].view_projection.begin(), rows[i].view_projection.end(), pov.begin() + static_cast<long>(i * 16));
        std::copy(rows[i].params.begin(), rows[i].params.end(), params.begin() + static_cast<long>(i * 24));
    }
    state.pov_tex.put_data(4, height, pov.data(), GL_RGBA, GL_RGBA32F, GL_FLOAT, false);
    state.params_tex.put_data(6, height, params.data(), GL_RGBA, GL_RGBA32F, GL_FLOAT, false);
    for (gl::texture_rectangle* t : {&state.pov_tex, &state.params_tex}) {
        t->set_parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        t->set_parameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    state.rows = count;
}

/// The eye of a rigid model-view (row-major): -R^T t.
vec3 eye_of(const math::matrix4& modelview)
{
    vec3 eye{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t r = 0; r < 3; ++r)
            eye[k] -= modelview(r, k) * modelview(r, 3);
    return eye;
}

/// The projection surfaces lit by every light of the uploaded rows in one
/// pass of shadow_gl_vp and single_pass_fp.
void draw_study_surfaces(renderer_programs& programs, study_state& state, std::int32_t slices,
                         const std::vector<primitive*>& surfaces, const study_frame& frame,
                         const render_settings& settings, std::size_t lights)
{
    const study_settings& study = state.settings;
    // Parameter ids follow the declaration order of the two programs.
    enum { vp_mvp, vp_object, vp_params };
    enum {
        fp_cam_center, fp_depth_map, fp_pov_tex, fp_params_tex, fp_video_tex, fp_video_tex_params, fp_global,
        fp_study, fp_ambient, fp_diffuse, fp_specular, fp_blend, fp_uv_resize
    };
    gl::vertex_program& vp = programs.shadow_vp;
    gl::fragment_program& fp = programs.single_pass_fp;
    const auto f = [](double v) { return static_cast<float>(v); };
    const bool shadows = study.shadows && slices > 0;
    fp.set_parameter3(fp_cam_center, f(frame.eye[0]), f(frame.eye[1]), f(frame.eye[2]));
    fp.set_texture(fp_depth_map, frame.depth_texture);
    fp.set_texture(fp_pov_tex, state.pov_tex.gl_id());
    fp.set_texture(fp_params_tex, state.params_tex.gl_id());
    // The study shows each light's colour; no video is sampled.
    fp.set_texture(fp_video_tex, 0u);
    fp.set_parameter3(fp_video_tex_params, 0.0f, 0.0f, 0.0f);
    // A projector's own output never shows the heat map.
    const bool heat_map = settings.render_mode == 2 && !settings.output_pass;
    fp.set_parameter4(fp_global, static_cast<float>(lights), heat_map ? 1.0f : 0.0f,
                      shadows ? 1.0f : 0.0f, study.blend_params[0] > 0.5 ? 1.0f : 0.0f);
    fp.set_parameter4(fp_study, f(study.min_full_lux), f(study.max_lux > 0.0 ? study.max_lux : 1.0), 0.0f, 0.0f);
    fp.set_parameter3(fp_ambient, f(study.ambient[0]), f(study.ambient[1]), f(study.ambient[2]));
    fp.set_parameter3(fp_diffuse, f(study.diffuse[0]), f(study.diffuse[1]), f(study.diffuse[2]));
    fp.set_parameter4(fp_specular, f(study.specular[0]), f(study.specular[1]), f(study.specular[2]),
                      f(study.specular[3]));
    fp.set_parameter4(fp_blend, f(study.blend_params[0]), f(study.blend_params[1]), f(study.blend_params[2]),
                      f(study.blend_params[3]));
    fp.set_parameter4(fp_uv_resize, 0.0f, 0.0f, 0.0f, 0.0f);

    vp.enable();
    fp.enable();
    const render_params params = pass_params(true, true, false, false, {1.0, 1.0, 1.0, 1.0});
    for (primitive* p : surfaces) {
        const affine3x4 world = p->get_world_matrix(true);
        vp.set_matrix(vp_mvp, row_major(math::multiply(frame.view_projection, to_matrix4(world))).data());
        vp.set_matrix(vp_object, row_major(world).data());
        vp.set_parameter4(vp_params, p->get_front_face_culling() ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        p->render(&params);
    }
    fp.disable();
    vp.disable();
}

} // namespace

} // namespace render

render::study_settings& sg_renderer::get_study_settings()
{
    return study_->settings;
}

void sg_renderer::render_projection_study(const std::vector<primitive*>& primitives, const affine3x4& camera_pose,
                                          view_control& view, const render_settings& settings)
{
    init_programs();
    auto group = gl::push_debug_group("sg_renderer::render_projection_sp", 0);
    monitoring::profile_scope section("sg_renderer::render_projection()");
    const render::study_settings& study = study_->settings;
    const auto slices = static_cast<std::int32_t>(depth_slice_ids_.size());
    const std::vector<render::study_row> rows = render::build_study_rows(primitives, depth_maps_, slices, study.shadows);
    render::upload_rows(*study_, rows);

    math::matrix4 projection, modelview;
    view.compute_matrices(camera_pose, view.get_pose(), settings.aspect, math::matrix4{}, projection, modelview);
    render::study_frame frame;
    frame.view_projection = math::multiply(projection, modelview);
    frame.eye = render::eye_of(modelview);
    gl::texture_3d& depth = depth_renderer_->get_depth_tex();
    if (depth.is_valid()) {
        frame.depth_texture = depth.gl_id();
        frame.depth_size = {depth.get_width(), depth.get_height(), depth.get_depth()};
    }

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_COLOR_BUFFER_BIT);
    glEnable(GL_POINT_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glPointSize(5.0f);
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
    view.push_view(camera_pose, settings.aspect, math::matrix4{});
    if (settings.fill_background)
        render::fill_background(settings);
    if (settings.show_grid)
        draw_ground_grid(settings.overlay_alpha);
    if (settings.show_axes)
        render_axes(settings.overlay_alpha);

    std::vector<primitive*> led, surfaces;
    {
        monitoring::profile_scope shading("render_projection() - shading");
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        render::draw_shaded_objects(*programs_, primitives, frame, settings, led, surfaces);
        // The LED pixels and the projected light add to the shading.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LEQUAL);
        render::draw_led_surfaces(*programs_, led, frame, settings);
        std::erase_if(surfaces, [](primitive* p) {
            const auto* o = dynamic_cast<const object*>(p);
            return o && (o->blend_mode_ == 3 || o->blend_mode_ == 5);
        });
        render::draw_study_surfaces(*programs_, *study_, slices, surfaces, frame, settings, rows.size());
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
    }
    {
        monitoring::profile_scope beams("render_projection() - pj beams");
        render::draw_beams(*programs_, primitives, frame, depth_slice_ids_);
    }
    {
        monitoring::profile_scope outlines("render_projection() - silhouette");
        render::draw_outlines(primitives, settings, settings.selected);
    }
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    view.pop_view();
    glPopAttrib();
}

void sg_renderer::render_primitives(const std::vector<primitive*>& primitives, const affine3x4& camera_pose,
                                    view_control& view, const render_settings& settings, measure_tool* tool,
                                    primitive* current)
{
    auto group = gl::push_debug_group("sg_renderer::render_primitives", 0);
    monitoring::profile_scope section("sg_renderer::render_primitives");
    init_programs();
    update_depth_maps(primitives, depth_map_size);
    if (settings.tool == 6 && !settings.output_pass && tool) {
        render_measure_mode(primitives, *tool, current, camera_pose, view, settings);
    } else if (settings.render_mode == 1 || settings.render_mode == 2) {
        render_settings with_selection = settings;
        if (!with_selection.selected)
            with_selection.selected = current;
        render_projection_study(primitives, camera_pose, view, with_selection);
    } else {
        render::render_wireframe_or_texture(*this, primitives, camera_pose, view, settings);
    }
    if (!settings.output_pass)
        render_bbox(primitives, camera_pose, view, settings);
}

} // namespace kesa::sg
