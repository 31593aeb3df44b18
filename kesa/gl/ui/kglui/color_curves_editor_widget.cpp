#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

namespace {

constexpr double pick_radius = 15.0;

} // namespace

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
    rebuild_handles();
}

void color_curves_editor_widget::map_curves(const point& origin, const point& size)
{
    graph_origin_ = origin;
    graph_size_ = size;
    rebuild_handles();
}

void color_curves_editor_widget::rebuild_handles()
{
    const double w = graph_size_.x;
    const double h = graph_size_.y;
    const auto to_screen = [&](const gl::splines::vec2& p) {
        return gl::splines::vec2{graph_origin_.x + w * p[0], graph_origin_.y + (1.0 - p[1]) * h};
    };
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        std::vector<gl::splines::vec2> points;
        points.reserve(curves_[c].size());
        for (const auto& [x, y] : curves_[c])
            points.push_back({x, y});
        handles_[c] = gl::splines::make_smooth_curve(points);
        mapped_[c].clear();
        for (auto& p : handles_[c]) {
            p.position = to_screen(p.position);
            p.ease_in = to_screen(p.ease_in);
            p.ease_out = to_screen(p.ease_out);
            mapped_[c].emplace_back(p.position[0], p.position[1]);
        }
    }
}

void color_curves_editor_widget::pick(const point& screen)
{
    for (std::size_t c = 0; c < handles_.size(); ++c) {
        selected_point_[c] = -1;
        if (!channel_enabled_[c])
            continue;
        for (std::size_t i = 0; i < handles_[c].size(); ++i) {
            const auto& p = handles_[c][i].position;
            if (std::abs(p[0] - screen.x) < pick_radius && std::abs(p[1] - screen.y) < pick_radius) {
                selected_point_[c] = static_cast<int>(i);
                grabbed_handle_[c] = handles_[c][i];
                break;
            }
        }
    }
}

void color_curves_editor_widget::keep_sorted(std::size_t c, std::size_t i)
{
    curve& points = curves_[c];
    while (i > 1 && points[i].first < points[i - 1].first) {
        std::swap(points[i], points[i - 1]);
        --i;
    }
    while (points.size() >= 2 && i < points.size() - 2 && points[i].first > points[i + 1].first) {
        std::swap(points[i], points[i + 1]);
        ++i;
    }
    selected_point_[c] = static_cast<int>(i);
}

bool color_curves_editor_widget::add_points(const mouse_event& e)
{
    const double w = get_width();
    const double h = get_height();
    if (w <= 0.0 || h <= 0.0)
        return false;
    bool added = false;
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        if (!channel_enabled_[c] || selected_point_[c] != -1)
            continue;
        curves_[c].emplace_back(e.local.x / w, 1.0 - e.local.y / h);
        rebuild_handles();
        pick(e.position);
        // The new point is the last one; the pick may have found an older
        // point first when both lie under the pointer.
        keep_sorted(c, curves_[c].size() - 1);
        added = true;
    }
    if (added)
        rebuild_handles();
    return added;
}

bool color_curves_editor_widget::drag(const mouse_event& e)
{
    const double w = graph_size_.x;
    const double h = graph_size_.y;
    if (graph_size_.x == 0 || graph_size_.y == 0)
        return false;
    bool moved = false;
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        const int i = selected_point_[c];
        if (i < 0 || i >= static_cast<int>(curves_[c].size()))
            continue;
        const double dx = e.position.x - e.press_position.x;
        const double dy = e.position.y - e.press_position.y;
        const auto& grabbed = grabbed_handle_[c].position;
        auto& p = curves_[c][static_cast<std::size_t>(i)];
        if (i > 0 && i + 1 < static_cast<int>(curves_[c].size()))
            p.first = std::clamp((dx + grabbed[0] - graph_origin_.x) / w, 0.0, 1.0);
        p.second = std::clamp(1.0 - (dy + grabbed[1] - graph_origin_.y) / h, 0.0, 1.0);
        keep_sorted(c, static_cast<std::size_t>(i));
        moved = true;
    }
    if (moved) {
        rebuild_handles();
        raise_curves_event(false);
    }
    return moved;
}

