// The scene renderer's program set, its depth-map target and the pruning of
// depth maps no projector needs any more.
#include <GL/glew.h>

#include "kesa/monitoring/profiler.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render/projection_study.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/grid_texture_cache.h"
#include "kesa/sg/render/scene_shaders.h"
#include "kesa/sg/render/shadow_blender.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

sg_renderer::sg_renderer()
    : programs_(std::make_unique<render::renderer_programs>()),
      depth_renderer_(std::make_unique<render::depth_renderer>()),
      study_(std::make_unique<render::study_state>()),
      shadow_blender_(std::make_unique<render::shadow_blender>()),
      grid_textures_(std::make_unique<render::grid_texture_cache>())
{
}

sg_renderer::~sg_renderer() = default;

void sg_renderer::init_programs()
{
    if (programs_loaded_)
        return;
    // Set first: a program that fails to compile stays empty and is not
    // compiled again on every frame.
    programs_loaded_ = true;
    const std::string& scene = render::scene_source();
    render::renderer_programs& p = *programs_;
    p.shadow_vp.load(scene, "shadow_gl_vp");
    p.texture_rendering_vp.load(scene, "texture_rendering_vp");
    p.single_pass_fp.load_program(scene, "single_pass_fp");
    p.shading_vp.load(scene, "shading_gl_vp");
    p.shading_fp.load_program(scene, "shading_gl_fp");
    p.light_beam_fp.load_program(scene, "light_beam_fp");
    p.led_fp.load_program(scene, "led_gl_fp");
    p.tex_coord_fp.load_program(scene, "tex_coord_fp");
    p.color_invert_fp.load_program(scene, "color_invert_fp");
    p.projector_vp.load(render::projector_source(), "projector_render_vp");
    p.projector_fp.load_program(render::projector_source(), "projector_render_fp");
    p.led_processor_fp.load_program(render::led_processor_source(), "led_processor_render_fp");
}

void sg_renderer::request_depth_map(std::int32_t projector_id, bool requested)
{
    if (requested)
        depth_map_requests_[projector_id] = true;
    else
        depth_map_requests_.erase(projector_id);
}

namespace {

bool keeps_depth_map(const primitive& p)
{
    if (p.type() == projector_type)
        return true;
    if (p.type() != moving_light_type)
        return false;
    const auto* light = dynamic_cast<const virtual_camera*>(&p);
    return light && light->enable_shading_;
}

} // namespace

void sg_renderer::check_active_depth_maps(const std::vector<primitive*>& primitives)
{
    monitoring::profile_scope section("sg_renderer::check_active_depth_maps()");
    active_depth_maps_.clear();
    for (const primitive* p : primitives) {
        if (!p || !(p->get_opacity() > 0.0) || !keeps_depth_map(*p))
            continue;
        if (depth_map_requests_.count(p->get_id()))
            active_depth_maps_[p->get_id()] = true;
    }
    for (auto it = depth_maps_.begin(); it != depth_maps_.end();) {
        if (active_depth_maps_.count(it->first)) {
            ++it;
            continue;
        }
        it = depth_maps_.erase(it);
    }
}

namespace render {

depth_renderer::depth_renderer() = default;
depth_renderer::~depth_renderer() = default;

void depth_renderer::prepare(std::int32_t width, std::int32_t height)
{
    if (!texture_.is_valid() || texture_.get_width() != width || texture_.get_height() != height) {
        texture_.allocate(width, height, GL_RGB32F);
        framebuffer_.bind();
        framebuffer_.attach(texture_);
        framebuffer_.attach_depth();
        framebuffer_.unbind();
        ++allocations_;
    }
    if (width_ == 0 && height_ == 0) {
        vertex_program_.load(scene_source(), "depth_gl_vp");
        fragment_program_.load_program(scene_source(), "depth_gl_fp");
        ++program_loads_;
    }
    width_ = width;
    height_ = height;
}

} // namespace render

} // namespace kesa::sg
