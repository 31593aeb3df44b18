#include "kesa/gl/ui/kglui/control_draw.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui::draw {

void quad(std::vector<float>& xy, float x0, float y0, float x1, float y1)
{
    xy.insert(xy.end(), {x0, y0, x0, y1, x1, y0, x1, y1});
}

void vertices(const std::vector<float>& xy, int first, int count, std::uint32_t primitive)
{
    if (first < 0 || count <= 0 || static_cast<std::size_t>(first + count) * 2 > xy.size())
        return;
    std::vector<gl::gl_vertex_v2f> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<std::size_t>(i)] = {{xy[static_cast<std::size_t>(2 * (first + i))],
                                           xy[static_cast<std::size_t>(2 * (first + i) + 1)]}};
    gl::GFX::instance().draw_vertex_array(v, primitive);
}

void colored(const std::vector<float>& rgbaxy, int first, int count, std::uint32_t primitive)
{
    if (first < 0 || count <= 0 || static_cast<std::size_t>(first + count) * 6 > rgbaxy.size())
        return;
    std::vector<gl::gl_vertex_c4f_v2f> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float* src = &rgbaxy[static_cast<std::size_t>(6 * (first + i))];
        v[static_cast<std::size_t>(i)] = {{src[0], src[1], src[2], src[3]}, {src[4], src[5]}};
    }
    gl::GFX::instance().draw_vertex_array(v, primitive);
}

void textured(const std::vector<float>& uvxy, std::uint32_t primitive, gl::texture& t,
              const std::function<void()>& colour)
{
    auto& ui = kglui_interface::instance();
    const int previous = ui.shader_mode();
    ui.set_texture(t);
    colour();
    const bool rect = t.is_rectangle_type();
    const float su = rect ? static_cast<float>(t.width()) : 1.0f;
    const float sv = rect ? static_cast<float>(t.height()) : 1.0f;
    std::vector<gl::gl_vertex_t2f_v2f> v;
    for (std::size_t i = 0; i + 3 < uvxy.size(); i += 4)
        v.push_back({{uvxy[i] * su, uvxy[i + 1] * sv}, {uvxy[i + 2], uvxy[i + 3]}});
    glActiveTexture(GL_TEXTURE0);
    t.bind();
    gl::GFX::instance().draw_vertex_array(v, primitive);
    t.unbind();
    if (ui.shader_mode() != previous)
        ui.set_shader_mode(previous);
}

void picture(gl::texture& t, float x, float y, float w, float h, const std::function<void()>& colour)
{
    auto& ui = kglui_interface::instance();
    const int previous = ui.shader_mode();
    ui.set_texture(t);
    colour();
    t.draw(x, y, w, h, false, false, false);
    if (ui.shader_mode() != previous)
        ui.set_shader_mode(previous);
}

void fill(float x0, float y0, float x1, float y1)
{
    gl::GFX::instance().fill_rect_corners(x0, y0, x1, y1);
}

point aligned_text_offset(point s, int text_w, int font_h, int text_h, point alignment)
{
    point d{s.x / 2 - text_w / 2, s.y / 2 + font_h / 2};
    if (alignment.x == 1)
        d.x = 4;
    else if (alignment.x == 2)
        d.x = s.x - text_w - 4;
    if (alignment.y == 1)
        d.y = s.y - text_h - 4;
    else if (alignment.y == 2)
        d.y = 4;
    return d;
}

gl::texture* skin_picture(int type, int state)
{
    gl::texture* t = nullptr;
    if (!kglui_interface::instance().get_skin().get_texture(type, state, 0, t) || !t || !t->is_valid())
        return nullptr;
    return t;
}

clip_scope::clip_scope(point a, point b, bool zoomable)
{
    auto& ui = kglui_interface::instance();
    auto& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect old;
    scissor.get(old, kept_enabled_);
    kept_[0] = old.x;
    kept_[1] = old.y;
    kept_[2] = old.width;
    kept_[3] = old.height;
    const point p = zoomable ? ui.to_screen(a) : ui.to_screen_fixed(a);
    const point q = zoomable ? ui.to_screen(b) : ui.to_screen_fixed(b);
    const int H = ui.screen_height();
    int x0 = p.x, y0 = H - q.y, x1 = q.x, y1 = H - p.y;
    const int cx0 = kept_enabled_ ? old.x : 0;
    const int cy0 = kept_enabled_ ? old.y : 0;
    const int cx1 = kept_enabled_ ? old.x + old.width : ui.screen_width();
    const int cy1 = kept_enabled_ ? old.y + old.height : H;
    x0 = std::max(x0, cx0);
    y0 = std::max(y0, cy0);
    x1 = std::min(x1, cx1);
    y1 = std::min(y1, cy1);
    empty_ = x1 <= x0 || y1 <= y0;
    if (empty_)
        return;
    scissor.set_rect(x0, y0, x1 - x0, y1 - y0);
    scissor.set_enabled(true);
}

clip_scope::~clip_scope()
{
    if (empty_)
        return;
    auto& scissor = gl::scissor_state::instance();
    scissor.set_rect(kept_[0], kept_[1], kept_[2], kept_[3]);
    scissor.set_enabled(kept_enabled_);
}

text_color_swap::text_color_swap(bool use_default, const rgba& own) : kept_(kglui_interface::instance().text_color())
{
    if (!use_default)
        kglui_interface::instance().set_text_color(own);
}

text_color_swap::~text_color_swap()
{
    kglui_interface::instance().set_text_color(kept_);
}

} // namespace kesa::kglui::draw
