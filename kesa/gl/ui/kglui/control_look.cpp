// Drawing of the value controls: toggles, the slider looks, the 2D slider,
// the pan-zoom slider, the colour picker and the time bar. Ranges and
// counts that are empty, reversed or not finite draw a defined look: no
// vertex is ever NaN and no loop depends on a zero step.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/toolkit_constants.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/timing/time.h"

namespace kesa::kglui {

namespace {

const rgba ui_red{0.9, 0.0, 0.0, 1};
const rgba ui_amber{0.89, 0.65, 0.0, 1};
const rgba ui_green{0.32, 0.68, 0.45, 1};
const rgba ui_grey_16{0.16, 0.16, 0.16, 1};
const rgba ui_grey_10{0.1, 0.1, 0.1, 1};
const rgba ui_grey_55{0.55, 0.55, 0.55, 1};
const rgba ui_grey_32{0.32, 0.32, 0.32, 1};
const rgba ui_grey_20{0.2, 0.2, 0.2, 1};
const rgba black{0, 0, 0, 1};
const rgba white{1, 1, 1, 1};

float f(double v) { return static_cast<float>(v); }

// (v - lo) / (hi - lo); 0 when the span is empty, reversed or not finite.
double share(double v, double lo, double hi)
{
    const double span = hi - lo;
    const double r = (v - lo) / span;
    return span > 0 && std::isfinite(r) ? r : 0.0;
}

// Appends a quad of one colour as r, g, b, a, x, y vertices.
void colored_quad(std::vector<float>& out, const rgba& left, const rgba& right, float alpha, float x0, float y0,
                  float x1, float y1)
{
    auto vertex = [&out, alpha](const rgba& c, float x, float y) {
        out.insert(out.end(), {f(c[0]), f(c[1]), f(c[2]), f(c[3]) * alpha, x, y});
    };
    vertex(left, x0, y0);
    vertex(left, x0, y1);
    vertex(right, x1, y0);
    vertex(right, x1, y1);
}

} // namespace

// ---- toggle ----

namespace {

enum class toggle_body { flat, rounded_left, rounded_right, skin };

toggle_body body_of(int style, int look)
{
    if (look == 1)
        return toggle_body::flat;
    if (look == 2 || (look != 3 && style == 181))
        return toggle_body::rounded_left;
    if (look == 3 || style == 182)
        return toggle_body::rounded_right;
    switch (style) {
    case 15: case 16: case 18: case 46: case 57: case 78: case 108: case 123: case 171: return toggle_body::flat;
    default: return toggle_body::skin;
    }
}

rgba scaled(const rgba& c, double k) { return {c[0] * k, c[1] * k, c[2] * k, c[3]}; }

// The rounded end: a fan from the centre over 31 rim points on the half turn
// facing that end, then the rectangle to the other end. x, y, w, h is the
// whole figure; 4 + 32 vertices.
void rounded_shape(std::vector<float>& out, const rgba& c, float alpha, float x, float y, float w, float h,
                   bool left)
{
    const float r = h / 2;
    const float cx = left ? x + r : x + w - r;
    const float cy = y + r;
    auto vertex = [&](float vx, float vy) {
        out.insert(out.end(), {f(c[0]), f(c[1]), f(c[2]), f(c[3]) * alpha, vx, vy});
    };
    vertex(cx, cy);
    for (int j = 0; j <= 30; ++j) {
        const double angle = M_PI / 2 + (left ? 1 : -1) * M_PI * j / 30.0;
        vertex(f(cx + r * std::cos(angle)), f(cy - r * std::sin(angle)));
    }
    if (left)
        colored_quad(out, c, c, alpha, cx, y, x + w, y + h);
    else
        colored_quad(out, c, c, alpha, x, y, cx, y + h);
}

// Where a toggle's text starts (x) and its baseline (y), local to the toggle.
// `icon` is whether an icon is shown, `side` the side icon's width (0: none).
point toggle_text_origin(point s, point alignment, bool icon, int side, int text_w, int font_h)
{
    const int side_room = side > 0 ? side + 4 : 0;
    const int start = icon && s.y < s.x ? s.y + 8 : 4;
    const int room = s.x - (icon ? s.y + 4 : 0) - side_room;
    int x = start;
    if (alignment.x == 1) {
        x = start + 4;
    } else if (alignment.x == 2) {
        x = start + room - text_w - 4;
    } else {
        x = std::max(start, s.x / 2 - text_w / 2);
        // Centred text never runs under the side icon.
        const int limit = s.x - side_room - 4;
        if (side_room > 0 && x + text_w > limit)
            x = std::max(start, limit - text_w);
    }
    // A toggle taller than wide has its icon in the top square; the text takes the rest.
    const int top = icon && s.x < s.y ? s.x : 0;
    const int height = s.y - top;
    int y = top + height / 2 + font_h / 2;
    if (alignment.y == 1)
        y = top + font_h + 2;
    else if (alignment.y == 2)
        y = top + height - 2;
    return {x, y};
}

} // namespace

void toggle::build_geometry(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    colored_.clear();
    body_parts_.clear();
    const point s = get_size();
    const float a = f(alpha);
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y);
    const toggle_body body = body_of(style_, look_);
    if (body == toggle_body::skin)
        return;
    const bool theme = use_theme_colors_;
    const rgba& t = ui.theme_color();
    const bool lit_press = pressed_ && focused_;
    const double glow_alpha = (hovered_ ? 0.25 : 0.0) + (lit_press ? 0.25 : 0.0);
    const rgba off_frame = dark_ ? ui_grey_10 : ui_grey_16;
    const rgba plain_fill = theme ? (state_ ? scaled(t, 0.4) : ui_grey_16) : (state_ ? pressed_color_ : color_);
    auto part = [this](int role, int first, int count, std::uint32_t primitive) {
        body_parts_.push_back({role, first, count, primitive});
    };
    auto quad_part = [&](int role, const rgba& l, const rgba& r, float x0, float y0, float x1, float y1) {
        const int first = static_cast<int>(colored_.size() / 6);
        colored_quad(colored_, l, r, a, x0, y0, x1, y1);
        part(role, first, 4, GL_TRIANGLE_STRIP);
    };

