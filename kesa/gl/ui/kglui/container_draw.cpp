// How a container draws itself every frame: its fade, background, children
// clipped by the scissor to its inner rectangle, bars, frame, title bar with
// its buttons and resize grip; its cached picture, shortened title and
// off-screen screenshot.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "kesa/font/font_manager.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/offscreen.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/picture/png_file.h"

namespace kesa::kglui {

namespace {

constexpr float fade_ms = 300.0f;

/// A window rectangle with GL's bottom-left origin.
struct gl_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The UI rectangle from `a` to `b` in window pixels, bottom-left origin.
gl_rect to_gl_rect(const kglui_interface& ui, point a, point b, bool zoomable)
{
    const point p = zoomable ? ui.to_screen(a) : ui.to_screen_fixed(a);
    const point q = zoomable ? ui.to_screen(b) : ui.to_screen_fixed(b);
    return {p.x, ui.screen_height() - q.y, q.x - p.x, q.y - p.y};
}

gl_rect intersect(const gl_rect& a, const gl_rect& b)
{
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

/// Flat shapes are drawn in the current program with the vertex colour alone.
void use_flat_color(kglui_interface& ui, const rgba& c, double alpha)
{
    if (ui.shader_mode() != 2)
        ui.set_shader_mode(2);
    ui.set_draw_color(c, 3, static_cast<float>(alpha), 1.0f, false);
}

/// A skin picture in the theme colour scaled by `brightness`.
void draw_picture(kglui_interface& ui, gl::texture& t, float x, float y, float w, float h, double alpha,
                  double brightness)
{
    ui.set_texture(t);
    ui.set_theme_color(2, static_cast<float>(alpha), static_cast<float>(brightness), false);
    t.draw(x, y, w, h, false, false, false);
}

gl::texture* skin_picture(int type, int state)
{
    gl::texture* t = nullptr;
    if (!kglui_interface::instance().get_skin().get_texture(type, state, 0, t) || !t || !t->is_valid())
        return nullptr;
    return t;
}

} // namespace

void container::set_panel_min_size()
{
    const int grip_h = grip_size_.y;
    if (title_bar_visible_)
        set_min_size(title_bar_size_.x, title_bar_size_.y + grip_h);
    else
        set_min_size(0, grip_h);
}

void container::set_title_icon(const gl::texture_ui& texture)
{
    title_icon_ = std::make_shared<gl::texture_ui>(texture);
    update_size();
}

void container::init_graphics()
{
    background_buffer_ = std::make_unique<gl::gl_vertex_array<gl::gl_vertex_c4f_v2f>>(true);
    background_buffer_->init(5, GL_STREAM_DRAW);
}

void container::on_draw_overlay(const point& position)
{
    item::on_draw_overlay(position);
    if (geometry_cacheable_ && cached_picture_)
        cached_picture_->reset();
}

bool container::is_in_front() const
{
    if (!kglui_interface::has_instance())
        return false;
    auto& ui = kglui_interface::instance();
    const auto& boxes = ui.message_boxes();
    for (auto b = boxes.rbegin(); b != boxes.rend(); ++b)
        if ((*b)->is_open())
            return *b == this;
    return ui.last_widget() == this;
}

void container::on_draw(const point& position, double alpha)
{
    auto group = gl::push_debug_group(text_.empty() ? std::string("container::on_draw()") : text_, 0);
    auto& ui = kglui_interface::instance();
    const bool shown = is_shown(this);
    if (!shown && fade_ <= 0)
        return;
    visibility_time_ = std::max(visibility_time_, ui.ui_shown_time());
    const float t = static_cast<float>(ui_now_ms() - visibility_time_) / fade_ms;
    if ((!shown || minimized_) && fade_ > 0)
        fade_ = std::max(0.0f, 1.0f - t);
    else if (fade_ < 1)
        fade_ = std::clamp(t, 0.0f, 1.0f);
    title_bar_size_.x = std::max(title_bar_size_.x, size_.x);

    if (!geometry_cacheable_ || fade_ < 0.99f) {
        draw_container(position, alpha);
        return;
    }
    if (!cached_picture_ || !cached_picture_->is_valid()) {
        draw_and_capture(position, alpha);
        return;
    }
    const float f = std::max(0.1f, ui.zoom(true));
    const int previous = ui.shader_mode();
    ui.set_texture(*cached_picture_);
    ui.set_draw_color({1, 0, 0, 1}, 0, static_cast<float>(alpha), 1.0f, false);
    // Read-back rows are bottom-up: a negative height stands the picture upright.
    const float h = static_cast<float>(cached_picture_->get_height()) / f;
    cached_picture_->draw(static_cast<float>(position.x), static_cast<float>(position.y) + h,
                          static_cast<float>(cached_picture_->get_width()) / f, -h, false, false, false);
    ui.set_shader_mode(previous);
}

void container::draw_and_capture(const point& position, double alpha)
{
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    const gl_rect screen{0, 0, ui.screen_width(), ui.screen_height()};
    const gl_rect r = intersect(to_gl_rect(ui, position, {position.x + s.x, position.y + s.y}, zoomable_), screen);
    draw_container(position, alpha);
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0)
        return;
    if (!cached_picture_)
        cached_picture_ = std::make_unique<gl::texture_rectangle>(false);
    cached_picture_->read_gl_buffer(r.x, r.y, r.width, r.height, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
}

void container::draw_container(const point& p, double alpha)
{
    const point s = get_size();
    if (s.x < 1 || s.y < 1)
        return;
    auto& ui = kglui_interface::instance();
    const bool front = is_in_front();
    const double a = std::min(static_cast<double>(fade_), alpha);
    const int title_h = title_bar_visible_ ? get_title_bar_size().y : 0;

    if (!minimized_) {
        if (title_bar_visible_ || draw_background_) {
            rgba c = use_theme_colors_ ? (front ? ui.theme_color() : rgba{1, 1, 1, 1}) : color_;
            for (int i = 0; i < 3; ++i)
                c[i] *= 0.1;
            c[3] = a * ui.widget_opacity();
            const point top_left{p.x, p.y + title_h / 2};
            const point size{s.x, s.y - title_h / 2};
            if (style_ == 207) {
                draw_rounded_background(top_left, size, c);
            } else if (background_buffer_) {
                use_flat_color(ui, {1, 1, 1, 1}, 1.0);
                const float x0 = static_cast<float>(top_left.x);
                const float y0 = static_cast<float>(top_left.y);
                const float x1 = static_cast<float>(p.x + s.x);
                const float y1 = static_cast<float>(p.y + s.y);
                if (gl::gl_vertex_c4f_v2f* v = background_buffer_->map_buffer()) {
                    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
                    for (int i = 0; i < 4; ++i)
                        v[i] = {{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                 static_cast<float>(c[3])},
                                {corners[i][0], corners[i][1]}};
                    background_buffer_->unmap_buffer();
                    background_buffer_->draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
                }
            }
        }

        // Children inside the inner rectangle only, by the scissor.
        auto& scissor = gl::scissor_state::instance();
        gl::scissor_state::rect old_rect;
        bool old_enabled = false;
        scissor.get(old_rect, old_enabled);
        gl_rect clip{0, 0, ui.screen_width(), ui.screen_height()};
        if (old_enabled && !unclipped_)
            clip = {old_rect.x, old_rect.y, old_rect.width, old_rect.height};
        const int e = std::min(edge_offset_, 1);
        const int vb = vertical_scroll_shown_ && vertical_scroll_bar_ ? vertical_scroll_bar_->get_width() + 2 : 0;
        const int hb =
            horizontal_scroll_shown_ && horizontal_scroll_bar_ ? horizontal_scroll_bar_->get_height() + 2 : 0;
        const gl_rect inner = intersect(
            clip, to_gl_rect(ui, {p.x + e, p.y + title_h + e}, {p.x + s.x - e - vb, p.y + s.y - e - hb}, zoomable_));
        if (inner.width > 0 && inner.height > 0) {
            scissor.set_rect(inner.x, inner.y, inner.width, inner.height);
            scissor.set_enabled(true);
            draw_children(p, a);
            scissor.set_rect(old_rect.x, old_rect.y, old_rect.width, old_rect.height);
            scissor.set_enabled(old_enabled);
        }
        if (menu_bar_)
            menu_bar_->draw({p.x + menu_bar_->position_.x, p.y + menu_bar_->position_.y}, a);
        if (horizontal_scroll_shown_ && horizontal_scroll_bar_)
            horizontal_scroll_bar_->draw(
                {p.x + horizontal_scroll_bar_->position_.x, p.y + horizontal_scroll_bar_->position_.y}, a * 0.2);
        if (vertical_scroll_shown_ && vertical_scroll_bar_)
            vertical_scroll_bar_->draw(
                {p.x + vertical_scroll_bar_->position_.x, p.y + vertical_scroll_bar_->position_.y}, a * 0.2);
    }
    draw_frame(p, front);
    if (title_bar_visible_)
        draw_title_bar(p, is_shown(this) ? alpha : a, front);
    draw_grip(p);
}

void container::draw_frame(const point& p, bool front)
{
    if (!((!parent_ && front) || own_border_color_))
        return;
    auto& ui = kglui_interface::instance();
    rgba c = own_border_color_ ? border_color_ : ui.light_color();
    if (!own_border_color_)
        c[3] = 0.5;
    use_flat_color(ui, c, fade_);
    const point s = get_size();
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const float w = static_cast<float>(s.x);
    const float h = static_cast<float>(s.y);
    auto& gfx = gl::GFX::instance();
    gfx.fill_rect(x, y, 1, h);
    gfx.fill_rect(x + w - 1, y, 1, h);
    gfx.fill_rect(x + 1, y, w - 2, 1);
    gfx.fill_rect(x + 1, y + h - 1, w - 2, 1);
}

void container::draw_title_bar(const point& p, double alpha, bool front)
{
    auto& ui = kglui_interface::instance();
    const point title = get_title_bar_size();
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const float w = static_cast<float>(title.x);
    const float h = static_cast<float>(title.y);
    if (!parent_ && front) {
        use_flat_color(ui, {1, 1, 1, 1}, 1.0);
        const rgba& l = ui.light_color();
        const rgba& d = ui.dark_color();
        auto vertex = [](const rgba& c, double a, float vx, float vy) {
            return gl::gl_vertex_c4f_v2f{{static_cast<float>(c[0] * 0.8), static_cast<float>(c[1] * 0.8),
                                          static_cast<float>(c[2] * 0.8), static_cast<float>(a)},
                                         {vx, vy}};
        };
        const std::vector<gl::gl_vertex_c4f_v2f> band{vertex(l, l[3] * alpha, x, y), vertex(l, alpha, x, y + h),
                                                      vertex(d, d[3] * alpha, x + w, y),
                                                      vertex(d, alpha, x + w, y + h)};
        gl::GFX::instance().draw_vertex_array(band, GL_TRIANGLE_STRIP);
    } else if (flat_title_bar_) {
        use_flat_color(ui, {0.26, 0.26, 0.26, 1.0}, alpha);
        gl::GFX::instance().fill_rect(x, y, w, h);
    } else if (gl::texture* t = skin_picture(7, moving_ || front ? 3 : 1)) {
        draw_picture(ui, *t, x, y, w, h, alpha, 1.0);
    }

    auto& fonts = font_manager::instance();
    const int line_h = fonts.get_font(font_) ? fonts.get_line_height(font_) : 0;
    float text_x = x + 5;
    if (title_icon_ && title_icon_->is_valid()) {
        draw_picture(ui, *title_icon_, x + 2, y + (h - line_h) / 2, static_cast<float>(line_h),
                     static_cast<float>(line_h), alpha, 1.0);
        text_x = x + static_cast<float>(line_h) + 10;
    }
    if (!display_text_.empty()) {
        // The baseline sits where a line of the font is centred in the bar.
        const float baseline = y + (h + static_cast<float>(line_h)) / 2 - 3;
        ui.draw_text(text_cache_, text_x, baseline, display_text_, static_cast<float>(alpha), font_);
    }

    int offset = grip_size_.x;
    if (closable_)
        draw_title_button(p, close_icon_, close_pressed_ ? 3 : 1, close_pressed_, offset);
    if (maximize_button_)
        draw_title_button(p, 11, maximized_ ? 3 : 1, maximize_pressed_, offset);
    if (minimizable_)
        draw_title_button(p, 10, minimized_ ? 3 : 1, minimize_pressed_, offset);
    if (foldable_)
        draw_title_button(p, folded_ ? 144 : 145, 1, fold_pressed_, offset);
    if (help_button_)
        draw_title_button(p, 229, 1, help_pressed_, offset);
}

void container::draw_title_button(const point& p, int skin_index, int state, bool pressed, int& offset)
{
    auto& ui = kglui_interface::instance();
    const int bx = p.x + get_title_bar_size().x - offset;
    if (gl::texture* t = skin_picture(skin_index, state)) {
        double brightness = pressed ? 0.8 : 1.0;
        const point abs = get_absolute_position();
        const point m = zoomable_ ? ui.mouse_position() : ui.fixed_mouse_position();
        const int left = abs.x + get_title_bar_size().x - offset;
        if (hovered_ && m.x >= left && m.x < left + grip_size_.x && m.y >= abs.y && m.y < abs.y + grip_size_.y)
            brightness -= 0.2;
        draw_picture(ui, *t, static_cast<float>(bx), static_cast<float>(p.y), static_cast<float>(grip_size_.x),
                     static_cast<float>(grip_size_.y), 1.0, brightness);
    }
    offset += grip_size_.x;
}

void container::draw_grip(const point& p)
{
    if (!visible_ || minimized_ || !resizable_)
        return;
    auto& ui = kglui_interface::instance();
    gl::texture* t = skin_picture(41, hovered_ ? 2 : 1);
    if (!t)
        return;
    const point s = get_size();
    const int gw = grip_size_.x;
    const int gh = grip_size_.y;
    double brightness = resizing_ ? 0.8 : 0.6;
    const point abs = get_absolute_position();
    const point m = ui.mouse_position();
    const int lx = m.x - abs.x;
    const int ly = m.y - abs.y;
    if (hovered_ && lx >= s.x - gw + 2 && lx <= s.x - 2 && ly >= s.y - gh + 2 && ly <= s.y - 2)
        brightness += 0.2;
    const float side = static_cast<float>(gh - 4);
    const bool right = grip_corner_ == 10 || grip_corner_ == 4;
    const bool bottom = grip_corner_ == 10 || grip_corner_ == 8;
    const float x = static_cast<float>(right ? p.x + s.x - 2 : p.x + 2);
    const float y = static_cast<float>(bottom ? p.y + s.y - 2 : p.y + 2);
    // The picture is drawn for the bottom-right corner; negative sizes mirror it.
    const float w = right ? -side : side;
    const float h = bottom ? -side : side;
    ui.set_texture(*t);
    if (resizing_)
        ui.set_draw_color(kglui_interface::accent_color(), 2, 1.0f, static_cast<float>(brightness), false);
    else
        ui.set_theme_color(2, 1.0f, static_cast<float>(brightness), false);
    t->draw(x + w, y + h, -w, -h, false, false, false);
}

void container::draw_children(const point& p, double alpha)
{
    if (children_.empty())
        return;
    auto& ui = kglui_interface::instance();
    const point s = get_size();
    int vx0 = 0, vy0 = 0, vx1 = s.x, vy1 = s.y;
    gl::scissor_state::rect r;
    bool enabled = false;
    gl::scissor_state::instance().get(r, enabled);
    if (enabled) {
        const int H = ui.screen_height();
        const point a = ui.from_screen({r.x, H - (r.y + r.height)}, zoomable_);
        const point b = ui.from_screen({r.x + r.width, H - r.y}, zoomable_);
        vx0 = a.x - p.x;
        vy0 = a.y - p.y;
        vx1 = b.x - p.x;
        vy1 = b.y - p.y;
    }
    // A copy: a child's drawing may change the list.
    const std::vector<item*> children = children_;
    for (item* child : children) {
        if (!child->visible_)
            continue;
        const point at{child->position_.x + child->offset_.x, child->position_.y + child->offset_.y};
        const point cs = child->get_size();
        if (at.x + cs.x < vx0 || at.x > vx1 || at.y + cs.y < vy0 || at.y > vy1)
            continue;
        child->draw({p.x + at.x, p.y + at.y}, child->enabled_ ? alpha : alpha * 0.5);
    }
}

void container::draw_rounded_background(const point& p, const point& size, const rgba& color)
{
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    const int w = size.x;
    const int h = size.y;
    const int b = static_cast<int>(w * 0.15);
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    use_flat_color(ui, color, 1.0);
    // The cross of two rectangles marks the stencil; the full rectangle is then
    // painted only there, and quarter discs round the corners off.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    gfx.fill_rect(x + b, y, static_cast<float>(w - 2 * b), static_cast<float>(h));
    gfx.fill_rect(x, y + b, static_cast<float>(w), static_cast<float>(h - 2 * b));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gfx.fill_rect(x, y, static_cast<float>(w), static_cast<float>(h));
    glDisable(GL_STENCIL_TEST);
    const gl::vec2i centres[4] = {{p.x + w - b, p.y + b}, {p.x + b, p.y + b}, {p.x + b, p.y + h - b},
                                  {p.x + w - b, p.y + h - b}};
    for (int i = 0; i < 4; ++i)
        gfx.fill_pie(centres[i], b, 10, 90.0f * static_cast<float>(i), 90.0f * static_cast<float>(i + 1));
}

void container::fit_text()
{
    if (!title_bar_visible_) {
        display_text_.clear();
        text_size_ = {0, 0};
        return;
    }
    display_text_ = text_;
    auto& fonts = font_manager::instance();
    const bool has_font = fonts.get_font(font_) != nullptr;
    const int text_w = has_font ? fonts.text_width(text_, font_) : 0;
    const int line_h = has_font ? fonts.get_line_height(font_) : 0;
    text_size_ = {text_w, line_h};
    int room = get_size().x - 10;
    for (bool present : {closable_, minimizable_, help_button_})
        if (present)
            room -= grip_size_.x;
    if (title_icon_ && title_icon_->is_valid())
        room -= line_h + 5;
    const std::string dots = "...";
    const int c = has_font ? fonts.text_width(dots, font_) : 0;
    if (room < text_w && room >= c) {
        int w = text_w;
        while (!display_text_.empty() && c + w > room) {
            display_text_.pop_back();
            w = has_font ? fonts.text_width(display_text_, font_) : 0;
        }
        display_text_ += dots;
        text_size_.x = w + c;
    } else if (room < c && !display_text_.empty()) {
        display_text_.clear();
        text_size_.x = 0;
    }
}

void container::save_screenshot(std::string prefix)
{
    point s = get_size();
    if (!clamp_offscreen_size(s, "kglui screenshot"))
        return;
    const std::string path = screenshot_file_name(prefix, text_);
    auto& ui = kglui_interface::instance();
    gl::texture_rectangle target(false);
    target.allocate(s.x, s.y, GL_RGB8);
    if (!target.is_valid()) {
        log_warning("kglui") << "Screenshot " << path << " : no texture of " << s.x << " x " << s.y;
        return;
    }
    gl::framebuffer fb(0, false);
    fb.bind();
    fb.attach_texture(target);
    fb.push_viewport(0, 0, s.x, s.y);
    gl::GFX::instance().push_ortho(0, static_cast<float>(s.x), static_cast<float>(s.y), 0, -1, 1);
    update_size();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int previous_mode = ui.shader_mode();
    ui.set_shader_mode(2);
    draw({0, 0}, 1.0);
    ui.set_shader_mode(previous_mode);
    picture_rgb8 picture;
    gl::read_pixels(0, 0, s.x, s.y, picture, GL_RGB);
    gl::pop_matrices();
    fb.pop_viewport();
    fb.unbind();
    if (!save_png(path, picture))
        log_warning("kglui") << "Screenshot " << path << " could not be written";
}

} // namespace kesa::kglui
