#include "kesa/sg/led/led_editor_overlay.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kesa/font/font_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/scene_graph.h"

namespace kesa::sg {

namespace {

constexpr float bar = 20.0f;

float ui_scale() { return kglui::kglui_interface::instance().ui_scale(); }

std::string fixed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

/// `text` cut (with "...") to `budget` pixels and drawn with `alignment`;
/// nothing for a budget that is not positive.
void draw_fitted(const std::string& text, float budget, float x, float y, std::int32_t alignment, float alpha)
{
    if (budget <= 0.0f)
        return;
    auto& fonts = font_manager::instance();
    const font_desc font{fonts.get_default_font_name(), fonts.get_default_font_size()};
    std::string shown = text;
    std::int32_t width = 0;
    if (fonts.get_font(font))
        fonts.fit_text(text, static_cast<std::int32_t>(budget), font, shown, width, "...");
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    fonts.draw_text(shown, x, y, font, alignment);
}

std::int32_t line_height()
{
    auto& fonts = font_manager::instance();
    return fonts.get_line_height({fonts.get_default_font_name(), fonts.get_default_font_size()});
}

} // namespace

std::pair<led_screen*, led_quad*> selected_led_quad(led_processor& processor)
{
    led_processor_animation_key* key = get_current_led_key(&processor);
    if (!key)
        return {nullptr, nullptr};
    led_screen* screen = key->get_current_screen();
    if (!screen)
        return {nullptr, nullptr};
    led_quad* quad = screen->get_current_quad();
    return quad ? std::make_pair(screen, quad) : std::make_pair<led_screen*, led_quad*>(nullptr, nullptr);
}

bool map_led_quad(const led_quad& q, const led_view_area& a, led_quad_outline& out)
{
    vec2 pos, size;
    if (a.mapping_mode == 0) {
        pos = q.src_pos;
        size = q.src_size;
    } else if (a.mapping_mode == 1) {
        pos = q.dst_pos;
        size = q.dst_size;
    } else {
        return false;
    }
    auto X = [&](double u) { return (a.w - 40.0) * u + a.x + 20.0; };
    auto Y = [&](double v) { return (1.0 - v) * (a.h - 40.0) + a.y + 20.0; };
    const double rx = pos[0], ry = pos[1], rw = size[0], rh = size[1];
    out.corners = {vec2{X(rx), Y(ry + rh)}, vec2{X(rx + rw), Y(ry + rh)}, vec2{X(rx + rw), Y(ry)}, vec2{X(rx), Y(ry)}};
    for (int i = 0; i < 4; ++i) {
        const vec2& p = out.corners[i];
        const vec2& n = out.corners[(i + 1) % 4];
        out.midpoints[i] = {(p[0] + n[0]) / 2.0, (p[1] + n[1]) / 2.0};
    }
    return true;
}

bool led_editor_overlay::icon_button(std::int32_t icon, std::int32_t button_id, float& remaining,
                                     std::int32_t icon_state)
{
    if (remaining <= bar)
        return false;
    auto& ui = kglui::kglui_interface::instance();
    gl::texture* t = nullptr;
    if (!ui.get_skin().get_texture(icon, icon_state, 0, t) || !t || !t->is_valid())
        return false;
    const bool on = (state_.button_states >> button_id) & 1u;
    float factor = 1.0f;
    if (button_id != 5 && quad_locked_)
        factor = 0.3f;
    else if (!on)
        factor = 0.6f;
    const auto& theme = ui.theme_color();
    glColor4d(theme[0], theme[1], theme[2], theme[3] * area_.alpha * factor);
    ui.set_texture(*t);
    t->draw(static_cast<float>(cursor[0]), static_cast<float>(cursor[1]), bar, bar, true, true, false);
    ui.set_texture(nullptr);
    state_.button_positions[button_id] = {static_cast<float>(cursor[0] - area_.x),
                                          static_cast<float>(cursor[1] - area_.y)};
    remaining -= bar;
    return true;
}

void led_editor_overlay::draw(led_processor& processor, const led_view_area& area)
{
    auto [screen, quad] = selected_led_quad(processor);
    if (!screen || !quad || !quad->visible || !screen->visible || screen->locked)
        return;
    led_quad_outline o;
    if (!map_led_quad(*quad, area, o))
        return;
    area_ = area;
    quad_locked_ = quad->locked || screen->locked;
    const vec2 &tl = o.corners[0], &tr = o.corners[1], &br = o.corners[2], &bl = o.corners[3];
    const vec2 &top = o.midpoints[0], &right = o.midpoints[1], &bottom = o.midpoints[2], &left = o.midpoints[3];

    scene_graph* scene = scene_;
    primitive* source = scene ? scene->get_primitive(quad->screen_id) : nullptr;
    double pw = processor.out_w_, ph = processor.out_h_;
    if (area.mapping_mode == 0) {
        primitive* screen_source = scene ? scene->get_primitive(screen->prim) : nullptr;
        const gl::texture* t = screen_source ? screen_source->get_texture() : nullptr;
        pw = t ? t->get_width() : 0.0;
        ph = t ? t->get_height() : 0.0;
    }
    const vec2 rpos = area.mapping_mode == 0 ? quad->src_pos : quad->dst_pos;
    const vec2 rsize = area.mapping_mode == 0 ? quad->src_size : quad->dst_size;
    const double px = pw * rpos[0], py = ph - ph * rpos[1] - ph * rsize[1];
    const double pwidth = pw * rsize[0], pheight = ph * rsize[1];

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);

