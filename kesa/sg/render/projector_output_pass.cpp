#include "kesa/sg/render/projector_output_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/config_singleton.h"
#include "kesa/log_stream.h"
#include "kesa/math/matrix.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/fix_data.h"
#include "kesa/sg/mask_blending.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/object.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/shadow_blender.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg::render {

namespace {

// Parameter ids follow the declaration order of projector_render_fp.
enum fp_parameter : int {
    video_texture_id = 0,
    alpha_texture_id = 1,
    video_tex_ratio_id = 2,
    alpha_tex_ratio_id = 3,
    mask_color_correction_id = 4,
    video_color_correction_id = 5,
    split_params_id = 6,
    projection_params_id = 7,
    projection_params_2_id = 8,
    blend_params_id = 9,
    blend_params_2_id = 10,
    blend_params_3_id = 11,
    object_transform_id = 12,
    bbox_shadows_params_id = 18,
    bbox_shadows_id = 19,
};

constexpr std::size_t max_shadow_boxes = 4;

bool casts_box_shadow(const primitive& p)
{
    const auto* o = dynamic_cast<const object*>(&p);
    return o && p.get_opacity() > 0.0 && (o->blend_mode_ == 4 || o->blend_mode_ == 5);
}

/// The blending records of an object for the view projector's channel;
/// null when it has none.
const blend_object_entry* blending_entry_of(const primitive& object, const render_settings& settings,
                                            const output_inputs& inputs)
{
    if (!inputs.blending || !settings.view_primitive)
        return nullptr;
    const auto* camera = dynamic_cast<const virtual_camera*>(settings.view_primitive);
    if (!camera)
        return nullptr;
    const blend_object_entry* entry = inputs.blending->find_entry(camera->blend_channel_, object.get_id());
    return entry && !entry->records.empty() ? entry : nullptr;
}

bool has_crop_quad(const primitive& p)
{
    return p.ucsx_ || p.ucsy_ || p.has_custom_texture_box();
}

} // namespace

std::vector<bbox_shadow> collect_bbox_shadows(const std::vector<primitive*>& primitives)
{
    std::vector<bbox_shadow> boxes;
    for (const primitive* p : primitives) {
        if (!p || !casts_box_shadow(*p))
            continue;
        bbox_shadow box;
        if (const auto mesh = p->get_model(); mesh && mesh->bbox_valid_) {
            const affine3x4 world = p->get_world_matrix(true);
            const vec3 a = math::transform_point(world, mesh->bbox_min_);
            const vec3 b = math::transform_point(world, mesh->bbox_max_);
            for (std::size_t k = 0; k < 3; ++k) {
                box.min[k] = std::min(a[k], b[k]);
                box.max[k] = std::max(a[k], b[k]);
            }
        }
        boxes.push_back(box);
    }
    return boxes;
}

output_uniforms output_uniforms_of(sg_renderer& renderer, const std::vector<primitive*>& primitives,
                                   const render_settings& settings, const output_inputs& inputs)
{
    output_uniforms u;
    u.boxes = collect_bbox_shadows(primitives);
    if (u.boxes.size() > max_shadow_boxes) {
        KESA_LOG_THROTTLED(5000, log_level_warning, "sg_renderer",
                           "The output casts the shadows of " << max_shadow_boxes << " of " << u.boxes.size()
                                                              << " shadow boxes.");
        u.boxes.resize(max_shadow_boxes);
    }
    float atlas_count = 0.0f;
    std::uint32_t alpha = inputs.alpha_texture;
    std::int32_t alpha_width = inputs.alpha_width, alpha_height = inputs.alpha_height;
    const shadow_blender& blender = renderer.get_shadow_blender();
    if (config_singleton::get_toggle(menu_cs_shadow_blender) && blender.atlas_valid()) {
        atlas_count = static_cast<float>(blender.count());
        alpha = blender.atlas_texture();
        alpha_width = blender.width() * blender.count();
        alpha_height = blender.height();
    }
    u.bbox_shadows_params = {static_cast<float>(u.boxes.size()), atlas_count, 0.0f, 0.0f};
    if (alpha != 0 && alpha_width > 0 && alpha_height > 0) {
        u.alpha_texture = alpha;
        u.alpha_tex_ratio = {static_cast<float>(alpha_width), static_cast<float>(alpha_height)};
    }
    double black_level_gamma = 2.0;
    if (const blending_parameters_data* b = inputs.blend_parameters) {
        u.mask_color_correction = {static_cast<float>(b->alpha_blend_1), static_cast<float>(b->alpha_contrast),
                                   static_cast<float>(1.0 / b->alpha_gamma_new), static_cast<float>(b->black_level)};
        black_level_gamma = b->black_level_gamma;
    }
    double brightness = 0.0, contrast = 1.0;
    if (const auto* p = dynamic_cast<const projector*>(settings.view_primitive);
        p && settings.view_primitive->type() == projector_type) {
        brightness = p->brightness_;
        contrast = p->contrast_;
    }
    const double opacity = settings.overlay_alpha;
    u.video_color_correction = {static_cast<float>(brightness * opacity), static_cast<float>(contrast * opacity),
                                1.0f, static_cast<float>(std::trunc(black_level_gamma))};
    return u;
}

