// Off-screen sizes beyond what the GL driver can allocate are clamped to it.
#include "kesa/gl/gl_limits.h"
#include "kesa/gl/ui/kglui/offscreen.h"
#include "tests/gl/gl_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

TEST(offscreen_size_gl, sizes_beyond_the_limits_are_clamped)
{
    use_window_system(window_system::headless);
    auto window = std::make_unique<gl::gl_window>("limits", 0, 0, 16, 16, gl::ws_popup, false);
    window->init_gl(false, gl::rgba8, true);
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    ASSERT_GT(max_texture, 0);
    log_capture logged;
    kglui::point size{100000, 50};
    ASSERT_TRUE(kglui::clamp_offscreen_size(size, "cached picture"));
    EXPECT_LE(size.x, max_texture);
    EXPECT_EQ(size.x, std::min(gl::max_texture_width(), gl::max_framebuffer_width()));
    EXPECT_EQ(size.y, 50);
    EXPECT_EQ(logged.containing("cached picture : 100000 x 50 is beyond the GL limits").size(), 1u);
}

} // namespace

} // namespace kesa::test
