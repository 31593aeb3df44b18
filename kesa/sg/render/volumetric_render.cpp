// Volumetric models: the stack effects marked volumetric are drawn at the
// view's size and composited over the view with their blend mode and
// opacity.
#include <GL/glew.h>

#include <atomic>

#include "kesa/gl/blend_func.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/volumetric_model.h"

namespace kesa::sg {

namespace {

std::atomic<std::int32_t> viewport_origin_x{0};
std::atomic<std::int32_t> viewport_origin_y{0};

void publish_viewport_origin(std::int32_t x, std::int32_t y)
{
    viewport_origin_x.store(x, std::memory_order_relaxed);
    viewport_origin_y.store(y, std::memory_order_relaxed);
}

/// The enable bits, blend, depth and polygon state the compositing changes,
/// put back when it ends.
class compositing_state {
public:
    compositing_state() { glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT); }
    ~compositing_state() { glPopAttrib(); }
    compositing_state(const compositing_state&) = delete;
    compositing_state& operator=(const compositing_state&) = delete;
};

/// A unit quad over the whole viewport in the current colour.
void fill_view()
{
    gl::GFX::instance().push_ortho(0, 1, 0, 1, -1, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glVertex2f(0, 1);
    glEnd();
    gl::pop_matrices();
}

} // namespace

std::array<std::int32_t, 2> volumetric_model::get_viewport_origin()
{
    return {viewport_origin_x.load(std::memory_order_relaxed), viewport_origin_y.load(std::memory_order_relaxed)};
}

void volumetric_model::render(const render_params*)
{
    monitoring::profile_scope section("volumetric_model::render");
    const auto group = gl::push_debug_group("volumetric_model::render", 0);
    const compositing_state state;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const std::int32_t x = viewport[0];
    const std::int32_t y = viewport[1];
    const std::int32_t width = viewport[2];
    const std::int32_t height = viewport[3];
    if (width < 1 || height < 1)
        return;
    publish_viewport_origin(x, y);

    const auto stacks = media::fx::fx_registry::instance().get_live_instances(media::fx::stack_fx::type_name);
    for (media::fx::stack_fx* fx : stacks) {
        if (!fx || !fx->is_volumetric)
            continue;
        glColor4f(1, 1, 1, 1);
        volume_texture_.read_gl_buffer(x, y, width, height, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
        glColor4f(0, 0, 0, 1);
        fill_view();
        glColor4f(1, 1, 1, 1);
        fx->render(width, height);
        if (!volume_texture_.is_valid())
            continue;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        volume_texture_.draw(0, 0, 1, 1, true, false, false);
        // The stack's own result, or its pooled target's while "Render Target
        // Recycler" is on.
        const gl::texture* output = fx->get_output_texture();
        if (output && output->is_valid()) {
            glEnable(GL_BLEND);
            gl::apply_blend_func(fx->blend_mode_, fx->opacity_);
            std::unique_ptr<gl::texture> handle = output->clone();
            handle->draw(0, 0, 1, 1, true, false, false);
        }
        gl::apply_blend_func(1, 1.0f);
    }

    publish_viewport_origin(0, 0);
    glColor4f(1, 1, 1, 1);
}

} // namespace kesa::sg