void upload_output_uniforms(sg_renderer& renderer, const output_uniforms& values)
{
    gl::fragment_program& fp = renderer.programs().projector_fp;
    if (!fp.is_valid())
        return;
    if (!values.boxes.empty()) {
        // Eight corners per box, as the program's box projection reads them.
        std::vector<float> corners(max_shadow_boxes * 8 * 4, 0.0f);
        std::size_t at = 0;
        for (const bbox_shadow& box : values.boxes)
            for (int k = 0; k < 8; ++k) {
                corners[at++] = static_cast<float>((k & 1) ? box.max[0] : box.min[0]);
                corners[at++] = static_cast<float>((k & 2) ? box.max[1] : box.min[1]);
                corners[at++] = static_cast<float>((k & 4) ? box.max[2] : box.min[2]);
                corners[at++] = 1.0f;
            }
        fp.set_parameter_array4(bbox_shadows_id, 0, static_cast<long>(max_shadow_boxes * 8), corners.data());
    }
    const auto& b = values.bbox_shadows_params;
    fp.set_parameter4(bbox_shadows_params_id, b[0], b[1], b[2], b[3]);
    if (values.alpha_texture != 0) {
        fp.set_texture(alpha_texture_id, values.alpha_texture);
        fp.set_parameter2(alpha_tex_ratio_id, values.alpha_tex_ratio[0], values.alpha_tex_ratio[1]);
    }
    const auto& m = values.mask_color_correction;
    fp.set_parameter4(mask_color_correction_id, m[0], m[1], m[2], m[3]);
    const auto& v = values.video_color_correction;
    fp.set_parameter4(video_color_correction_id, v[0], v[1], v[2], v[3]);
}

std::array<float, 4> projection_params_of(const primitive& p, bool use_blending)
{
    const auto* o = dynamic_cast<const object*>(&p);
    if (!o)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const std::int32_t mode = o->blend_mode_;
    const bool participates =
        use_blending && (mode == 0 || mode == 2 || mode == 4 || mode == 6) && !o->ignore_blending_;
    // A cropped texture is resized into the crop quad; otherwise splitting
    // tiles it while its option is on.
    float split = 0.0f;
    if (has_crop_quad(p))
        split = 2.0f;
    else if (o->splitting_ && config_singleton::get_toggle(menu_cs_canvas_splitting))
        split = 1.0f;
    return {participates ? 1.0f : 0.0f, mode == 3 ? 1.0f : 0.0f, o->tex_repeat_ ? 1.0f : 0.0f, split};
}

void draw_output_object(sg_renderer& renderer, primitive& p, const render_settings& settings,
                        const output_inputs& inputs, const std::array<double, 16>& projection,
                        const std::array<double, 16>& modelview, bool alpha_texture_valid)
{
    renderer_programs& programs = renderer.programs();
    gl::fragment_program& fp = programs.projector_fp;
    if (!fp.is_valid() || !programs.projector_vp.is_loaded())
        return;
    const auto* o = dynamic_cast<const object*>(&p);
    if (!o)
        return;
    monitoring::profile_scope section("sg_renderer::set_shader_reference_parameters()");
    fp.set_parameter4(blend_params_3_id, 0.0f, 0.0f, 0.0f, 0.0f);
    renderer.set_shader_reference_parameters(p, projection, modelview);

    // Without content the program shows the vertex colour; the ratio must
    // not stay from the object drawn before.
    gl::texture_rectangle* texture = p.get_texture();
    if (texture && texture->is_valid() && texture->get_width() > 0 && texture->get_height() > 0) {
        fp.set_texture(video_texture_id, texture->gl_id());
        fp.set_parameter2(video_tex_ratio_id, static_cast<float>(texture->get_width()),
                          static_cast<float>(texture->get_height()));
    } else {
        fp.set_parameter2(video_tex_ratio_id, 0.0f, 0.0f);
    }

    bool use_blending = inputs.use_alpha_texture && alpha_texture_valid;
    const blend_object_entry* entry = blending_entry_of(p, settings, inputs);
    if (entry) {
        use_blending = inputs.blending_on;
        renderer.set_shader_object_parameters(*entry, settings.view_primitive->get_id());
        const bool distortion =
            std::any_of(entry->records.begin(), entry->records.end(), [](const pov_record& r) { return r.distortion; });
        fp.set_parameter4(projection_params_2_id, distortion ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (has_crop_quad(p)) {
        const quad2d box = p.get_texture_box();
        const auto size = box.size();
        fp.set_parameter4(split_params_id, static_cast<float>(size[0]), static_cast<float>(size[1]),
                          static_cast<float>(box.vertex(0)[0]), static_cast<float>(box.vertex(0)[1]));
    }
    const std::array<double, 16> transform = row_major(p.get_world_matrix(true));
    fp.set_matrix(object_transform_id, transform.data());
    fp.set_parameter4(blend_params_id, static_cast<float>(p.get_opacity()), static_cast<float>(o->convergence_),
                      o->normal_based_blending_ ? 1.0f : 0.0f, static_cast<float>(o->blending_threshold_));
    fp.set_parameter4(blend_params_2_id, o->normal_culling_ ? 1.0f : 0.0f, o->normal_invert_ ? 1.0f : 0.0f,
                      o->comp_blend_mode_ != 0 ? 1.0f : 0.0f, 0.0f);
    const auto pp = projection_params_of(p, use_blending);
    fp.set_parameter4(projection_params_id, pp[0], pp[1], pp[2], pp[3]);

    programs.projector_vp.enable();
    fp.enable();
    render_params params;
    params.transparency = true;
    params.colour = {1.0, 1.0, 1.0, p.get_opacity()};
    p.render(&params);
    fp.disable();
    programs.projector_vp.disable();
}

} // namespace kesa::sg::render
