// The caret and selection of a label in edit mode: a blinking 1-pixel caret
// or a pulsing highlight over the selected part of every display line.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui::draw {

void label_selection(label& l, const point& p, double alpha)
{
    auto& fonts = font_manager::instance();
    const font_description& font = l.get_font();
    if (!fonts.get_font(font) || l.lines().empty())
        return;
    auto& ui = kglui_interface::instance();
    const int blink = l.blink_counter_;
    const auto a = l.line_column_of(l.selection_anchor_);
    const auto c = l.line_column_of(l.caret_pos_);
    if (a == c)
        ui.set_theme_color(3, blink % 60 < 30 ? static_cast<float>(alpha) : 0.0f, 0.5f, false);
    else
        ui.set_theme_color(3, static_cast<float>(alpha),
                           static_cast<float>(0.6 + 0.4 * (0.5 + 0.25 * std::sin(blink / 15.0))), false);
    const auto start = std::min(a, c);
    const auto end = std::max(a, c);
    const int font_h = fonts.get_line_height(font);
    const int count = static_cast<int>(l.lines().size());
    const int height = l.get_size().y;
    const int shift = (height - count * (font_h + 2)) / 2;
    std::vector<float> xy;
    for (int k = std::max(0, start.first); k <= std::min(end.first, count - 1); ++k) {
        const std::string& text = l.lines()[static_cast<std::size_t>(k)].label_string_;
        const int length = static_cast<int>(text.size());
        const int from = std::clamp(k == start.first ? start.second : 0, 0, length);
        const int to = std::clamp(k == end.first ? end.second : length, from, length);
        const int left = p.x + l.line_offset_x(l.lines()[static_cast<std::size_t>(k)].label_width) +
                         fonts.text_width(text.substr(0, static_cast<std::size_t>(from)), font);
        const int width =
            std::max(1, fonts.text_width(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)), font));
        int top = p.y + k * font_h + 1;
        // A centred block sits lower; the rows follow it while they fit.
        if (l.get_text_alignment().y == 0 && shift >= 0 && height >= k * font_h + 1 + font_h + 2 + shift)
            top += shift - 1;
        xy.clear();
        quad(xy, static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
             static_cast<float>(top + font_h + 2));
        vertices(xy, 0, 4, GL_TRIANGLE_STRIP);
    }
}

} // namespace kesa::kglui::draw
