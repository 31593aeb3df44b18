// GL widgets: panels whose body shows what the application rendered into
// their own texture.
#include <GL/glew.h>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/offscreen.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

widget_gl::widget_gl(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                     point position)
    : container(name, id, visible, title_bar_visible, fixed, position),
      content_texture_(std::make_unique<gl::texture_rectangle>(true)),
      content_framebuffer_(std::make_unique<gl::framebuffer>(4, true))
{
    edge_offset_ = 0;
    update_size();
    update_title_width();
    set_panel_min_size();
    set_size(320, 240);
}

void widget_gl::compute_layout()
{
    update_title_width();
    content_size_ = get_content_size();
}

void widget_gl::draw_children(const point& p, double alpha)
{
    if (!content_texture_->is_valid())
        return;
    auto& ui = kglui_interface::instance();
    const int previous = ui.shader_mode();
    ui.set_texture(*content_texture_);
    ui.set_theme_color(0, static_cast<float>(alpha), 1.0f, ignore_global_brightness_);
    const int title = is_title_bar_visible() ? get_title_bar_size().y : 0;
    const point s = get_content_size();
    // The content was rendered with GL's bottom-up rows: a negative height stands it upright.
    content_texture_->draw(static_cast<float>(p.x + edge_offset_), static_cast<float>(p.y + title + edge_offset_ + s.y),
                           static_cast<float>(s.x), -static_cast<float>(s.y), false, false, false);
    ui.set_shader_mode(previous);
}

bool widget_gl::on_mouse_event(const mouse_event& e)
{
    if (container::on_mouse_event(e))
        return true;
    if (e.button != 0)
        return false;
    if (e.state == 0) {
        emit_event(1);
        return true;
    }
    if (e.state == 4) {
        emit_event(5);
        return true;
    }
    return false;
}

void widget_gl::on_mouse_leave()
{
    hovered_ = false;
    system::set_cursor(system::get_mouse(), 32512);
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
    content_framebuffer_->blit_resolve();
    content_framebuffer_->unbind();
    glViewport(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]);
}

} // namespace kesa::kglui