    if (body != toggle_body::flat) {
        const bool left = body == toggle_body::rounded_left;
        auto shape = [&](int role, const rgba& c, float inset) {
            const int first = static_cast<int>(colored_.size() / 6);
            rounded_shape(colored_, c, a, x + inset, y + inset, w - 2 * inset, h - 2 * inset, left);
            part(role, first, 32, GL_TRIANGLE_FAN);
            part(role, first + 32, 4, GL_TRIANGLE_STRIP);
        };
        shape(0, state_ ? ui.light_color() : off_frame, 0);
        shape(1, plain_fill, 1);
        if (hovered_ || lit_press)
            shape(2, {1, 1, 1, glow_alpha}, !state_ && !dark_ ? 0.0f : 1.0f);
        return;
    }

    const int style = look_ == 1 && style_ != 16 && style_ != 18 && style_ != 108 ? 15 : style_;
    if (style == 46 || style == 57) {
        // Fill and highlight cover the whole toggle; the intensity is part of the colour.
        if (style == 46) {
            const rgba c = theme ? (state_ ? scaled(t, 0.4 * 0.2) : scaled(ui_grey_20, 0.05))
                                 : (state_ ? pressed_color_ : color_);
            quad_part(1, c, c, x, y, x + w, y + h);
        } else if (state_) {
            const rgba c = theme ? scaled(t, 0.4 * 0.4) : pressed_color_;
            quad_part(1, c, c, x, y, x + w, y + h);
        }
        const bool drop = drop_hover_ && style == 57;
        if (hovered_ || lit_press || drop) {
            const rgba glow{1, 1, 1, drop_hover_ ? 0.6 : glow_alpha};
            quad_part(2, glow, glow, x, y, x + w, y + h);
        }
        return;
    }

