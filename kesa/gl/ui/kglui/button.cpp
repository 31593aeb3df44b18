// The push button and the list's expand arrow: styles, the press-drag-release
// gesture, activation (through a confirmation box when asked), the repeat
// while held, geometry per style, drawing and the element.
#include <GL/glew.h>

#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/button_impl";

bool inside(const point& p, const point& size)
{
    return p.x >= 0 && p.y >= 0 && p.x <= size.x && p.y <= size.y;
}

float f(int v) { return static_cast<float>(v); }

} // namespace

const rgba& kglui_interface::accent_color()
{
    static const rgba accent{0.2313, 0.3686, 0.5372, 1.0};
    return accent;
}

void kglui_interface::set_texture(gl::texture* t)
{
    if (t) {
        set_texture(*t);
        return;
    }
    end_shader_mode();
}

button::button(const std::string& caption, int id) : item(caption, id)
{
    style_ = 1;
}

button::button(const button& o)
    : item(o), action_on_mouse_down_(o.action_on_mouse_down_),
      send_event_on_button_hold_(o.send_event_on_button_hold_), last_mouse_position_(o.last_mouse_position_),
      icon_texture_(o.icon_texture_)
{
}

button::~button() = default;

void button::set_style(int style)
{
    if (style == 1 || style == 15 || style == 46) {
        show_text_ = true;
    } else {
        show_text_ = false;
        if (gl::texture* t = draw::skin_picture(style, 1); t && t->width() > 0 && t->height() > 0)
            set_size(t->width(), t->height());
    }
    style_ = style;
}

bool button::on_mouse_event(const mouse_event& e)
{
    last_mouse_position_ = e.position;
    if (e.button != 0)
        return false;
    switch (e.state) {
    case 0:
    case 4:
        pressed_ = true;
        if (action_on_mouse_down_)
            activate();
        return true;
    case 1:
        pressed_ = false;
        if (!action_on_mouse_down_ && inside(e.local, get_size()))
            activate();
        return true;
    case 2:
    case 3: pressed_ = inside(e.local, get_size()); return true;
    default: return false;
    }
}

event button::activation_event() const
{
    event e;
    e.type = get_type();
    e.id = id_;
    e.event_type = 0;
    return e;
}

void button::activate()
{
    if (!ask_confirmation_) {
        fill_event(activation_event());
        return;
    }
    // The event leaves only on "OK", sent by the box: name and string id are the button's.
    event e = activation_event();
    e.event_name = text_;
    e.string_id = str_id_;
    auto* box = new message_box("Confirmation Box", confirmation_message_, invalid_id, last_mouse_position_, true,
                                {{"OK", 1, e, 13}, {"Cancel", 0, event(), 27}});
    kglui_interface::instance().show_message_box(box, false);
}

void button::on_draw_overlay(const point& p)
{
    item::on_draw_overlay(p);
    vertices_.clear();
    const point s = get_size();
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y);
    auto add = [this](float u, float v, float vx, float vy) { vertices_.insert(vertices_.end(), {u, v, vx, vy}); };
    if (style_ == 1) {
        float c = 0;
        const gl::texture* t = draw::skin_picture(1, 1);
        if (t && t->width() > 0)
            c = 10.0f / f(t->width());
        const float top = pressed_ ? 1.0f : 0.0f;
        const float bottom = 1.0f - top;
        const float xs[4] = {x, x + 10, x + w - 10, x + w};
        const float us[4] = {0, c, 1 - c, 1};
        for (int i = 0; i < 4; ++i) {
            const float u = t ? us[i] : 0.0f;
            add(u, t ? top : 0.0f, xs[i], y);
            add(u, t ? bottom : 0.0f, xs[i], y + h);
        }
        return;
    }
    auto quad = [&](float x0, float y0, float x1, float y1) {
        add(0, 0, x0, y0);
        add(0, 1, x0, y1);
        add(1, 0, x1, y0);
        add(1, 1, x1, y1);
    };
    quad(x, y, x + w, y + h);
    if (style_ != 46)
        quad(x + 1, y + 1, x + w - 1, y + h - 1);
}

