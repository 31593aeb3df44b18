#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/splines/curve_editor_widget.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/log_stream.h"

namespace kesa::gl::splines {

namespace {

double slope_or_zero(double dy, double dx) { return dx != 0.0 ? dy / dx : 0.0; }

double bezier_y(const control_point& a, const control_point& b, double t)
{
    const double u = 1.0 - t;
    return u * u * u * a.position[1] + 3.0 * u * u * t * a.ease_out[1] + 3.0 * u * t * t * b.ease_in[1] +
           t * t * t * b.position[1];
}

} // namespace

curve_editor_widget::curve_editor_widget(const std::string& name, int id) : item(name, id) { set_min_size(256, 256); }

curve_editor_widget::~curve_editor_widget() = default;

// ---------------------------------------------------------------- XML

std::ostream& curve_editor_widget::write_xml(std::ostream& os) const
{
    kglui::xml::write_item_control(os, *this, "<curve_editor_widget>", "<base>");
    return os;
}

void curve_editor_widget::read_xml(std::istream& is)
{
    kglui::xml::read_item_control(is, *this, "<curve_editor_widget>", "<base>", "kesa/gl/splines/curve_editor_widget_impl");
}

// ---------------------------------------------------------------- editing

void curve_editor_widget::set_grid_divisions(std::int32_t n)
{
    if (n <= 0) {
        log_warning() << "curve_editor_widget::set_grid_divisions : invalid division";
        return;
    }
    grid_divisions_ = n;
}

void curve_editor_widget::save_current_point()
{
    if (valid_index(current_point_index_))
        saved_point_ = curve_.curve.control_points_[static_cast<std::size_t>(current_point_index_)];
}

void curve_editor_widget::refit_point_handles(control_point& p, const control_point& left,
                                              const control_point& right) const
{
    if (p.interpolation_type == 0)
        return;
    const double x = p.position[0];
    const double y = p.position[1];
    const double w = drawn_size_.x;
    const double h = drawn_size_.y;
    if (left != p) {
        const double e = (x - left.position[0]) / 3.0;
        const double ix = p.ease_in[0];
        const double iy = p.ease_in[1];
        p.ease_in[0] = x - e;
        if (x != ix && e != 0.0)
            p.ease_in[1] = y - (y - iy) / (x - ix) * e;
        const double d = y - p.ease_in[1];
        const double len = std::sqrt(d * d + e * e);
        if (len != 0.0)
            p.draw_ease_in = {w * x + drawn_origin_.x - 50.0 * e / len, h * (1.0 - y) + drawn_origin_.y + 50.0 * d / len};
    }
    if (right != p) {
        const double g = (right.position[0] - x) / 3.0;
        const double ox = p.ease_out[0];
        const double oy = p.ease_out[1];
        p.ease_out[0] = x + g;
        if (x != ox && g != 0.0)
            p.ease_out[1] = y + (y - oy) / (x - ox) * g;
        const double d = y - p.ease_out[1];
        const double len = std::sqrt(d * d + g * g);
        if (len != 0.0)
            p.draw_ease_out = {w * x + drawn_origin_.x + 50.0 * g / len, h * (1.0 - y) + drawn_origin_.y + 50.0 * d / len};
    }
}

void curve_editor_widget::refit_handles()
{
    auto& points = curve_.curve.control_points_;
    for (std::size_t n = 0; n < points.size(); ++n) {
        const control_point& left = n > 0 ? points[n - 1] : points[n];
        const control_point& right = n + 1 < points.size() ? points[n + 1] : points[n];
        refit_point_handles(points[n], left, right);
    }
    if (valid_index(current_point_index_))
        curve_.curve.nearest_part(points[static_cast<std::size_t>(current_point_index_)].position,
                                  curve_.curve.current_point_, curve_.curve.current_part_);
}

void curve_editor_widget::move_current_control_point(double dx, double dy)
{
    if (!valid_index(current_point_index_)) {
        log_warning() << "curve_editor_widget::move_current_control_point : invalid control point";
        return;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        log_warning() << "curve_editor_widget::move_current_control_point : invalid offset";
        return;
    }
    auto& points = curve_.curve.control_points_;
    const std::size_t n = points.size();
    std::size_t i = static_cast<std::size_t>(current_point_index_);
    control_point& p = points[i];
    const double s_in = slope_or_zero(p.position[1] - p.ease_in[1], p.position[0] - p.ease_in[0]);
    const double s_out = slope_or_zero(p.ease_out[1] - p.position[1], p.ease_out[0] - p.position[0]);
    double x = p.position[0];
    if (i > 0 && i + 1 < n)
        x = std::clamp(saved_point_.position[0] + dx, 0.000001, 0.999999);
    double y = saved_point_.position[1] + dy;
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    p.position = {x, y};
    if (i > 0) {
        const double m = (points[i - 1].position[0] - x) / 3.0;
        p.ease_in = {x + m, y + m * s_in};
    }
    if (i + 1 < n) {
        const double m = (points[i + 1].position[0] - x) / 3.0;
        p.ease_out = {x + m, y + m * s_out};
    }
    // A moved point never passes the first or the last point.
    while (i > 1 && points[i - 1].position[0] > points[i].position[0]) {
        std::swap(points[i - 1], points[i]);
        --i;
    }
    while (n >= 2 && i < n - 2 && points[i].position[0] > points[i + 1].position[0]) {
        std::swap(points[i], points[i + 1]);
        ++i;
    }
    current_point_index_ = static_cast<std::int32_t>(i);
    refit_handles();
}

void curve_editor_widget::set_current_point_position(const vec2& position)
{
    const auto& points = curve_.curve.control_points_;
    const std::int32_t current = curve_.curve.current_point_;
    const bool inside = position[0] >= 0.0 && position[0] <= 1.0 && position[1] >= 0.0 && position[1] <= 1.0;
    if (!valid_index(current) || !inside || !valid_index(current_point_index_)) {
        log_warning() << "curve_editor_widget::set_current_point_position : invalid position";
        return;
    }
    saved_point_ = points[static_cast<std::size_t>(current_point_index_)];
    const vec2& at = points[static_cast<std::size_t>(current)].position;
    move_current_control_point(position[0] - at[0], position[1] - at[1]);
}

void curve_editor_widget::pick(double lx, double ly)
{
    if (!curve_.enabled)
        return;
    auto& points = curve_.curve.control_points_;
    for (control_point& p : points)
        p.selected = false;
    const double w = get_width();
    const double h = get_height();
    picked_part_ = -1;
    if (w <= 0.0 || h <= 0.0)
        return;
    double best = 999999999.0;
    std::int32_t candidate = -1;
    std::int32_t part = -1;
    const kglui::point origin = get_absolute_position();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const control_point& p = points[i];
        const auto consider = [&](double d, std::int32_t k) {
            if (d < best) {
                best = d;
                part = k;
                saved_point_ = p;
                candidate = static_cast<std::int32_t>(i);
            }
        };
        consider(std::pow(lx / w - p.position[0], 2) + std::pow(ly / h - (1.0 - p.position[1]), 2), 0);
        if (show_ease_points_) {
            consider(std::pow((p.draw_ease_in[0] - lx - origin.x) / w, 2) +
                         std::pow((p.draw_ease_in[1] - ly - origin.y) / h, 2),
                     1);
            consider(std::pow((p.draw_ease_out[0] - lx - origin.x) / w, 2) +
                         std::pow((p.draw_ease_out[1] - ly - origin.y) / h, 2),
                     2);
        }
    }
    if (best > 0.0005 || candidate < 0)
        return;
    picked_part_ = part;
    current_point_index_ = candidate;
    control_point& p = points[static_cast<std::size_t>(candidate)];
    p.selected = true;
    curve_.curve.nearest_part(p.position, curve_.curve.current_point_, curve_.curve.current_part_);
}