    rgba left = off_frame;
    rgba right = off_frame;
    rgba fill = plain_fill;
    if (style == 16) {
        left = right = ui_red;
    } else if (style == 18) {
        left = right = ui_amber;
    } else if (style == 108) {
        left = right = ui_green;
    } else if (style == 78) {
        left = right = drop_hover_ ? scaled(t, 0.55) : black;
        if (theme)
            fill = state_ ? scaled(t, 0.4) : scaled(white, 0.2);
    } else if (drop_hover_) {
        left = right = t;
    } else if (style == 123) {
        left = right = scaled(ui_grey_55, 0.6);
    } else if (state_) {
        left = ui.light_color();
        right = ui.dark_color();
    }
    if (style == 123 && !drop_hover_)
        quad_part(0, left, right, x + 1, y + h - 1, x + w - 1, y + h);
    else if (style == 123)
        quad_part(0, left, right, x + 1, y + 1, x + w - 1, y + h - 1);
    else
        quad_part(0, left, right, x, y, x + w, y + h);
    if (!(style == 123 && theme && !state_))
        quad_part(1, fill, fill, x + 1, y + 1, x + w - 1, y + h - 1);
    if (hovered_ || lit_press) {
        const rgba glow{1, 1, 1, glow_alpha};
        if (state_ || dark_)
            quad_part(2, glow, glow, x + 1, y + 1, x + w - 1, y + h - 1);
        else
            quad_part(2, glow, glow, x, y, x + w, y + h);
    }
}

void toggle::on_draw(const point& p, double alpha)
{
    auto group = gl::push_debug_group(get_type() == 40 ? "check_box::on_draw()" : "toggle::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const float a = f(alpha);
    if (get_type() == 40) {
        // The check box: its picture as a square of the height; the text follows it.
        if (gl::texture* box = draw::skin_picture(style_, state_ ? 3 : 1)) {
            const float h = f(get_size().y);
            const float e = (hovered_ ? 1.2f : 1.0f) + (pressed_ && focused_ ? 0.2f : 0.0f);
            draw::picture(*box, f(p.x), f(p.y), h, h, [&] {
                if (!use_theme_colors_)
                    ui.set_draw_color(state_ ? pressed_color_ : color_, 1, a, e, false);
                else
                    ui.set_draw_color(white, state_ ? 1 : 0, a, e, false);
            });
        }
    } else if (body_of(style_, look_) == toggle_body::skin) {
        draw_skin_body(p, alpha);
    } else {
        build_geometry(p, alpha);
        ui.set_draw_color(white, 4, 1.0f, 1.0f, false);
        for (const body_part& part : body_parts_)
            draw::colored(colored_, part.first, part.count, part.primitive);
        if (show_picture_)
            draw_picture(p, alpha);
    }
    draw_decorations(p, a);
}

void toggle::draw_skin_body(const point& p, double alpha)
{
    gl::texture* t = draw::skin_picture(style_, state_ ? 3 : hovered_ ? 2 : 1);
    if (!t)
        return;
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = f(alpha);
    const float e = (hovered_ ? 1.2f : 1.0f) + (pressed_ && focused_ ? 0.2f : 0.0f);
    draw::picture(*t, f(p.x), f(p.y), f(s.x), f(s.y), [&] {
        if (use_theme_colors_ && state_)
            ui.set_draw_color(ui.light_color(), 1, a, e, false);
        else if (use_theme_colors_)
            ui.set_draw_color(white, 0, a, e, false);
        else
            ui.set_draw_color(state_ ? pressed_color_ : color_, 1, a, e, false);
    });
}

void toggle::draw_decorations(const point& p, float a)
{
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y);
    if (has_icon()) {
        const float tw = f(icon_texture_->width()), th = f(icon_texture_->height());
        float iw, ih, ix, iy;
        if (h < w - 8) {
            ih = (h - 2) * icon_scale_;
            iw = ih * tw / th;
            ix = x + 4 + (h - ih) / 2;
            iy = y + (h - ih) / 2;
        } else {
            iw = (w - 2) * icon_scale_;
            ih = iw * th / tw;
            ix = x + (w - iw) / 2;
            iy = y + (w - iw) / 2;
        }
        draw::picture(*icon_texture_, ix, iy, iw, ih, [&] { ui.set_draw_color(white, 2, a, 1.0f, false); });
    }
    auto& fonts = font_manager::instance();
    if (!renaming_ && show_text_ && !display_text_.empty() && fonts.get_font(font_)) {
        const int text_w = fonts.text_width(display_text_, font_);
        const int font_h = fonts.get_line_height(font_);
        const point o = get_type() == 40 ? point{s.y + 4, s.y / 2 + font_h / 2}
                                         : toggle_text_origin(s, text_alignment_, has_icon(),
                                                              has_side_icon_ ? side_icon_size_.x : 0, text_w, font_h);
        draw::text_color_swap swap(use_theme_text_color_, text_color_);
        ui.draw_text(text_cache_, x + f(o.x), y + f(o.y), display_text_, a, font_);
    }
    const int side_w = has_side_icon_ ? side_icon_size_.x : 0;
    if (style_ == 16 || style_ == 18 || style_ == 108 || style_ == 171) {
        // The error, warning and lock marks, drawn as a plain button of that style would be.
        if (gl::texture* mark = draw::skin_picture(style_, 1)) {
            const float mw = f(mark->width()), mh = f(mark->height());
            const float right = x + w - 5 - (has_side_icon_ ? f(side_w + 5) : 0.0f);
            draw::picture(*mark, right - mw, y + std::floor((h - mh) / 2), mw, mh,
                          [&] { ui.set_theme_color(0, a, 1.0f, false); });
        }
    }
    if (has_side_icon_ && (state_ || hovered_)) {
        const int zw = std::min(s.x - 8, side_icon_size_.x);
        const int zh = std::min(s.y - 4, side_icon_size_.y);
        gl::texture* icon = draw::skin_picture(side_icon_style_, side_icon_hovered_ ? 3 : 1);
        if (icon && zw > 0 && zh > 0)
            draw::picture(*icon, x + w - f(zw) - 4, y + f(s.y / 2 - zh / 2), f(zw), f(zh),
                          [&] { ui.set_theme_color(side_icon_inside_ ? 1 : 0, a, 1.0f, false); });
    }
}

