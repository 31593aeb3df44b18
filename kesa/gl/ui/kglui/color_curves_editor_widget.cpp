#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

color_curves_editor_widget::color_curves_editor_widget(const std::string& name, int id) : item(name, id)
{
    if (!(min_size_ == point{256, 256})) {
        set_min_size(256, 256);
        max_size_ = {std::max(max_size_.x, 256), std::max(max_size_.y, 256)};
        set_size(std::max(size_.x, 256), std::max(size_.y, 256));
    }
}

void color_curves_editor_widget::set_curves(const std::array<curve, 4>& curves)
{
    curves_ = curves;
    selected_point_ = {-1, -1, -1, -1};
    map_curves(graph_origin_, graph_size_);
}

void color_curves_editor_widget::map_curves(const point& origin, const point& size)
{
    graph_origin_ = origin;
    graph_size_ = size;
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        mapped_[c].clear();
        for (const auto& [x, y] : curves_[c])
            mapped_[c].emplace_back(size.x * x + origin.x, (1 - y) * size.y + origin.y);
    }
}

void color_curves_editor_widget::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("automation_curves_editor_widget::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = static_cast<float>(alpha);
    ui.set_draw_color({0, 0, 0, 1}, 4, a * background_opacity_, 1.0f, false);
    draw::fill(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.x + s.x),
               static_cast<float>(p.y + s.y));
    if (!(p == graph_origin_) || !(s == graph_size_))
        map_curves(p, s);
    const rgba colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (std::size_t c = 0; c < mapped_.size(); ++c) {
        if (mapped_[c].size() < 2)
            continue;
        const double v = channel_enabled_[c] ? 0.8 : 0.2;
        const rgba& k = colours[c];
        ui.set_draw_color({k[0] * v, k[1] * v, k[2] * v, 1}, 4, a, 1.0f, false);
        std::vector<gl::gl_vertex_v2f> line;
        for (const auto& [x, y] : mapped_[c])
            line.push_back({{static_cast<float>(x), static_cast<float>(y)}});
        gl::GFX::instance().draw_vertex_array(line, GL_LINE_STRIP);
    }
}

} // namespace kesa::kglui