bool color_curves_editor_widget::on_mouse_event(const mouse_event& e)
{
    if (e.state == 5 || e.state == 6 || e.button == 1)
        return true;
    if (e.button == 0) {
        if (e.state == 0 || e.state == 4) {
            pick(e.position);
            if (add_points(e))
                raise_curves_event(true);
            else
                raise_curves_event(e.state == 0);
            return true;
        }
        if (e.state == 3) {
            drag(e);
            return true;
        }
        if (e.state == 1) {
            selected_point_ = {-1, -1, -1, -1};
            return true;
        }
        return false;
    }
    if (e.button == 2) {
        if (e.state == 0) {
            pick(e.position);
            bool removed = false;
            for (std::size_t c = 0; c < curves_.size(); ++c) {
                const int i = selected_point_[c];
                if (i > 0 && i + 1 < static_cast<int>(curves_[c].size())) {
                    curves_[c].erase(curves_[c].begin() + i);
                    selected_point_[c] = -1;
                    removed = true;
                }
            }
            if (removed) {
                rebuild_handles();
                raise_curves_event(true);
            }
            return true;
        }
        if (e.state == 1)
            selected_point_ = {-1, -1, -1, -1};
        return e.state == 1 || e.state == 3;
    }
    return false;
}

void color_curves_editor_widget::on_mouse_enter(const point& local)
{
    hovered_ = true;
    const point origin = get_absolute_position();
    pick({origin.x + local.x, origin.y + local.y});
}

void color_curves_editor_widget::on_mouse_leave()
{
    hovered_ = false;
    selected_point_ = {-1, -1, -1, -1};
}

void color_curves_editor_widget::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("automation_curves_editor_widget::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = static_cast<float>(alpha);
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    ui.set_draw_color({0, 0, 0, 1}, 4, a * background_opacity_, 1.0f, false);
    draw::fill(x, y, static_cast<float>(p.x + s.x), static_cast<float>(p.y + s.y));
    ui.set_draw_color({0.5, 0.5, 0.5, 1}, 4, a, 1.0f, false);
    std::vector<gl::gl_vertex_v2f> grid;
    for (int i = 1; i <= 3; ++i) {
        const float gx = x + static_cast<float>(i * s.x) / 4.0f;
        const float gy = y + static_cast<float>(i * s.y) / 4.0f;
        grid.push_back({{gx, y}});
        grid.push_back({{gx, y + static_cast<float>(s.y)}});
        grid.push_back({{x, gy}});
        grid.push_back({{x + static_cast<float>(s.x), gy}});
    }
    gl::GFX::instance().draw_vertex_array(grid, GL_LINES);
    if (!(p == graph_origin_) || !(s == graph_size_))
        map_curves(p, s);
    const std::array<double, 3> colours[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (std::size_t c = 0; c < handles_.size(); ++c) {
        const double v = channel_enabled_[c] ? 0.8 : 0.2;
        gl::splines::curve_interface spline;
        spline.control_points_ = handles_[c];
        spline.draw({colours[c][0] * v, colours[c][1] * v, colours[c][2] * v}, 2.0, true, false, alpha, 1.0);
    }
    std::vector<gl::gl_vertex_v2f> selected;
    for (std::size_t c = 0; c < handles_.size(); ++c) {
        const int i = selected_point_[c];
        if (i >= 0 && i < static_cast<int>(handles_[c].size())) {
            const auto& q = handles_[c][static_cast<std::size_t>(i)].position;
            selected.push_back({{static_cast<float>(q[0]), static_cast<float>(q[1])}});
        }
    }
    if (!selected.empty()) {
        ui.set_draw_color({1, 1, 1, 1}, 4, a, 1.0f, false);
        glPointSize(10.0f);
        gl::GFX::instance().draw_vertex_array(selected, GL_POINTS);
    }
    if (marker_position_ >= 0.0f && marker_position_ <= 1.0f) {
        ui.set_draw_color({1, 0, 0, 1}, 4, a, 1.0f, false);
        const float mx = x + static_cast<float>(s.x) * marker_position_;
        gl::GFX::instance().draw_line(mx, y, mx, y + static_cast<float>(s.y));
    }
}

} // namespace kesa::kglui