namespace {

// The x, y pairs of vertices [first, first + count) of a u, v, x, y list.
std::vector<float> positions(const std::vector<float>& uvxy, int first, int count)
{
    std::vector<float> xy;
    for (int i = first; i < first + count && static_cast<std::size_t>(4 * i + 3) < uvxy.size(); ++i) {
        xy.push_back(uvxy[static_cast<std::size_t>(4 * i + 2)]);
        xy.push_back(uvxy[static_cast<std::size_t>(4 * i + 3)]);
    }
    return xy;
}

} // namespace

void button::on_draw(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    const bool lit = hovered_ || drop_hover_;
    const point s = get_size();
    switch (style_) {
    case 1: {
        int state = pressed_ ? 3 : hovered_ ? 2 : 1;
        if (ui.get_skin().variant < 2)
            state = 1;
        if (gl::texture* t = draw::skin_picture(1, state)) {
            const float e = lit ? 1.2f : 1.0f;
            draw::textured(vertices_, GL_TRIANGLE_STRIP, *t, [&] {
                if (use_theme_colors_) {
                    if (pressed_)
                        ui.set_draw_color(kglui_interface::accent_color(), 0, a, e, false);
                    else
                        ui.set_theme_color(0, a, e, false);
                } else {
                    ui.set_draw_color(pressed_ ? pressed_color_ : color_, 2, a, e, false);
                }
            });
        }
        break;
    }
    case 15: {
        ui.set_draw_color({0, 0, 0, 1}, 4, a, 1.0f, false);
        draw::vertices(positions(vertices_, 0, 4), 0, 4, GL_TRIANGLE_STRIP);
        if (use_theme_colors_) {
            if (pressed_)
                ui.set_draw_color(kglui_interface::accent_color(), 4, a, 1.0f, false);
            else
                ui.set_theme_color(4, a, lit ? 0.6f : 0.4f, false);
        } else {
            ui.set_draw_color(pressed_ ? pressed_color_ : color_, 4, a, pressed_ ? 1.0f : lit ? 0.95f : 0.9f, false);
        }
        draw::vertices(positions(vertices_, 4, 4), 0, 4, GL_TRIANGLE_STRIP);
        break;
    }
    case 46: {
        const float e = lit ? 0.6f : 0.4f;
        if (use_theme_colors_) {
            if (pressed_)
                ui.set_theme_color(3, a, e, false);
            else
                ui.set_draw_color({1, 1, 1, 1}, 4, a, e, false);
        } else {
            ui.set_draw_color(pressed_ ? pressed_color_ : color_, 3, a, lit ? 1.2f : 1.0f, false);
        }
        draw::vertices(positions(vertices_, 0, 4), 0, 4, GL_TRIANGLE_STRIP);
        break;
    }
    case -1: {
        // The background shows only under the pointer or while pressed.
        if (use_theme_colors_)
            ui.set_theme_color(3, pressed_ || lit ? a : 0.0f, pressed_ ? 0.48f : 0.6f, false);
        else
            ui.set_draw_color(pressed_ ? pressed_color_ : color_, 3, pressed_ || lit ? a : 0.0f,
                              pressed_ ? 0.8f : 1.0f, false);
        draw::vertices(positions(vertices_, 0, 4), 0, 4, GL_TRIANGLE_STRIP);
        if (icon_texture_ && icon_texture_->is_valid())
            draw::picture(*icon_texture_, f(p.x), f(p.y), f(s.x), f(s.y),
                          [&] { ui.set_draw_color({1, 1, 1, 1}, 2, a, 1.0f, false); });
        break;
    }
    default: {
        if (gl::texture* t = draw::skin_picture(style_, lit && !pressed_ ? 3 : 1)) {
            draw::picture(*t, f(p.x), f(p.y), f(s.x), f(s.y), [&] {
                if (use_theme_colors_)
                    ui.set_theme_color(pressed_ ? 1 : 0, a, 1.0f, false);
                else
                    ui.set_draw_color(pressed_ ? pressed_color_ : color_, 1, a, 1.0f, false);
            });
        }
        break;
    }
    }
    draw_text_part(p, alpha);
    if (pressed_ && send_event_on_button_hold_)
        fill_event(activation_event());
}