    if (state_.show_information_bar) {
        const double m = std::min(br[0] - bl[0], 80.0);
        glColor4f(0.2f, 0.2f, 0.2f, area.alpha * 0.8f);
        glBegin(GL_TRIANGLE_STRIP);
        glVertex2d(tl[0], tl[1] - bar);
        glVertex2d(tl[0], tl[1]);
        glVertex2d(tr[0] + bar, tr[1] - bar);
        glVertex2d(tr[0], tr[1]);
        glVertex2d(br[0] + bar, br[1] + bar);
        glVertex2d(br[0], br[1]);
        glVertex2d(br[0] - m, br[1] + bar);
        glVertex2d(br[0] - m, br[1]);
        glEnd();

        // The top buttons, then the right-edge ones.
        float top_room = static_cast<float>(tr[0] + bar - (top[0] - (area.mapping_mode == 0 ? 10.0 : 20.0)));
        const float first_top_x = static_cast<float>(top[0] - (area.mapping_mode == 0 ? 10.0 : 20.0));
        cursor = {first_top_x, top[1] - bar};
        bool first_top = icon_button(235, 9, top_room, 1);
        if (area.mapping_mode == 1) {
            cursor = {first_top_x + bar, top[1] - bar};
            icon_button(238, 11, top_room, 1);
        }
        float right_room = static_cast<float>(br[1] - tr[1] + bar);
        cursor = {right[0], right[1] - (area.mapping_mode == 0 ? 10.0 : 20.0)};
        icon_button(234, 8, right_room, 1);
        if (area.mapping_mode == 1) {
            cursor = {right[0], right[1]};
            icon_button(237, 10, right_room, 1);
        }
        const float top_buttons_end = first_top_x + (area.mapping_mode == 1 ? 2.0f : 1.0f) * bar;

        std::string title = quad->name;
        if (quad->screen_id >= 0 && source)
            title += " - " + source->get_label();
        const float title_budget = first_top ? static_cast<float>(first_top_x - tl[0]) - 4.0f - 3.0f * bar : 0.0f;
        const auto lh = static_cast<float>(line_height());
        float title_width = 0.0f;
        if (title_budget > 0.0f) {
            auto& fonts = font_manager::instance();
            const font_desc font{fonts.get_default_font_name(), fonts.get_default_font_size()};
            std::string shown = title;
            std::int32_t width = 0;
            if (fonts.get_font(font))
                fonts.fit_text(title, static_cast<std::int32_t>(title_budget), font, shown, width, "...");
            title_width = static_cast<float>(width);
            draw_fitted(title, title_budget, static_cast<float>(tl[0] + 2.0), static_cast<float>(tl[1] - lh / 2.0f),
                        0, area.alpha);
        }
        float title_room = first_top ? static_cast<float>(first_top_x - (tl[0] + 2.0 + title_width)) : 0.0f;
        const std::int32_t title_icons[3][2] = {{233, 7}, {236, 6}, {239, 5}};
        for (int i = 0; i < 3; ++i) {
            cursor = {tl[0] + 2.0 + title_width + i * bar, tl[1] - bar};
            const std::int32_t state = title_icons[i][1] == 5 && quad_locked_ ? 3 : 1;
            icon_button(title_icons[i][0], title_icons[i][1], title_room, state);
        }

        draw_fitted("X: " + fixed(px) + "  Y: " + fixed(py), static_cast<float>(m) - 4.0f,
                    static_cast<float>(br[0] - 2.0), static_cast<float>(br[1]), 2, area.alpha);
        const float size_budget = first_top ? static_cast<float>(tr[0] - top_buttons_end) - 4.0f : 0.0f;
        draw_fitted("W: " + fixed(pwidth) + "  H: " + fixed(pheight), size_budget, static_cast<float>(tr[0]),
                    static_cast<float>(tr[1] - lh / 2.0f), 5, area.alpha);
    }

