// The scene renderer's Cg programs and its depth-map target, kept out of
// sg_renderer.h so that the scene graph's users need no program headers.
#pragma once

#include <cstdint>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/cg/vertex_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"

namespace kesa::sg::render {

/// The program members, in declaration order.
struct renderer_programs {
    gl::vertex_program shadow_vp;
    gl::vertex_program texture_rendering_vp;
    gl::fragment_program single_pass_fp;
    gl::fragment_program light_beam_fp;
    gl::fragment_program led_fp;
    gl::fragment_program tex_coord_fp;
    gl::fragment_program color_invert_fp;
    gl::vertex_program shading_vp;
    gl::fragment_program shading_fp;
    gl::vertex_program projector_vp;
    gl::fragment_program projector_fp;
    gl::fragment_program led_processor_fp;
    /// Loaded by the projector 3D view on first use.
    gl::fragment_program display_float_tex_fp;
};

/// The per-projector depth-map render target: a float colour texture with a
/// 24-bit depth buffer, and the programs that write eye depth / 100 into it.
class depth_renderer {
public:
    depth_renderer();
    ~depth_renderer();

    /// Makes the target w x h (GL_RGB32F colour, GL_DEPTH_COMPONENT24) and
    /// loads the depth programs on the first call. The context must be current.
    void prepare(std::int32_t width, std::int32_t height);

    gl::vertex_program& get_vertex_program() { return vertex_program_; }
    gl::fragment_program& get_fragment_program() { return fragment_program_; }
    gl::framebuffer& get_framebuffer() { return framebuffer_; }
    const gl::texture_rectangle& get_texture() const { return texture_; }
    /// The 3D texture whose slices (one per projector) the passes bind.
    gl::texture_3d& get_depth_tex() { return depth_tex_; }
    std::int32_t get_width() const { return width_; }
    std::int32_t get_height() const { return height_; }
    /// How often the target was (re)allocated and the programs loaded.
    int allocations() const { return allocations_; }
    int program_loads() const { return program_loads_; }

private:
    gl::vertex_program vertex_program_;
    gl::fragment_program fragment_program_;
    gl::framebuffer framebuffer_;
    gl::texture_rectangle texture_{true};
    gl::texture_3d depth_tex_{true};
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    int allocations_ = 0;
    int program_loads_ = 0;
};

} // namespace kesa::sg::render
