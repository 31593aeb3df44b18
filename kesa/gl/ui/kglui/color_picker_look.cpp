// The colour picker below its wheel: the chevron that switches to the
// extended form, or the six channel bars with their values and the twelve
// preset swatches.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kesa/gl/gfx.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

namespace {

float f(double v) { return static_cast<float>(v); }

void vertex(std::vector<float>& out, const std::array<double, 3>& c, float a, float x, float y)
{
    out.insert(out.end(), {f(c[0]), f(c[1]), f(c[2]), a, x, y});
}

/// A horizontal gradient bar through the colours `stops` (at least two),
/// evenly spaced.
void gradient_bar(const std::vector<std::array<double, 3>>& stops, float a, float x, float y, float w, float h)
{
    std::vector<float> strip;
    const std::size_t n = stops.size() - 1;
    for (std::size_t i = 0; i <= n; ++i) {
        const float sx = x + w * static_cast<float>(i) / static_cast<float>(n);
        vertex(strip, stops[i], a, sx, y);
        vertex(strip, stops[i], a, sx, y + h);
    }
    draw::colored(strip, 0, static_cast<int>(strip.size() / 6), GL_TRIANGLE_STRIP);
}

} // namespace

rgba color_picker::preset_color(int index)
{
    static const rgba presets[12] = {{1, 0, 0, 1},       {1, 1, 0, 1},       {0, 1, 0, 1},       {0, 1, 1, 1},
                                     {0, 0, 1, 1},       {1, 0, 1, 1},       {0, 0, 0, 1},       {0.2, 0.2, 0.2, 1},
                                     {0.4, 0.4, 0.4, 1}, {0.6, 0.6, 0.6, 1}, {0.8, 0.8, 0.8, 1}, {1, 1, 1, 1}};
    return index >= 0 && index < 12 ? presets[index] : rgba{0, 0, 0, 1};
}

std::array<std::string, 6> color_picker::bar_texts() const
{
    const char* names[6] = {"R : ", "G : ", "B : ", "H : ", "S : ", "V : "};
    const double values[6] = {color_[0], color_[1], color_[2], hue_ < 0 ? 0.0 : hue_ / 360.0, saturation_, value_};
    std::array<std::string, 6> out;
    for (int i = 0; i < 6; ++i) {
        char number[64];
        std::snprintf(number, sizeof number, "%.3f", std::isfinite(values[i]) ? values[i] : 0.0);
        out[static_cast<std::size_t>(i)] = std::string(names[i]) + number;
    }
    return out;
}

void color_picker::draw_compact(const point& p, double alpha, int r)
{
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    ui.set_theme_color(4, 1.0f, 1.0f, false);
    gfx.set_line_width(2);
    gfx.set_color(1, 1, 1, f(alpha));
    const float cx = f(p.x + get_width() * 0.5);
    const float cy = f(p.y + 2 * r + 70);
    gfx.draw_line(cx - 6, cy - 6, cx, cy);
    gfx.draw_line(cx, cy, cx + 6, cy - 6);
    gfx.set_line_width(1);
    ui.set_theme_color(1, 1.0f, 1.0f, false);
}

void color_picker::draw_extended(const point& p, double alpha, int r)
{
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    const float a = f(alpha);
    const double w = get_width();
    const float bw = f(w * 0.5 - 20);
    const float y0 = f(p.y + 2 * r + 70);
    const double rr = color_[0], gg = color_[1], bb = color_[2];
    const double hue = hue_ < 0 ? 0.0 : hue_;
    const double sat = std::clamp(saturation_, 0.0, 1.0);
    const double val = std::clamp(value_, 0.0, 1.0);
    const auto texts = bar_texts();
    const double values[6] = {rr, gg, bb, hue / 360.0, sat, val};
    auto& fonts = font_manager::instance();
    const bool has_font = fonts.get_font(font_) != nullptr;
    for (int i = 0; i < 6; ++i) {
        const float bx = f(i < 3 ? p.x + 10 : p.x + 30 + bw);
        const float by = y0 + f(30 * (i % 3));
        std::vector<std::array<double, 3>> stops;
        switch (i) {
        case 0: stops = {{0, gg, bb}, {1, gg, bb}}; break;
        case 1: stops = {{rr, 0, bb}, {rr, 1, bb}}; break;
        case 2: stops = {{rr, gg, 0}, {rr, gg, 1}}; break;
        case 3:
            for (int k = 0; k <= 6; ++k)
                stops.push_back(hsv_to_rgb(60.0 * k, 1, 1));
            break;
        case 4: stops = {hsv_to_rgb(hue, 0, val), hsv_to_rgb(hue, 1, val)}; break;
        default: stops = {hsv_to_rgb(hue, sat, 0), hsv_to_rgb(hue, sat, 1)}; break;
        }
        ui.set_theme_color(4, 1.0f, 1.0f, false);
        if (bw > 0)
            gradient_bar(stops, a, bx, by, bw, 10);
        // The value's mark: a small triangle under the bar.
        const double shown = std::isfinite(values[i]) ? std::clamp(values[i], 0.0, 1.0) : 0.0;
        const float mx = bx + bw * f(shown);
        const float my = by + 13;
        ui.set_theme_color(1, 1.0f, 1.0f, false);
        gfx.set_line_width(2);
        gfx.draw_line(mx - 3, my, mx, my - 3);
        gfx.draw_line(mx, my - 3, mx + 3, my);
        gfx.set_line_width(1);
        if (has_font)
            ui.draw_text(bar_caches_[static_cast<std::size_t>(i)], bx, by - 1, texts[static_cast<std::size_t>(i)], a,
                         font_);
    }
    const double s = (w - 70) / 6;
    if (!(s > 0))
        return;
    ui.set_theme_color(4, 1.0f, 1.0f, false);
    for (int k = 0; k < 12; ++k) {
        const rgba c = preset_color(k);
        const double sx = p.x + 10 + (k % 6) * (s + 10);
        const double sy = p.y + 2 * r + 130 + 3 * s + (k / 6) * (s + 10);
        gfx.set_color(f(c[0]), f(c[1]), f(c[2]), a);
        gfx.fill_rect(f(sx), f(sy), f(s), f(s));
    }
    ui.set_theme_color(1, 1.0f, 1.0f, false);
}

} // namespace kesa::kglui