void toggle::draw_picture(const point& p, double alpha)
{
    gl::texture* t = draw::skin_picture(style_, state_ ? 3 : 1);
    if (!t)
        return;
    const point s = get_size();
    int pw = t->width();
    int ph = t->height();
    if (s.x < pw || s.y < ph) {
        pw = s.x;
        ph = s.y;
    }
    if ((framed_ || look_ != 0 || dark_) && pw > 2 && ph > 2 && s.x - pw < 2 && s.y - ph < 2) {
        pw -= 2;
        ph -= 2;
    }
    auto& ui = kglui_interface::instance();
    draw::picture(*t, f(p.x + (s.x - pw) / 2), f(p.y + (s.y - ph) / 2), f(pw), f(ph),
                  [&] { ui.set_theme_color(0, f(alpha), 1.0f, false); });
}

// ---- slider ----

double slider::fill_fraction() const
{
    return std::clamp(share(value_, minimum_, maximum_), 0.0, 1.0);
}

void slider::on_draw(const point& p, double alpha)
{
    if (style_ == 6) {
        draw_scroll_bar(p, alpha);
        return;
    }
    auto& ui = kglui_interface::instance();
    const point s = size_;
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y);
    const float a = f(alpha);
    std::vector<float> xy;
    draw::quad(xy, x, y, x + w, y + h);
    draw::quad(xy, x + 1, y + 1, x + w - 1, y + h - 1);
    const float fill_end = x + 1 + (w - 2) * f(fill_fraction());
    draw::quad(xy, x + 1, y + 1, fill_end, y + h - 1);
    const double lit = hovered_ ? 0.1 : 0.0;
    const double pressed = pressed_ ? 0.1 : 0.0;
    switch (style_) {
    case 4: {
        const float e = f(1.0 + lit + pressed);
        ui.set_draw_color(black, 4, a, 1.0f, false);
        draw::vertices(xy, 0, 4, GL_TRIANGLE_STRIP);
        ui.set_draw_color(ui_grey_dark, 4, a, e, false);
        draw::vertices(xy, 4, 4, GL_TRIANGLE_STRIP);
        ui.set_draw_color(ui_grey_32, 4, a, e, false);
        draw::vertices(xy, 8, 4, GL_TRIANGLE_STRIP);
        break;
    }
    case 15: {
        const float e = f(0.35 + lit + pressed);
        ui.set_draw_color(black, 4, a, 1.0f, false);
        draw::vertices(xy, 0, 4, GL_TRIANGLE_STRIP);
        ui.set_draw_color(white, 4, a, e, false);
        draw::vertices(xy, 4, 4, GL_TRIANGLE_STRIP);
        ui.set_theme_color(4, a, e + 0.2f, false);
        draw::vertices(xy, 8, 4, GL_TRIANGLE_STRIP);
        break;
    }
    default: return;
    }
    if (marker_) {
        ui.set_draw_color(ui_red, 4, a, 1.0f, false);
        draw::vertices(xy, 8, 4, GL_LINE_LOOP);
    }
    // The time-code slider always shows its text; no slider shows it under its editor.
    if ((!show_value_ && get_type() != 5) || edit_enable_ || value_text_.empty())
        return;
    auto& fonts = font_manager::instance();
    if (!fonts.get_font(font_))
        return;
    const int tw = fonts.text_width(value_text_, font_);
    const int lh = fonts.get_line_height(font_);
    int dx = 4;
    if ((style_ == 4 && text_alignment_.x == 0) || get_type() == 5)
        dx = (s.x - tw) / 2;
    else if (style_ == 4 && text_alignment_.x == 2)
        dx = s.x - tw;
    draw::text_color_swap swap(use_theme_text_color_, text_color_);
    ui.draw_text(text_cache_, f(p.x + dx), f(p.y + s.y / 2 + lh / 2), value_text_, a, font_);
}

