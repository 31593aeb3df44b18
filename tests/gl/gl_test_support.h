// Helpers of the GL tests (included by the GL test files only): the window
// system each test runs on, and pixel read-back.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "kesa/gl/platform/gl_platform.h"

namespace kesa::test {

using window_system = gl::platform::gl_platform::kind;

inline std::string window_system_name(const ::testing::TestParamInfo<window_system>& info)
{
    return info.param == window_system::headless ? "headless" : "window_system";
}

/// Selects the window system of the test (a GL test starts with no GL window).
inline void use_window_system(window_system which)
{
    ASSERT_TRUE(gl::platform::gl_platform::select(which));
    ASSERT_NE(gl::platform::gl_platform::get(), nullptr);
}

using rgba = std::array<std::uint8_t, 4>;

/// The RGBA bytes at (x, y) of the current context's read framebuffer.
inline rgba read_pixel(int x, int y)
{
    rgba p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

/// A new 1x1 RGBA texture holding `p`.
inline GLuint make_texture(const rgba& p)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return texture;
}

/// The RGBA bytes of level 0 of a 1x1 texture.
inline rgba read_texture(GLuint texture)
{
    rgba p{};
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

} // namespace kesa::test
