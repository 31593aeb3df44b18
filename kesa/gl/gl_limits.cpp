#include "kesa/gl/gl_limits.h"

#include <GL/glew.h>

#include <atomic>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"

namespace kesa::gl {

namespace {

std::atomic<std::int32_t> max_texture_w{0};
std::atomic<std::int32_t> max_texture_h{0};
std::atomic<std::int32_t> max_texture_d{0};
std::atomic<std::int32_t> max_framebuffer_w{0};
std::atomic<std::int32_t> max_framebuffer_h{0};

} // namespace

void read_limits()
{
    GLint max_tex_wh = 0;
    GLint max_tex_d = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex_wh);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max_tex_d);
    KESA_ASSERT(max_tex_wh > 0);
    KESA_ASSERT(max_tex_d > 0);
    max_texture_w.store(max_tex_wh);
    max_texture_h.store(max_tex_wh);
    max_texture_d.store(max_tex_d);
    log_info() << string_utils::format_string("GL - Max texture size %d x %d x %d", max_tex_wh, max_tex_wh,
                                              max_tex_d);

    GLint max_fb_w = 0;
    GLint max_fb_h = 0;
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &max_fb_w);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &max_fb_h);
    if (glGetError() != GL_NO_ERROR)
        max_fb_w = max_fb_h = 0;
    KESA_ASSERT(max_fb_w > 0);
    KESA_ASSERT(max_fb_h > 0);
    KESA_ASSERT(max_fb_w == max_tex_wh);
    max_framebuffer_w.store(max_fb_w);
    max_framebuffer_h.store(max_fb_h);
    log_info() << string_utils::format_string("GL - Max framebuffer size %d x %d", max_fb_w, max_fb_h);
}

std::int32_t max_texture_width()
{
    return max_texture_w.load();
}

std::int32_t max_texture_height()
{
    return max_texture_h.load();
}

std::int32_t max_framebuffer_width()
{
    return max_framebuffer_w.load();
}

std::int32_t max_framebuffer_height()
{
    return max_framebuffer_h.load();
}

} // namespace kesa::gl
