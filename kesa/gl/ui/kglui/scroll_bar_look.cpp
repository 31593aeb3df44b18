// The scroll-bar look of the slider (style 6): a track between a back and a
// forward button with a thumb scaled to the visible part of the parent. A
// vertical bar keeps its length in its width and is drawn turned a quarter
// about its corner, so that it runs down inside its rectangle.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

double slider::visible_fraction() const
{
    const container* c = get_parent();
    if (!c)
        return 0.2;
    const point content = c->get_content_size();
    const point shown = c->get_size();
    const bool scrolls = vertical_ ? c->vertical_bar_shown() : c->horizontal_bar_shown();
    const int total = vertical_ ? content.y : content.x;
    const int visible = vertical_ ? shown.y : shown.x;
    if (!scrolls || total <= 0)
        return 1.0;
    return std::clamp(1.0 - static_cast<double>(total - visible) / total, 0.0, 1.0);
}

std::vector<std::array<float, 4>> slider::scroll_bar_parts() const
{
    const float length = static_cast<float>(size_.x);
    const float thick = static_cast<float>(size_.y);
    const float b = thick + 5;
    const float track = std::max(0.0f, length - 2 * thick - 10);
    const double v = visible_fraction();
    const double position = std::isfinite(value_) ? std::clamp(value_, 0.0, 1.0) : 0.0;
    const float t = static_cast<float>(std::trunc((1 - v) * position * track)) + thick + 5;
    const float thumb = static_cast<float>(v * track);
    return {
        {0, 0, length, thick},                       // track
        {0, 0, b, thick},                            // back button
        {b, 0, b + 1, thick},                        // first separator
        {t, 0, t + thumb, thick},                    // thumb
        {length - b, 0, length, thick},              // forward button
        {length - 2, 0, length, thick},              // end strip
        {length - b - 1, 0, length - b, thick},      // second separator
    };
}

void slider::draw_scroll_bar(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha * 4);
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    const float thick = static_cast<float>(size_.y);
    // Along the bar u, across it v: a vertical bar maps (u, v) to
    // (x + thick - v, y + u), the quarter turn about its corner.
    auto fill_part = [&](const std::array<float, 4>& r) {
        if (vertical_)
            draw::fill(x + thick - r[3], y + r[0], x + thick - r[1], y + r[2]);
        else
            draw::fill(x + r[0], y + r[1], x + r[2], y + r[3]);
    };
    const rgba light{0.1764, 0.1764, 0.1764, 1};
    const rgba grey_40{0.4, 0.4, 0.4, 1};
    const rgba grey_55{0.55, 0.55, 0.55, 1};
    const rgba active{0.2313, 0.3686, 0.5372, 1};
    auto part_colour = [&](int part, const rgba& rest) -> const rgba& {
        if (active_part_ == part && (part != 2 || pressed_))
            return active;
        if (hovered_part_ == part)
            return grey_55;
        return rest;
    };
    const auto parts = scroll_bar_parts();
    ui.set_draw_color(light, 4, a, 1.0f, false);
    fill_part(parts[0]);
    ui.set_draw_color(part_colour(1, light), 4, a, 1.0f, false);
    fill_part(parts[1]);
    ui.set_draw_color(grey_40, 4, a, 1.0f, false);
    fill_part(parts[2]);
    fill_part(parts[6]);
    ui.set_draw_color(part_colour(2, grey_40), 4, a, 1.0f, false);
    fill_part(parts[3]);
    ui.set_draw_color(part_colour(3, light), 4, a, 1.0f, false);
    fill_part(parts[4]);
}

} // namespace kesa::kglui