void curve_editor_widget::notify_curve_changed(bool flag)
{
    std::ostringstream xml;
    curve_.curve.write_xml(xml);
    kglui::event e(33, get_id());
    e.string_id = get_text();
    e.event_type = 12;
    e.i_value = curve_.id;
    e.s_value = xml.str();
    e.b_value = flag;
    fill_event(std::move(e));
}

void curve_editor_widget::add_point_at(double lx, double ly)
{
    const double w = get_width();
    const double h = get_height();
    if (w <= 0.0 || h <= 0.0)
        return;
    auto& points = curve_.curve.control_points_;
    control_point p = control_point::blank({lx / w, 1.0 - ly / h});
    p.interpolation_type = 1;
    const vec2 q = curve_.curve.evaluate_at(p.position[0]);
    if (q[0] >= 0.0 && q[1] >= 0.0)
        p.position = q;
    points.push_back(p);
    std::size_t i = points.size() - 1;
    picked_part_ = 0;
    while (i > 1 && points[i - 1].position[0] > points[i].position[0]) {
        std::swap(points[i - 1], points[i]);
        --i;
    }
    control_point& c = points[i];
    const double x = c.position[0];
    c.ease_in[1] = c.position[1];
    c.ease_out[1] = c.position[1];
    if (i > 0) {
        const control_point& left = points[i - 1];
        c.ease_in[0] = x - (x - left.position[0]) / 30.0;
        if (i + 1 < points.size()) {
            const control_point& right = points[i + 1];
            c.ease_out[0] = x + (right.position[0] - x) / 30.0;
            // The old segment between the neighbours gives the handles'
            // heights; neighbours at one x leave them level.
            const double span = right.position[0] - left.position[0];
            if (span != 0.0) {
                const double t_in = (c.ease_in[0] - left.position[0]) / span;
                const double t_out = (c.ease_out[0] - left.position[0]) / span;
                c.ease_in[1] = t_in < 0.0 ? -1.0 : bezier_y(left, right, t_in);
                c.ease_out[1] = t_out < 0.0 ? -1.0 : bezier_y(left, right, t_out);
            }
        }
    }
    current_point_index_ = static_cast<std::int32_t>(i);
    refit_handles();
    notify_curve_changed(false);
}

