// GL widgets on llvmpipe: what the application draws between the interface's
// begin and end calls lands in the widget's own texture.
#include <vector>

#include "kesa/gl/texture.h"
#include "kglui_test_support.h"
#include "tests/gl/gl_test_support.h"

namespace kesa::test {

namespace {

class widget_gl_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("gl widget", 0, 0, 64, 64, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
    }
    void TearDown() override
    {
        kglui_fixture::TearDown();
        window_.reset();
    }
    std::unique_ptr<gl::gl_window> window_;
};

TEST_F(widget_gl_test, renders_between_begin_and_end_into_its_texture)
{
    auto* panel = add_panel(5, 0, 0, 400, 300);
    auto* view = new widget_gl("view", 6, true, false, true, {0, 0});
    panel->add_item(view);
    view->set_size(40, 30);
    ASSERT_EQ(view->get_content_size(), (point{40, 30}));

    glViewport(0, 0, 64, 64);
    ASSERT_TRUE(ui().begin_gl_widget_render(5, 6));
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 10);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(ui().end_gl_widget_render(5, 6));

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64); // the window's viewport is back

    gl::texture_rectangle* texture = view->content_texture();
    ASSERT_TRUE(texture->is_valid());
    ASSERT_EQ(texture->get_width(), 40);
    ASSERT_EQ(texture->get_height(), 30);
    std::vector<std::uint8_t> pixels(40 * 30 * 4);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture->gl_id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(y * 40 + x) * 4];
        return rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(2, 2), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(30, 20), (rgba{0, 255, 0, 255}));
}

TEST_F(widget_gl_test, hidden_or_empty_widgets_are_not_rendered)
{
    auto* panel = add_panel(5, 0, 0, 400, 300);
    auto* view = new widget_gl("view", 6, true, true, true, {0, 0});
    panel->add_item(view);
    panel->set_visible(false);
    EXPECT_FALSE(ui().begin_gl_widget_render(5, 6));
    EXPECT_FALSE(ui().end_gl_widget_render(5, 6));
    panel->set_visible(true);
    EXPECT_FALSE(ui().begin_gl_widget_render(5, 99));
    // A body with no height left under the title bar has nothing to render into.
    view->set_min_size(0, 0);
    view->set_size(40, view->get_title_bar_size().y);
    EXPECT_LE(view->get_content_size().y, 0);
    EXPECT_FALSE(ui().begin_gl_widget_render(5, 6));
}

} // namespace

} // namespace kesa::test
