#include "kesa/gl/slac_pattern_renderer.h"

#include <GL/glew.h>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"

namespace kesa {

namespace {

struct pattern_store {
    gl::texture_3d texture{true};
    double parameter = 0;
};

pattern_store& store()
{
    static pattern_store* s = new pattern_store(); // released with the process
    return *s;
}

} // namespace

gl::texture_3d& slac_pattern_renderer::patterns() { return store().texture; }

std::int32_t slac_pattern_renderer::frame_count(const pattern_sequence& sequence) const
{
    const std::int32_t count = sequence.pattern_count();
    if (pattern_mode == 5 || pattern_mode == 6)
        return count;
    return count * (doubled ? 2 : 1) + 2 + (pattern_mode == 0 ? 1 : 0);
}

void slac_pattern_renderer::prerender(pattern_sequence& sequence)
{
    pattern_store& s = store();
    const std::int32_t frames = frame_count(sequence);
    const bool matches = s.texture.is_valid() && s.texture.get_width() == width && s.texture.get_height() == height &&
                         s.texture.get_depth() == frames;
    if (patterns_ready && matches && s.parameter == parameter)
        return;
    if (!matches || s.parameter != parameter) {
        s.parameter = parameter;
        s.texture.reset();
        s.texture.put_data(width, height, frames, 0, 0, nullptr, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE);
        gl::graphic_state_guard blend(engine::gs_blend);
        gl::graphic_state_guard blend_src(engine::gs_blend_src);
        gl::graphic_state_guard blend_dst(engine::gs_blend_dst);
        gl::graphic_state_guard color(engine::gs_current_color);
        gl::GFX& gfx = gl::GFX::instance();
        gfx.enable_blend(true);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gfx.set_color(1, 1, 1, 1);
        gl::framebuffer fb(0, false);
        fb.bind();
        fb.push_viewport(0, 0, width, height);
        for (std::int32_t i = 0; i < frames; ++i) {
            fb.attach_texture(s.texture, 0, i);
            gfx.clear_color_buffer();
            sequence.draw(i, width, height, parameter);
        }
        fb.pop_viewport();
        fb.unbind();
    }
    if (!fence.is_pending())
        fence.insert();
    patterns_ready = true;
}

} // namespace kesa