void curve_editor_widget::drag(const kglui::mouse_event& e)
{
    if (!valid_index(current_point_index_) || drawn_size_.x == 0 || drawn_size_.y == 0)
        return;
    const double w = get_width();
    const double h = get_height();
    if (w <= 0.0 || h <= 0.0)
        return;
    auto& points = curve_.curve.control_points_;
    const std::size_t i = static_cast<std::size_t>(current_point_index_);
    control_point& p = points[i];
    const double x = p.position[0];
    const double y = p.position[1];
    const double mx = e.local.x / w;
    const double my = 1.0 - e.local.y / h;
    if (picked_part_ == 0) {
        double dx = (e.position.x - e.press_position.x) / w;
        double dy = -(e.position.y - e.press_position.y) / h;
        if (e.shift)
            dx = 0.0;
        if (e.ctrl)
            dy = 0.0;
        move_current_control_point(dx, dy);
    } else if (picked_part_ == 1 && i > 0) {
        // A pointer straight above the point gives no slope: the handle stays.
        const double s = (my - y) / (mx - x);
        if (std::isfinite(s)) {
            const double m = -std::max((x - points[i - 1].position[0]) / 3.0, 0.000002);
            p.ease_in = {x + m, y + m * s};
        }
        refit_handles();
    } else if (picked_part_ == 2 && i + 1 < points.size()) {
        const double s = (y - my) / (x - mx);
        if (std::isfinite(s)) {
            const double m = std::max((points[i + 1].position[0] - x) / 3.0, 0.000002);
            p.ease_out = {x + m, y + m * s};
        }
        refit_handles();
    }
}

// ---------------------------------------------------------------- input

