// A drawing surface for the scene-renderer GL tests: an FBO of a chosen size
// with a float or 8-bit colour buffer and a 24-bit depth buffer, on the
// headless test window.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <vector>

#include "kesa/sg/view_control.h"
#include "tests/gl/gl_test_support.h"

namespace kesa::test {

class scene_surface {
public:
    scene_surface(int width, int height, GLenum colour_format = GL_RGBA8) : width_(width), height_(height)
    {
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(colour_format), width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, width, height);
    }
    ~scene_surface()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteTextures(1, &colour_);
    }
    scene_surface(const scene_surface&) = delete;
    scene_surface& operator=(const scene_surface&) = delete;

    bool complete() const { return complete_; }

    void clear(float r = 0, float g = 0, float b = 0, float a = 0)
    {
        glClearColor(r, g, b, a);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    /// Pixel (x, y), y up, as floats.
    std::array<float, 4> at(int x, int y) const
    {
        std::array<float, 4> p{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, p.data());
        return p;
    }

    /// The whole surface in bytes, bottom row first.
    std::vector<rgba> pixels() const
    {
        std::vector<rgba> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
    GLuint fbo_ = 0;
    bool complete_ = false;
};

/// Row-major 4 x 4 product a · b.
inline std::array<double, 16> mul4(const std::array<double, 16>& a, const std::array<double, 16>& b)
{
    std::array<double, 16> r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

/// Row-major perspective of a vertical field of view (degrees).
inline std::array<double, 16> perspective(double fovy, double aspect, double near, double far)
{
    const double f = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360.0);
    return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), 2 * far * near / (near - far), 0, 0, -1, 0};
}

/// Row-major translation.
inline std::array<double, 16> translate(double x, double y, double z)
{
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

/// Loads a row-major matrix into the current GL matrix.
inline void load_row_major(const std::array<double, 16>& m)
{
    double c[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c[j * 4 + i] = m[i * 4 + j];
    glLoadMatrixd(c);
}

/// Pixel of a world point seen through `view` at aspect 1 on a square
/// target of `side` pixels (x right, y up).
inline std::array<int, 2> pixel_of(kesa::sg::view_control& view, const kesa::sg::vec3& point, int side)
{
    kesa::math::matrix4 projection, modelview;
    view.compute_matrices(kesa::sg::affine3x4{}, view.get_pose(), 1.0, kesa::math::matrix4{}, projection, modelview);
    const auto m = kesa::math::multiply(projection, modelview);
    double clip[4] = {0, 0, 0, 0};
    for (std::size_t r = 0; r < 4; ++r)
        clip[r] = m(r, 0) * point[0] + m(r, 1) * point[1] + m(r, 2) * point[2] + m(r, 3);
    return {static_cast<int>((clip[0] / clip[3] * 0.5 + 0.5) * side),
            static_cast<int>((clip[1] / clip[3] * 0.5 + 0.5) * side)};
}

} // namespace kesa::test