// ---- 2D slider ----

std::pair<double, double> slider_2d::point_at(const point& o) const
{
    double u = share(value_.first, minimum_.first, maximum_.first);
    double v = 1 - share(value_.second, minimum_.second, maximum_.second);
    if (flip_x_)
        u = 1 - u;
    if (flip_y_)
        v = 1 - v;
    const point s = get_size();
    return {o.x + 1 + (s.x - 3) * u, o.y + 1 + (s.y - 3) * v};
}

std::array<bool, 4> slider_2d::arms(const point& o) const
{
    const auto [px, py] = point_at(o);
    const point s = get_size();
    return {o.y + 1 <= py - 4, o.y + s.y - 1 >= py + 4, o.x + 1 <= px - 4, o.x + s.x - 1 >= px + 4};
}

void slider_2d::on_draw(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    const point s = get_size();
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y);
    const float a = f(alpha);
    std::vector<float> xy;
    draw::quad(xy, x, y, x + w, y + h);
    draw::quad(xy, x + 1, y + 1, x + w - 1, y + h - 1);
    const auto [px_d, py_d] = point_at(p);
    const float px = f(px_d), py = f(py_d);
    draw::quad(xy, px, y + 1, px + 1, py - 4);
    draw::quad(xy, px, py + 4, px + 1, y + h - 1);
    draw::quad(xy, x + 1, py, px - 4, py + 1);
    draw::quad(xy, px + 4, py, x + w - 1, py + 1);

    ui.set_theme_color(4, a, 1.0f, false);
    gfx.set_color(0, 0, 0, a);
    draw::vertices(xy, 0, 4, GL_TRIANGLE_STRIP);
    const float b = hovered_ ? 0.3f : 0.2f;
    ui.set_theme_color(4, a, pressed_ ? b + 0.1f : b, false);
    gfx.set_color(1, 1, 1, a);
    draw::vertices(xy, 4, 4, GL_TRIANGLE_STRIP);
    ui.set_theme_color(4, a * 0.4f, 0.6f, false);
    gfx.set_color(1, 1, 1, a * 0.4f);
    const auto shown = arms(p);
    for (int i = 0; i < 4; ++i)
        if (shown[static_cast<std::size_t>(i)])
            draw::vertices(xy, 8 + 4 * i, 4, GL_TRIANGLE_STRIP);

    auto& fonts = font_manager::instance();
    if (!show_value_ || !fonts.get_font(font_))
        return;
    const int lh = fonts.get_line_height(font_);
    const int first = value_text_[0].empty() ? 0 : lh + 6;
    const int v = static_cast<int>(std::ceil((s.y - first - lh) * 0.5));
    draw::text_color_swap swap(use_theme_text_color_, text_color_);
    text_cache_record second_cache;
    for (int i = 0; i < 2; ++i) {
        const std::string& text = value_text_[i];
        if (text.empty())
            continue;
        const int tw = fonts.text_width(text, font_);
        const int ty = i == 0 ? p.y + s.y - v - lh - 6 : p.y + s.y - v;
        ui.draw_text(i == 0 ? text_cache_ : second_cache, f(p.x + s.x / 2 - tw / 2), f(ty), text, a, font_);
    }
}