bool curve_editor_widget::on_mouse_event(const kglui::mouse_event& e)
{
    bool handled = false;
    if (e.state == 5 || e.state == 6) {
        kglui::event z(33, get_id());
        z.event_type = 26;
        z.i_value = e.state == 5 ? -1 : 1;
        z.a_data = e.local.x;
        z.b_data = e.local.y;
        fill_event(std::move(z));
        return true;
    }
    if (e.button == 0) {
        switch (e.state) {
        case 0:
            pick(e.local.x, e.local.y);
            notify_curve_changed(true);
            return true;
        case 4:
            pick(e.local.x, e.local.y);
            if (curve_.enabled && picked_part_ == -1)
                add_point_at(e.local.x, e.local.y);
            return true;
        case 1:
            save_current_point();
            picked_part_ = -1;
            return true;
        case 3:
            drag(e);
            notify_curve_changed(false);
            return true;
        default:
            return false;
        }
    }
    if (e.button == 2) {
        switch (e.state) {
        case 0: {
            pick(e.local.x, e.local.y);
            auto& points = curve_.curve.control_points_;
            const std::int32_t i = current_point_index_;
            if (picked_part_ != -1 && valid_index(i) && i > 0 && i + 1 < static_cast<std::int32_t>(points.size())) {
                points.erase(points.begin() + i);
                notify_curve_changed(false);
            }
            refit_handles();
            return true;
        }
        case 1:
            picked_part_ = -1;
            return true;
        case 3:
            return true;
        default:
            return false;
        }
    }
    if (e.button == 1) {
        if (e.state == 0) {
            pan_anchor_ = e.position;
        } else if (e.state == 1) {
            pan_anchor_ = {-1, -1};
        } else if (e.state == 3) {
            kglui::event pan(33, get_id());
            pan.event_type = 8;
            pan.a_data = e.position.x - pan_anchor_.x;
            pan.b_data = e.position.y - pan_anchor_.y;
            fill_event(std::move(pan));
            pan_anchor_ = e.position;
        }
        handled = true;
    }
    return handled;
}

void curve_editor_widget::on_mouse_enter(const kglui::point&) { hovered_ = true; }

void curve_editor_widget::on_mouse_leave() { hovered_ = false; }

// ---------------------------------------------------------------- drawing

void curve_editor_widget::on_draw(const kglui::point& position, double alpha)
{
    const auto group = push_debug_group("curve_editor_widget::on_draw()", 0);
    auto& ui = kglui::kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    const int width = get_width();
    const int height = get_height();
    const float x = static_cast<float>(position.x);
    const float y = static_cast<float>(position.y);
    ui.set_draw_color({0.1, 0.1, 0.1, 1}, 4, a, 1.0f, false);
    GFX::instance().fill_rect(x, y, static_cast<float>(width), static_cast<float>(height));
    ui.set_draw_color({0.3, 0.3, 0.3, 1}, 4, a, 1.0f, false);
    std::vector<gl_vertex_v2f> grid;
    for (std::int32_t i = 1; i < grid_divisions_; ++i) {
        const float gx = x + static_cast<float>(i * width / grid_divisions_);
        const float gy = y + static_cast<float>(i * height / grid_divisions_);
        grid.push_back({{gx, y}});
        grid.push_back({{gx, y + static_cast<float>(height)}});
        grid.push_back({{x, gy}});
        grid.push_back({{x + static_cast<float>(width), gy}});
    }
    GFX::instance().draw_vertex_array(grid, GL_LINES);
    if (!(position == drawn_origin_) || !(kglui::point{width, height} == drawn_size_)) {
        drawn_origin_ = position;
        drawn_size_ = {width, height};
        refit_handles();
    }
    const auto& c = curve_.color;
    std::array<double, 4> curve_colour{c[0], c[1], c[2], alpha};
    std::array<double, 4> point_colour{0, 0, 0.6, alpha};
    std::array<double, 4> handle_colour{1, 1, 0, alpha};
    if (!curve_.enabled) {
        curve_colour = {c[0] * 0.25, c[1] * 0.25, c[2] * 0.25, alpha};
        point_colour = {0, 0, 0.15, alpha};
        handle_colour = {0.25, 0.25, 0, alpha};
    }
    curve_.curve.draw_in_rect(x, y, width, height, curve_colour, point_colour, show_ease_points_, handle_colour);
}

} // namespace kesa::gl::splines
