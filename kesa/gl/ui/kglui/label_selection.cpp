// The edited label's caret and selection: one rectangle per display line
// between the anchor and the caret, blinking when empty, pulsing otherwise.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

std::vector<std::array<int, 4>> label::selection_rects() const
{
    std::vector<std::array<int, 4>> out;
    auto& fonts = font_manager::instance();
    const bool has_font = fonts.get_font(font_) != nullptr;
    const int fh = has_font ? fonts.get_line_height(font_) : 0;
    auto width = [&](const std::string& s) { return has_font ? fonts.text_width(s, font_) : 0; };
    auto a = line_column_of(selection_anchor_);
    auto c = line_column_of(caret_pos_);
    if (c < a)
        std::swap(a, c);
    const int h = get_height();
    const int count = static_cast<int>(label_text_lines_.size());
    const int k = (h - count * (fh + 2)) / 2;
    const int first = label_text_lines_.empty() ? 0 : a.first;
    const int last = label_text_lines_.empty() ? 0 : c.first;
    for (int line = first; line <= last; ++line) {
        static const std::string none;
        const std::string& t =
            label_text_lines_.empty() ? none : label_text_lines_[static_cast<std::size_t>(line)].label_string_;
        const int from = line == first ? std::min(a.second, static_cast<int>(t.size())) : 0;
        const int to = line == last ? std::min(c.second, static_cast<int>(t.size())) : static_cast<int>(t.size());
        const int line_width = label_text_lines_.empty() ? 0 : label_text_lines_[static_cast<std::size_t>(line)].label_width;
        const int left = line_offset_x(line_width) + width(t.substr(0, static_cast<std::size_t>(from)));
        const int w = std::max(1, width(t.substr(static_cast<std::size_t>(from),
                                                 static_cast<std::size_t>(std::max(0, to - from)))));
        int top = line * fh + 1;
        if (text_alignment_.y == 0 && k >= 0 && h >= line * fh + 1 + fh + 2 + k)
            top += k - 1;
        out.push_back({left, top, w, fh + 2});
    }
    return out;
}

void label::draw_selection(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    if (selection_anchor_ == caret_pos_)
        ui.set_theme_color(3, blink_counter_ % 60 < 30 ? a : 0.0f, 0.5f, false);
    else
        ui.set_theme_color(3, a, static_cast<float>(0.6 + 0.4 * (0.5 + 0.25 * std::sin(blink_counter_ / 15.0))),
                           false);
    for (const auto& r : selection_rects()) {
        std::vector<float> xy;
        const float x0 = static_cast<float>(p.x + r[0]);
        const float y0 = static_cast<float>(p.y + r[1]);
        draw::quad(xy, x0, y0, x0 + static_cast<float>(r[2]), y0 + static_cast<float>(r[3]));
        draw::vertices(xy, 0, 4, GL_TRIANGLE_STRIP);
    }
}

} // namespace kesa::kglui
