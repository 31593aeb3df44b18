// The pieces of a control's geometry cache, and the vertex builders that
// register what they write: a half disc with a bar, and a label's frame.
#include <GL/glew.h>

#include <cmath>

#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

void item::add_draw_range(int list, const geometry_range_entry& range)
{
    if (list < 0)
        return;
    if (list >= static_cast<int>(geometry_cache_.size()))
        geometry_cache_.resize(static_cast<std::size_t>(list) + 1);
    geometry_cache_[static_cast<std::size_t>(list)].push_back(range);
}

void check_box::update_size()
{
    if (update_locked_)
        return;
    update_locked_ = true;
    if (auto_size_) {
        auto& fonts = font_manager::instance();
        const int tw = fonts.get_font(font_) ? fonts.text_width(text_, font_) : 0;
        size_.x = std::min(std::max(size_.y + tw + 4, min_size_.x), max_size_.x);
    }
    fit_text();
    if (parent_)
        parent_->update_size();
    update_locked_ = false;
}

namespace draw {

int add_half_disc_and_bar(std::vector<float>& rgbaxy, int segments, double start_offset, const rgba& colour,
                          double radius, point centre, point bar_position, point bar_size, item& it, int list)
{
    if (segments < 1)
        return 0;
    const int first = static_cast<int>(rgbaxy.size() / 6);
    auto vertex = [&](double x, double y) {
        rgbaxy.insert(rgbaxy.end(), {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                                     static_cast<float>(colour[2]), static_cast<float>(colour[3]),
                                     static_cast<float>(x), static_cast<float>(y)});
    };
    for (int j = 0; j <= segments; ++j) {
        const double angle = (j + start_offset) / segments * M_PI;
        vertex(centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle));
    }
    it.add_draw_range(list, {first, segments + 1, GL_TRIANGLE_FAN});
    const double x = bar_position.x, y = bar_position.y, w = bar_size.x, h = bar_size.y;
    vertex(x, y);
    vertex(x, y + h);
    vertex(x + w, y);
    vertex(x + w, y + h);
    it.add_draw_range(list, {first + segments + 1, 4, GL_TRIANGLE_STRIP});
    return segments + 5;
}

void add_frame_quads(std::vector<float>& xy, item& it, point position, point size)
{
    const int first = static_cast<int>(xy.size() / 2);
    const float x = static_cast<float>(position.x), y = static_cast<float>(position.y);
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    quad(xy, x, y, x + w, y + h);
    it.add_draw_range(0, {first, 4, GL_TRIANGLE_STRIP});
    quad(xy, x + 1, y + 1, x + w - 1, y + h - 1);
    it.add_draw_range(1, {first + 4, 4, GL_TRIANGLE_STRIP});
}

} // namespace draw
} // namespace kesa::kglui
