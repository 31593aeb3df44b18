// The time code module's 330 x 64 display: the current source's time code
// drawn with the font renderer and copied into the module's texture, which
// the display image of its panel shows.
#include <GL/glew.h>

#include "kesa/font/font_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/show/panel_lookup.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/time_follow.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {
constexpr int display_width = 330;
constexpr int display_height = 64;
constexpr int display_panel_offset = 70;

bool display_panel_shown(const time_code_interface& module)
{
    return module.base_event_id_ != unset_id && is_container_shown(module.base_event_id_ + display_panel_offset);
}
} // namespace

void draw_time_code_display(show_interface& show, std::int64_t now_ms)
{
    time_code_interface& module = show.get_show_controller().time_code_interface_;
    if (!module.texture_)
        return;
    const time_code_display d = time_code_display_state(show, now_ms);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    GLint blend_func[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_func[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_func[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_func[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_func[3]);

    glViewport(0, 0, display_width, display_height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, display_width, display_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glColor4d(d.colour[0], d.colour[1], d.colour[2], d.colour[3]);
    font_manager& fonts = font_manager::instance();
    const font_desc desc{"trebuc", 48};
    const float x = static_cast<float>(display_width - fonts.text_width(d.text, desc)) / 2.0f;
    // Alignment 6: left, the line's bottom on y.
    fonts.draw_text(d.text, x, static_cast<float>(display_height), desc, 6);
    module.texture_->read_gl_buffer(0, 0, display_width, display_height, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glBlendFuncSeparate(static_cast<GLenum>(blend_func[0]), static_cast<GLenum>(blend_func[1]),
                        static_cast<GLenum>(blend_func[2]), static_cast<GLenum>(blend_func[3]));
    if (!blend)
        glDisable(GL_BLEND);
    if (depth)
        glEnable(GL_DEPTH_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glColor4d(1.0, 1.0, 1.0, 1.0);
}

void render_ltc(show_interface& show)
{
    refresh_time_code_sources(show);
    if (display_panel_shown(show.get_show_controller().time_code_interface_))
        draw_time_code_display(show, static_cast<std::int64_t>(timing::get_time_ms()));
}

} // namespace kesa::show
