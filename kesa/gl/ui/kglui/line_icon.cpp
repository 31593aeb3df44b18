// The separator line (a splitter handle when manipulable) and the icon: a
// texture fitted into its rectangle, or a framed box with its text.
#include <GL/glew.h>

#include <istream>
#include <ostream>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/ui_program.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {

constexpr const char* line_source = "kesa/gl/ui/kglui/line_impl";
constexpr int size_we_cursor = 32644;
constexpr int size_ns_cursor = 32645;
constexpr int arrow_cursor = 32512;

float f(int v) { return static_cast<float>(v); }

} // namespace

// ---- line ----

line::line(const std::string& name, int id) : item(name, id)
{
    set_size(120, 8);
}

line::line(int width, int length, float line_width, bool vertical, int id)
    : item("", id), vertical_(vertical), line_width_(line_width)
{
    set_size(width, length);
}

void line::set_manipulable(bool on)
{
    manipulable_ = on;
    cursor_ = on ? (vertical_ ? size_we_cursor : size_ns_cursor) : arrow_cursor;
}

bool line::on_mouse_event(const mouse_event& e)
{
    if (e.button != 0)
        return false;
    switch (e.state) {
    case 0:
        if (manipulable_) {
            dragging_ = true;
            drag_origin_ = e.position;
        }
        return true;
    case 3:
        if (dragging_)
            on_drag(e.position);
        return true;
    case 1:
        if (dragging_) {
            on_drag(e.position);
            dragging_ = false;
        }
        return true;
    case 4:
        if (manipulable_) {
            event ev;
            ev.type = get_type();
            ev.id = id_;
            ev.event_type = 5;
            fill_event(std::move(ev));
        }
        return true;
    default: return false;
    }
}

void line::on_drag(point p)
{
    const point o = drag_origin_;
    drag_origin_ = p;
    event e;
    e.type = get_type();
    e.id = id_;
    e.event_type = 8;
    e.a_data = vertical_ ? p.x - o.x : 0;
    e.b_data = vertical_ ? 0 : p.y - o.y;
    fill_event(std::move(e));
}

void line::on_draw_overlay(const point& p)
{
    item::on_draw_overlay(p);
    vertices_.clear();
    const point s = get_size();
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y), t = line_width_;
    if (vertical_) {
        const float xs = x + (w - t) * 0.5f;
        draw::quad(vertices_, xs, y, xs + t, y + h);
        return;
    }
    const float ys = y + (h - t) * 0.5f;
    draw::quad(vertices_, x, ys, x + w, ys + t);
    const float mid = f(p.x + s.x / 2);
    vertices_.insert(vertices_.end(), {mid - 4, ys + t + 2, mid, ys + t + 2, mid + 4, ys + t + 2});
}

void line::on_draw(const point&, double alpha)
{
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    const float a = static_cast<float>(alpha);
    if (use_theme_colors_)
        ui.set_theme_color(3, a, 0.65f, false);
    else
        ui.set_draw_color(color_, 3, a, 1.0f, false);
    const float z = ui.zoom(true);
    gfx.set_line_width(z * line_width_);
    draw::vertices(vertices_, 0, 4, GL_TRIANGLE_STRIP);
    if (!manipulable_)
        return;
    const GLboolean smooth = glIsEnabled(GL_POINT_SMOOTH);
    gfx.enable_point_smooth(true);
    gfx.set_point_size(2 * z);
    if (!vertical_ && show_grip_)
        draw::vertices(vertices_, 4, 3, GL_POINTS);
    gfx.enable_point_smooth(smooth == GL_TRUE);
}

void line::read_xml(std::istream& is)
{
    xml::read_element(is, "<line>", [&](std::string& token) {
        if (token == "<line_item>") {
            item::read_xml(is);
            xml::expect_close(is, token, "</line_item>", line_source);
        } else if (token == "<vertical>") {
            xml::read_bool(is, vertical_);
            xml::expect_close(is, token, "</vertical>", line_source);
        } else if (token == "<line_width>") {
            double w = line_width_;
            xml::read_double(is, w);
            line_width_ = static_cast<float>(xml::saturate(w, 0.0, xml::max_extent, line_width_));
            xml::expect_close(is, token, "</line_width>", line_source);
        } else if (token == "<manipulable>") {
            xml::read_bool(is, manipulable_);
            xml::expect_close(is, token, "</manipulable>", line_source);
        }
    }, line_source);
}