void button::draw_text_part(const point& p, double alpha)
{
    if (!show_text_ || display_text_.empty())
        return;
    auto& fonts = font_manager::instance();
    if (!fonts.get_font(font_))
        return;
    const int text_w = fonts.text_width(display_text_, font_);
    const int font_h = fonts.get_line_height(font_);
    const point d = draw::aligned_text_offset(get_size(), text_w, font_h, text_size_.y, text_alignment_);
    kglui_interface::instance().draw_text(text_cache_, f(p.x + d.x), f(p.y + d.y), display_text_,
                                          static_cast<float>(alpha), font_);
}

void button::read_xml(std::istream& is)
{
    const std::string first = xml::peek_token(is);
    if (first == "<item>") {
        item::read_xml(is);
        return;
    }
    xml::read_element(is, "<button>", [&](std::string& token) {
        if (token == "<button_item>") {
            item::read_xml(is);
            xml::expect_close(is, token, "</button_item>", source);
        } else if (token == "<action_on_mouse_down>") {
            xml::read_bool(is, action_on_mouse_down_);
            xml::expect_close(is, token, "</action_on_mouse_down>", source);
        } else if (token == "<send_event_on_button_hold>") {
            xml::read_bool(is, send_event_on_button_hold_);
            xml::expect_close(is, token, "</send_event_on_button_hold>", source);
        }
    }, source);
}

std::ostream& button::write_xml(std::ostream& os) const
{
    os << "<button>\n<button_item> ";
    item::write_xml(os);
    os << " </button_item> <action_on_mouse_down> " << (action_on_mouse_down_ ? 1 : 0)
       << " </action_on_mouse_down> <send_event_on_button_hold> " << (send_event_on_button_hold_ ? 1 : 0)
       << " </send_event_on_button_hold> </button>\n";
    return os;
}

// ---- the list's expand arrow ----

event sub_list_button::activation_event() const
{
    event e;
    e.type = 2;
    e.id = row_index_;
    e.b_value = collapsed_;
    e.event_type = 0;
    return e;
}

void sub_list_button::on_draw(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const float cx = f(p.x + s.x / 2);
    const float cy = f(p.y + s.y / 2);
    // Corners relative to the centre, turned by -45 degrees when collapsed.
    const double turn = collapsed_ ? -M_PI / 4 : 0.0;
    auto corner = [&](int dx, int dy, std::vector<float>& xy) {
        xy.push_back(cx + static_cast<float>(dx * std::cos(turn) - dy * std::sin(turn)));
        xy.push_back(cy + static_cast<float>(dx * std::sin(turn) + dy * std::cos(turn)));
    };
    auto triangle = [&](int d) {
        std::vector<float> xy;
        corner(-s.x / d, s.y / d, xy);
        corner(s.x / d, s.y / d, xy);
        corner(s.x / d, -s.y / d, xy);
        draw::vertices(xy, 0, 3, GL_TRIANGLES);
    };
    const float a = static_cast<float>(alpha);
    ui.set_draw_color({0, 0, 0, 1}, 4, a, 1.0f, false);
    triangle(4);
    const bool lit = hovered_ || drop_hover_;
    if (use_theme_colors_) {
        const float e = (collapsed_ ? 0.9f : 0.7f) + (lit ? 0.2f : 0.0f);
        if (pressed_)
            ui.set_theme_color(3, a, e, false);
        else
            ui.set_draw_color(ui.light_color(), 3, a, e, false);
    } else {
        ui.set_draw_color(pressed_ ? pressed_color_ : color_, 3, a, lit ? 1.2f : 1.0f, false);
    }
    triangle(s.x < 16 || s.y < 16 ? 4 : 5);
}

} // namespace kesa::kglui
