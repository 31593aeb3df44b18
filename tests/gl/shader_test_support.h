// Helpers of the shader and render-group GL tests: a small headless GL
// window with its context current, and quads drawn through the
// fixed-function vertex path.
#pragma once

#include <memory>

#include "gl_test_support.h"
#include "kesa/gl/gl_window.h"

namespace kesa::test {

inline constexpr int shader_test_size = 64;

/// A hidden 64 x 64 GL window on the headless window system, current.
inline std::unique_ptr<gl::gl_window> make_shader_test_window()
{
    use_window_system(window_system::headless);
    auto w = std::make_unique<gl::gl_window>("dummy", 0, 0, shader_test_size, shader_test_size, gl::ws_popup, false);
    w->init_gl(false, gl::rgba8, true);
    glViewport(0, 0, shader_test_size, shader_test_size);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return w;
}

/// A quad over the whole viewport in immediate mode, white, with texture
/// coordinates running from (0, 0) to (s, t).
inline void draw_fixed_function_quad(float s = 1.0f, float t = 1.0f)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(s, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(s, t);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, t);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

/// A rectangle texture `width` texels wide and one high.
inline GLuint make_rect_texture(const std::vector<rgba>& texels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, static_cast<GLsizei>(texels.size()), 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return texture;
}

/// Channel-wise equality within `tolerance` steps of 1/255.
inline bool near(const rgba& a, const rgba& b, int tolerance = 2)
{
    for (int i = 0; i < 4; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    }
    return true;
}

} // namespace kesa::test
