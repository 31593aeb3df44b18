// A drawing surface for the GL tests of the immediate-mode helpers: a 64x64
// RGBA8 framebuffer, cleared to black, with a y-up pixel projection (pixel
// (x, y) covers x..x+1, y..y+1) and helpers to read what was drawn.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <vector>

#include "tests/gl/gl_test_support.h"

namespace kesa::test {

class draw_fixture : public texture_fixture {
protected:
    static constexpr int size = 64;

    void SetUp() override
    {
        texture_fixture::SetUp();
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, size, size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, size, 0, size, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_MULTISAMPLE);
        clear();
    }

    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &target_);
        texture_fixture::TearDown();
    }

    static void clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    /// The whole surface, bottom row first.
    static std::vector<rgba> pixels()
    {
        std::vector<rgba> out(static_cast<std::size_t>(size) * size);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    static rgba at(const std::vector<rgba>& image, int x, int y)
    {
        return image[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)];
    }

    /// How many pixels are not black.
    static int lit_count()
    {
        int n = 0;
        for (const rgba& p : pixels())
            n += p != rgba{0, 0, 0, 0};
        return n;
    }

    GLuint target_ = 0;
    GLuint fbo_ = 0;
};

inline constexpr rgba blank{0, 0, 0, 0};
inline constexpr rgba white{255, 255, 255, 255};

} // namespace kesa::test
