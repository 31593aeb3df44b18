// Draws one output window on the calling thread and reads its back buffer,
// for the GL tests of the views and what they draw.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/sivrel_dialog.h"
#include "app/views.h"
#include "kesa/gl/gl_context.h"

namespace kesa::test {

struct rgb {
    int r, g, b;
};

/// The window's back buffer after one draw (RGBA, bottom-up); the views'
/// shared context is current again afterwards.
inline std::vector<std::uint8_t> draw_and_read_window(sivrel_dialog& d, views& v)
{
    EXPECT_TRUE(d.get_context().make_current());
    d.internal_draw();
    const int w = d.client_width(), h = d.client_height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    d.get_context().swap_buffers();
    v.get_shared_gl_context()->make_current();
    return pixels;
}

inline rgb pixel_at(const std::vector<std::uint8_t>& p, int width, int x, int y)
{
    const std::size_t i = static_cast<std::size_t>((y * width + x) * 4);
    return {p[i], p[i + 1], p[i + 2]};
}

} // namespace kesa::test
