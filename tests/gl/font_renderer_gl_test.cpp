// The font manager drawing through the GL layer: atlases uploaded as
// textures, text meshes drawn in the current matrices.
#include "kesa/gl/font_renderer.h"

#include <vector>

#include "gl_test_support.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gl_window.h"

using kesa::font_desc;
using kesa::font_manager;
using kesa::test::window_system;

namespace {

class font_renderer_test : public ::testing::Test {
protected:
    static constexpr int width = 200;
    static constexpr int height = 60;

    void SetUp() override
    {
        kesa::test::use_window_system(window_system::headless);
        window_ = std::make_unique<kesa::gl::gl_window>("dummy", 0, 0, width, height, kesa::gl::ws_popup, false);
        window_->init_gl(false, kesa::gl::rgba8, true);
        // The toolkit's pixel coordinates: y grows downward.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        font_manager::destroy_instance(); // releases the atlases with the context current
        window_.reset();
    }

    // Lit pixels of the framebuffer, in GL rows (row 0 at the bottom).
    std::vector<std::pair<int, int>> lit_pixels()
    {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(width * height * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        std::vector<std::pair<int, int>> lit;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                if (p[static_cast<std::size_t>((row * width + x) * 4)] > 128)
                    lit.emplace_back(x, row);
        return lit;
    }

    std::unique_ptr<kesa::gl::gl_window> window_;
};

TEST_F(font_renderer_test, plain_atlas_draws_the_text_where_asked)
{
    auto& fonts = font_manager::instance();
    fonts.set_sdf(false);
    const font_desc desc{"DejaVuSans", 24};
    const kesa::font_atlas* atlas = fonts.get_font(desc);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->rectangle_texture(), 0u);
    EXPECT_TRUE(glIsTexture(atlas->rectangle_texture()));

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Alignment 0: the line box's top-left corner at (20, 10).
    const auto mesh = fonts.draw_text("HH", 20.0f, 10.0f, desc, 0);
    EXPECT_EQ(mesh.vertex_count(), 12u);
    const auto lit = lit_pixels();
    ASSERT_FALSE(lit.empty());
    const int text_width = fonts.text_width("HH", desc);
    const int line = fonts.get_line_height(desc);
    for (auto [x, row] : lit) {
        const int y = height - 1 - row;
        EXPECT_GE(x, 20);
        EXPECT_LE(x, 20 + text_width);
        EXPECT_GE(y, 10);
        EXPECT_LE(y, 10 + line);
    }
    // The state the drawing changed is back as it was.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_FLOAT_EQ(modelview[12], 0.0f);
    EXPECT_FLOAT_EQ(modelview[13], 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(font_renderer_test, distance_field_atlas_uses_the_toolkit_text_program)
{
    auto& fonts = font_manager::instance();
    fonts.set_sdf(true);
    const font_desc desc{"DejaVuSans", 32};
    const kesa::font_atlas* atlas = fonts.get_font(desc);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->texture_name(), 0u);
    glBindTexture(GL_TEXTURE_2D, atlas->texture_name());
    GLint levels = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    EXPECT_EQ(levels, atlas->sdf_mip_levels());
    glBindTexture(GL_TEXTURE_2D, 0);

    std::vector<std::int32_t> modes;
    std::int32_t current = 1;
    kesa::gl::set_shader_mode_switch([&](std::int32_t mode) {
        modes.push_back(mode);
        std::int32_t previous = current;
        current = mode;
        return previous;
    });
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fonts.draw_text("II", 30.0f, 10.0f, desc, 0);
    kesa::gl::set_shader_mode_switch(nullptr);
    EXPECT_EQ(modes, (std::vector<std::int32_t>{3, 1}));
    EXPECT_FALSE(lit_pixels().empty()); // without the toolkit's program: the field itself
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