    if (state_.button_states & ((1u << 9) | (1u << 8))) {
        glLineWidth(ui_scale());
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x0FFF);
        glColor4f(1.0f, 0.0f, 0.0f, area.alpha);
        glBegin(GL_LINES);
        if (state_.button_states & (1u << 9)) {
            glVertex2d(top[0], top[1]);
            glVertex2d(bottom[0], bottom[1]);
        }
        if (state_.button_states & (1u << 8)) {
            glVertex2d(right[0], right[1]);
            glVertex2d(left[0], left[1]);
        }
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }

    if (!quad_locked_) {
        glEnable(GL_POINT_SMOOTH);
        glPointSize(8.0f * ui_scale());
        if (area.mapping_mode == 0 && processor.output_dmx_)
            glColor4f(0.85f, 0.25f, 0.25f, area.alpha);
        else
            glColor4f(0.96f, 0.61f, 0.17f, area.alpha);
        glBegin(GL_POINTS);
        for (const vec2& p : o.corners)
            glVertex2d(p[0], p[1]);
        for (const vec2& p : o.midpoints)
            glVertex2d(p[0], p[1]);
        glEnd();
    }
    glPopAttrib();
}

void draw_cell_grid(const vec2& origin, const vec2& size, std::int32_t columns, std::int32_t rows,
                    const led_color& colour, float width_factor, bool dashed)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glLineWidth(ui_scale() * width_factor);
    if (dashed) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x0FFF);
    }
    glColor4d(colour[0], colour[1], colour[2], colour[3]);
    glBegin(GL_LINES);
    for (std::int32_t i = 0; i < columns; ++i) {
        const double x = origin[0] + i * size[0] / columns;
        glVertex2d(x, origin[1]);
        glVertex2d(x, origin[1] + size[1]);
    }
    for (std::int32_t j = 0; j < rows; ++j) {
        const double y = origin[1] + j * size[1] / rows;
        glVertex2d(origin[0], y);
        glVertex2d(origin[0] + size[0], y);
    }
    glEnd();
    glPopAttrib();
}

void led_processor_ui::draw_pixel_selection(led_processor& processor, const led_view_area& area) const
{
    auto [screen, quad] = selected_led_quad(processor);
    if (!screen || !quad || !processor.output_dmx_ || !quad->visible || !screen->visible)
        return;
    led_quad_outline o;
    if (!map_led_quad(*quad, area, o))
        return;
    // The grid runs from the top-left corner, rows downwards.
    const vec2 origin = o.corners[0];
    const vec2 size{o.corners[1][0] - o.corners[0][0], o.corners[3][1] - o.corners[0][1]};
    const std::int32_t columns = quad->fixture.res[0], rows = quad->fixture.res[1];
    draw_cell_grid(origin, size, columns, rows, {0.85, 0.25, 0.25, 1.0}, 1.0f, false);

    const led_pixel_format format{0, quad->fixture.color, quad->fixture.depth};
    const std::int32_t channels = std::max(1, led_channel_footprint(format));
    const std::int64_t pixels = static_cast<std::int64_t>(std::max(columns, 0)) * std::max(rows, 0);
    const double cw = columns > 0 ? size[0] / columns : 0.0;
    const double ch = rows > 0 ? size[1] / rows : 0.0;
    glPushAttrib(GL_CURRENT_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (std::uint32_t index : dmx_selection) {
        const std::int64_t position = dmx_selection_is_channels ? index / channels : index;
        if (position >= pixels || columns <= 0)
            continue;
        const double x = origin[0] + (position % columns) * cw, y = origin[1] + (position / columns) * ch;
        glBegin(GL_LINE_LOOP);
        glVertex2d(x, y);
        glVertex2d(x + cw, y);
        glVertex2d(x + cw, y + ch);
        glVertex2d(x, y + ch);
        glEnd();
    }
    glPopAttrib();
}

void render_overlay(const led_processor_ui& ui, led_editor_overlay& overlay, led_processor& processor,
                    const led_view_area& area)
{
    overlay.draw(processor, area);
    ui.draw_pixel_selection(processor, area);
}

bool apply_unlock_borders(led_processor_ui& ui, bool unlocked)
{
    ui.set_borders_locked(!unlocked);
    return !ui.are_borders_locked;
}

} // namespace kesa::sg