// ---- pan-zoom slider ----

double pan_zoom_slider::position_of(double v) const
{
    if (!(maximum_ > minimum_))
        return -1;
    const double k = knob_size_;
    const double r = (v - minimum_) * (get_width() - 2 * k) / (maximum_ - minimum_) + k;
    return std::isfinite(r) ? r : -1;
}

void pan_zoom_slider::set_mark(const pan_zoom_mark& mark)
{
    marks_[mark.id] = mark;
}

void pan_zoom_slider::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("pan_zoom_slider::draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = f(alpha);
    const double k = knob_size_;
    const float ox = f(p.x), oy = f(p.y), w = f(s.x), h = f(s.y);
    ui.set_draw_color(black, 4, a, 1.0f, false);
    draw::fill(ox, oy, ox + w, oy + h);
    const float g = (hovered_ ? 0.2f : 0.0f) + (pressed_ ? 0.1f : 0.0f);
    ui.set_draw_color(white, 4, a, dragged_part_ != 0 ? 0.2f : g + 0.2f, false);
    draw::fill(ox + f(k), oy + 1, ox + w - f(k), oy + h - 1);
    const float left = ox + f(k + std::trunc(position_of(low_) - k));
    const float right = ox + f(k + std::trunc(position_of(high_) - k));
    ui.set_theme_color(3, a, dragged_part_ == 1 ? g + 0.3f : 0.3f, false);
    draw::fill(left - 1, oy + 1, right + 1, oy + h - 1);
    ui.set_draw_color(white, 4, a, dragged_part_ == 2 ? 1 + g : 1.0f, false);
    draw::fill(left - f(k) + 1, oy + 1, left - 1, oy + h - 1);
    ui.set_draw_color(white, 4, a, dragged_part_ == 3 ? 1 + g : 1.0f, false);
    draw::fill(right + 1, oy + 1, right + f(k) - 1, oy + h - 1);
    for (const auto& [id, m] : marks_) {
        if (!m.shown)
            continue;
        const float from = ox + f(position_of(m.start));
        const float to = m.start == m.end ? from + 1 : ox + f(position_of(m.end));
        ui.set_draw_color(m.color, 4, a, 1.0f, false);
        draw::fill(from, oy + 1, to, oy + h - 1);
        if (m.start != m.end) {
            ui.set_draw_color(m.color, 3, a, 1.0f, false);
            draw::fill(to, oy + 1, to + 1, oy + h - 1);
        }
    }
}

// ---- colour picker ----

std::array<double, 3> color_picker::hsv_to_rgb(double hue, double sat, double val)
{
    if (sat < 0.001)
        return {val, val, val};
    if (!std::isfinite(hue) || std::round(hue) == 360.0)
        hue = 0;
    // Whole degrees only: the wheel and the bars land on the same colour for
    // one hue whatever fraction the pointer gave.
    int k = static_cast<int>(std::fmod(std::trunc(hue), 360.0));
    if (k < 0)
        k += 360;
    const double sector = k / 60.0;
    const int i = static_cast<int>(sector);
    const double frac = sector - i;
const double p = val * (1 - sat);
    const double q = val * (1 - frac * sat);
    const double t = val * (1 - (1 - frac) * sat);
    switch (i) {
    case 0: return {val, t, p};
    case 1: return {q, val, p};
    case 2: return {p, val, t};
    case 3: return {p, q, val};
    case 4: return {t, p, val};
    default: return {val, p, q};
    }
}

void color_picker::set_rgb(double r, double g, double b)
{
    color_ = {r, g, b, color_[3]};
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    value_ = hi;
    saturation_ = hi > 0 ? (hi - lo) / hi : 0.0;
    if (saturation_ < 0.001) {
        hue_ = -1;
        return;
    }
    const double d = hi - lo;
    double h = hi == r ? (g - b) / d : hi == g ? 2 + (b - r) / d : 4 + (r - g) / d;
    h *= 60;
    hue_ = h < 0 ? h + 360 : h;
}

