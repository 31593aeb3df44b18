// The menu bar's drawing: a theme-tinted strip, its titles clipped to its
// inside and its own text at the right end.
#include <GL/glew.h>

#include <algorithm>

#include "kesa/gl/gl_tools.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

void menu::draw_container(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("menu::container_draw()", 0);
    const point s = get_size();
    if (s.x <= 0 || s.y <= 0)
        return;
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(std::min(alpha, static_cast<double>(fade_)));
    if (minimized_)
        return;
    const int title_h = title_bar_visible_ ? get_title_bar_size().y : 0;
    const rgba& t = ui.theme_color();
    const float opacity = a * static_cast<float>(ui.widget_opacity());
    ui.set_theme_color(3, opacity, 0.4f, false);
    std::vector<float> strip;
    const float x0 = static_cast<float>(parent_ ? p.x + 1 : p.x);
    const float x1 = static_cast<float>(parent_ ? p.x + s.x - 1 : p.x + s.x);
    const float y0 = static_cast<float>(p.y + title_h / 2);
    const float y1 = static_cast<float>(p.y + s.y - title_h / 2);
    const rgba c{t[0] * 0.55, t[1] * 0.55, t[2] * 0.55, 1};
    for (const auto& [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}})
        strip.insert(strip.end(), {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                   opacity, x, y});
    ui.set_draw_color({1, 1, 1, 1}, 4, 1.0f, 1.0f, false);
    draw::colored(strip, 0, 4, GL_TRIANGLE_STRIP);

    const int m = std::min(edge_offset_, 1);
    const int vb = vertical_scroll_shown_ && vertical_scroll_bar_ ? vertical_scroll_bar_->get_width() + 2 : 0;
    const int hb = horizontal_scroll_shown_ && horizontal_scroll_bar_ ? horizontal_scroll_bar_->get_height() + 2 : 0;
    if (!zoomable_ && ui.ui_scale() < 1)
        ui.set_ui_scale(1);
    const draw::clip_scope clip({p.x + m, p.y + title_h + m}, {p.x + s.x - m - vb, p.y + s.y - m - hb}, zoomable_);
    if (clip.empty())
        return;
    draw_children(p, a);
    if (text_.empty())
        return;
    label& l = *title_;
    l.set_text(text_);
    l.set_zoomable_flag(zoomable_);
    const point ls = l.get_size();
    l.draw({p.x + s.x - ls.x, p.y + (s.y - ls.y) / 2}, a);
}

} // namespace kesa::kglui
