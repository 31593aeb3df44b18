// GL widgets: panels whose body shows what the application rendered into
// their own texture.
#include <GL/glew.h>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/offscreen.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

widget_gl::widget_gl(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                     point position)
    : widget(name, id, visible, title_bar_visible, fixed, position),
      content_texture_(std::make_unique<gl::texture_rectangle>(true)),
      content_framebuffer_(std::make_unique<gl::framebuffer>(0, true))
{
    edge_offset_ = 0;
    update_size();
    set_size(320, 240);
}

widget_gl::~widget_gl()
{
    if (rendering_)
        end_render();
}

point widget_gl::get_content_size() const
{
    const int title = is_title_bar_visible() ? get_title_bar_size().y : 0;
    const point size = get_size();
    return {size.x - 2 * edge_offset_, size.y - 2 * edge_offset_ - title};
}

bool widget_gl::begin_render()
{
    if (rendering_)
        return false;
    point size = get_content_size();
    if (!clamp_offscreen_size(size, "kglui GL widget"))
        return false;
    content_texture_->ensure_size(size.x, size.y, GL_RGBA8);
    if (!content_texture_->is_valid())
        return false;
    content_framebuffer_->bind();
    content_framebuffer_->attach_texture(*content_texture_);
    glGetIntegerv(GL_VIEWPORT, saved_viewport_);
    glViewport(0, 0, size.x, size.y);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    rendering_ = true;
    return true;
}

void widget_gl::end_render()
{
    if (!rendering_)
        return;
    rendering_ = false;
    content_framebuffer_->unbind();
    glViewport(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]);
}

} // namespace kesa::kglui