void color_picker::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("color_picker::draw()", 0);
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    const point s = get_size();
    const float a = f(alpha);
    const float ox = f(p.x), oy = f(p.y);
    const int r = (s.x - 20) / 2;
    ui.set_theme_color(4, 1.0f, 1.0f, false);
    gfx.set_color(f(color_[0]), f(color_[1]), f(color_[2]), a);
    if (s.x > 20) {
        gfx.fill_rect(ox + 10, oy + 10, f(s.x - 20), 20);
        gfx.set_color(1, 1, 1, a);
        gfx.set_line_width(1);
        gfx.draw_rect(ox + 10, oy + 10, f(s.x - 20), 20);
    }
    if (r <= 0)
        return;
    const float cx = ox + f(r + 10);
    const float cy = oy + f(r + 40);
    const double v = std::clamp(value_, 0.0, 1.0);
    std::vector<float> fan{f(v), f(v), f(v), a, cx, cy};
    for (int step = 0; step <= 90; ++step) {
        const double deg = (step % 90) * 4.0;
        const double rad = deg * M_PI / 180.0;
        const auto c = hsv_to_rgb(deg, 1.0, v);
        fan.insert(fan.end(), {f(c[0]), f(c[1]), f(c[2]), a, cx + f(-r * std::sin(rad)), cy + f(r * std::cos(rad))});
    }
    ui.set_theme_color(4, 1.0f, 1.0f, false);
    draw::colored(fan, 0, 92, GL_TRIANGLE_FAN);
    const double hue = hue_ < 0 ? 0.0 : hue_ / 360.0;
    const double sat = std::clamp(saturation_, 0.0, 1.0);
    const float mx = cx + f(-sat * r * std::sin(2 * M_PI * hue));
    const float my = cy + f(sat * r * std::cos(2 * M_PI * hue));
    gfx.set_color(0, 0, 0, 0.8f * a);
    gfx.set_line_width(2);
    gfx.draw_rect(mx - 2, my - 2, 4, 4);
    gfx.set_line_width(1);
    ui.set_theme_color(1, 1.0f, 1.0f, false);
    if (is_extended_)
        draw_extended(p, alpha, r);
    else
        draw_compact(p, alpha, r);
}

// ---- time bar ----

void time_bar_widget::division(int& frames, double& pixels) const
{
    const double w = get_width();
    const double n = max_time_frame_;
    if (!(w > 0) || !(n > 0)) {
        frames = 4;
        pixels = std::max(1.0, w);
        return;
    }
    // Divisions fall on whole seconds of the rate the labels are written at.
    const double fps = std::max(1.0, std::round(timing::whole_hertz_rate(timing::get_default_frame_rate()) / 1000));
    const double step = division_interval_ / w * n;
    auto q = [](double c) { return c < 2 ? 1.0 : c < 10 ? 2.0 : c < 30 ? 5.0 : 15.0; };
    auto down = [&q](double c) { return std::floor(c / q(c)) * q(c); };
    double m = 0;
    if (step >= 3600 * fps)
        m = std::round(step / (3600 * fps)) * 3600 * fps;
    else if (step >= 60 * fps)
        m = down(std::floor(step / (60 * fps))) * 60 * fps;
    else if (step >= fps)
        m = down(std::floor(step / fps)) * fps;
    else
        m = down(std::floor(step));
    m = std::max(m, 4.0);
    double t = w * m / n;
    if (min_division_interval_ > t) {
        m *= 2;
        t *= 2;
    }
    frames = static_cast<int>(std::min(m, 2147483647.0));
    pixels = std::max(1.0, t);
}