std::ostream& line::write_xml(std::ostream& os) const
{
    os << "<line>\n<line_item> ";
    item::write_xml(os);
    os << " </line_item> <vertical> " << (vertical_ ? 1 : 0) << " </vertical> <line_width> " << line_width_
       << " </line_width> <manipulable> " << (manipulable_ ? 1 : 0) << " </manipulable> </line>\n";
    return os;
}

// ---- icon ----

icon::icon(const std::string& name, int id) : item(name, id) {}

void icon::set_texture(const gl::texture_ui& picture, bool fit)
{
    texture_ = std::make_shared<gl::texture_ui>(picture);
    if (fit && picture.is_valid())
        set_size(picture.width(), picture.height());
}

void icon::release_texture()
{
    texture_.reset();
}

std::array<int, 4> icon::picture_rect(point p, point picture) const
{
    const point s = get_size();
    int w = s.x;
    int h = s.y;
    if (keep_aspect_ && picture.x > 0 && picture.y > 0) {
        const double aspect = static_cast<double>(picture.x) / picture.y;
        if (picture.x >= picture.y) {
            h = static_cast<int>(s.x / aspect);
            if (h > s.y) {
                h = s.y;
                w = static_cast<int>(s.y * aspect);
            }
        } else {
            w = static_cast<int>(s.y * aspect);
            if (w > s.x) {
                w = s.x;
                h = static_cast<int>(s.x / aspect);
            }
        }
    }
    return {p.x + (s.x - w) / 2, p.y + (s.y - h) / 2, w, h};
}

void icon::on_draw_overlay(const point& p)
{
    item::on_draw_overlay(p);
    vertices_.clear();
    if (texture_ && texture_->is_valid())
        return;
    const point s = get_size();
    const float x = f(p.x), y = f(p.y), w = f(s.x), h = f(s.y);
    vertices_ = {x, y + h, x, y, x + w, y + h, x + w, y};
    vertices_.insert(vertices_.end(), {x + 1, y + h - 1, x + 1, y + 1, x + w - 1, y + h - 1, x + w - 1, y + 1});
}

void icon::on_draw(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    if (texture_source_)
        texture_ = texture_source_();
    const point s = get_size();
    if (texture_ && texture_->is_valid()) {
        gl::texture_ui& t = *texture_;
        const bool flipped = t.is_flipped();
        t.set_flipped(flip_vertical_);
        const bool downscale =
            downscale_ != 0 && s.x > 0 && s.y > 0 && (t.width() > s.x || t.height() > s.y);
        const auto r = picture_rect(p, {t.width(), t.height()});
        draw::picture(t, f(r[0]), f(r[1]), f(r[2]), f(r[3]), [&] {
            ui.set_theme_color(0, a, 1.0f, true);
            if (downscale && ui.current_program())
                ui.current_program()->set_parameter3(
                    ui_tex_kernel, t.width() > s.x ? static_cast<float>(t.width()) / s.x : 1.0f,
                    t.height() > s.y ? static_cast<float>(t.height()) / s.y : 1.0f, static_cast<float>(downscale_));
        });
        if (downscale)
            for (int mode : {1, 2})
                if (gl::fragment_program* program = ui.ui_program(mode))
                    program->set_parameter3(ui_tex_kernel, 0.0f, 0.0f, 0.0f);
        t.set_flipped(flipped);
        return;
    }
    if (use_theme_colors_) {
        ui.set_draw_color({0, 0, 0, 1}, 4, a, 1.0f, false);
        draw::vertices(vertices_, 0, 4, GL_TRIANGLE_STRIP);
        ui.set_draw_color({1, 1, 1, 1}, 4, a, 0.6f, false);
    } else {
        ui.set_draw_color(color_, 4, a * 0.8f, 1.0f, false);
        draw::vertices(vertices_, 0, 4, GL_TRIANGLE_STRIP);
        ui.set_draw_color(pressed_color_, 4, a, 1.0f, false);
    }
    draw::vertices(vertices_, 4, 4, GL_TRIANGLE_STRIP);
    auto& fonts = font_manager::instance();
    if (!show_text_ || text_.empty() || !fonts.get_font(font_))
        return;
    const int tw = fonts.text_width(text_, font_);
    const int fh = fonts.get_line_height(font_);
    ui.draw_text(text_cache_, f(p.x + (s.x - 2) / 2 - tw / 2), f(p.y + (s.y - 2) / 2 + fh / 2), text_, a, font_);
}

} // namespace kesa::kglui