void time_bar_widget::on_draw(const point& p, double alpha)
{
    const auto group = gl::push_debug_group("time_bar_widget::on_draw()", 0);
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float a = f(alpha);
    const float ox = f(p.x), oy = f(p.y), w = f(s.x), h = f(s.y);
    int m = 4;
    double t = 1;
    division(m, t);
    ui.set_draw_color(black, 4, a, 1.0f, false);
    draw::fill(ox, oy, ox + w, oy + h);

    const double parent_width = parent_ ? static_cast<container*>(parent_)->get_size().x : s.x;
    // The tick count is bounded: a step of one pixel over a very wide parent
    // must not grow the caches without end.
    constexpr int max_ticks = 4096;
    int c = std::max(0, static_cast<int>(std::trunc(std::clamp((-position_.x - 100) / t, 0.0, 1e9))));
    auto& fonts = font_manager::instance();
    const bool has_font = fonts.get_font(font_) != nullptr;
    timing::time time;
    int drawn = 0;
    for (; parent_width > position_.x + c * t - division_interval_ && drawn < max_ticks; ++c, ++drawn) {
        const float d = f(c * t);
        ui.set_draw_color(white, 4, a, 1.0f, false);
        const float tt = f(t);
        draw::fill(ox + d, oy + h - h / 3, ox + d + 1, oy + h);
        draw::fill(ox + d + tt / 4, oy + h - h / 8, ox + d + tt / 4 + 1, oy + h);
        draw::fill(ox + d + tt / 2, oy + h - h / 4, ox + d + tt / 2 + 1, oy + h);
        draw::fill(ox + d + 3 * tt / 4, oy + h - h / 8, ox + d + 3 * tt / 4 + 1, oy + h);
        if (!has_font)
            continue;
        if (text_caches_.size() <= static_cast<std::size_t>(drawn))
            text_caches_.resize(static_cast<std::size_t>(drawn) + 1);
        time.from_frame(static_cast<std::int64_t>(c) * m);
        const std::string text = time.to_string();
        const int tw = fonts.text_width(text, font_);
        ui.draw_text(text_caches_[static_cast<std::size_t>(drawn)], ox + d - f(tw / 2), oy + h - h / 3 - 4, text, a,
                     font_);
    }
    text_caches_.resize(static_cast<std::size_t>(drawn));
    if (show_current_ && max_time_frame_ > 0) {
        const double x = ox + current_time_ / max_time_frame_ * w;
        if (std::isfinite(x)) {
            ui.set_draw_color(marker_color_, 4, a * 0.8f, 1.0f, false);
            gl::GFX::instance().fill_triangle(f(x), oy + h, f(x) - h / 4, oy + h - h / 3, f(x) + h / 4,
                                              oy + h - h / 3);
        }
    }
    draw_pointer_time(p, alpha);
}

void time_bar_widget::draw_pointer_time(const point& p, double alpha)
{
    pointer_fade_ = std::clamp(pointer_fade_ + (hovered_ ? 0.1f : -0.1f), 0.0f, 1.0f);
    const point s = get_size();
    if (pointer_fade_ <= 0 || s.x <= 0 || max_time_frame_ <= 0)
        return;
    auto& ui = kglui_interface::instance();
    auto& fonts = font_manager::instance();
    const int local = std::clamp(ui.mouse_position().x - get_absolute_position().x, 0, s.x);
    const double frame = static_cast<double>(local) / s.x * max_time_frame_;
    timing::time time;
    time.from_frame(static_cast<std::int64_t>(frame));
    const std::string text = time.to_string();
    const float tw = fonts.get_font(font_) ? f(fonts.text_width(text, font_)) : 0.0f;
    const float x = f(p.x + frame / max_time_frame_ * s.x);
    const float oy = f(p.y), h = f(s.y);
    const float a = f(alpha) * pointer_fade_;
    ui.set_draw_color({0, 0, 0, 0.8}, 4, a, 1.0f, false);
    draw::fill(x - 0.8f * tw, oy, x + 0.8f * tw, oy + 0.666f * h);
    ui.set_draw_color({1, 0, 0, 1}, 4, a, 1.0f, false);
    draw::fill(x, oy + h - h / 8, x + 1, oy + h);
    if (tw <= 0)
        return;
    const rgba kept = ui.text_color();
    ui.set_text_color({1, 0, 0, 1});
    ui.draw_text(pointer_cache_, x - tw / 2, oy + h / 2 + 3, text, a, font_);
    ui.set_text_color(kept);
}

} // namespace kesa::kglui
