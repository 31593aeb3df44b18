// The colour-correction panel's hue wheels and the panel state they read:
// a ring of hues with a white marker line at the current look's hue.
#include <GL/glew.h>

#include <cmath>

#include "kesa/color_correction_interface.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/menu_entries.h"

namespace kesa {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int preview_control = 62;

} // namespace

std::array<float, 3> hue_colour(double degrees)
{
    const double s = degrees / 60.0;
    const float f = static_cast<float>(s - std::floor(s));
    switch (static_cast<int>(std::floor(s)) % 6) {
    case 0: return {1, f, 0};
    case 1: return {1 - f, 1, 0};
    case 2: return {0, 1, f};
    case 3: return {0, 1 - f, 1};
    case 4: return {f, 0, 1};
    default: return {1, 0, 1 - f};
    }
}

std::vector<hue_wheel_vertex> hue_wheel_ring(float cx, float cy, float outer, float inner, float alpha)
{
    std::vector<hue_wheel_vertex> ring;
    ring.reserve(182);
    for (int h = 0; h <= 360; h += 4) {
        // The last step closes the ring at 0 degrees, in pure red.
        const double hue = h == 360 ? 0.0 : h;
        const auto c = hue_colour(hue);
        const double theta = hue * pi / 180.0;
        const float sx = static_cast<float>(-std::sin(theta));
        const float sy = static_cast<float>(std::cos(theta));
        ring.push_back({c[0], c[1], c[2], alpha, cx + sx * outer, cy + sy * outer});
        ring.push_back({c[0], c[1], c[2], alpha, cx + sx * inner, cy + sy * inner});
    }
    return ring;
}

void color_correction_interface::set_current_look(entry look)
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_look_ = std::move(look);
}

color_correction_interface::entry color_correction_interface::get_current_look() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_look_;
}

void color_correction_interface::handle_panel_event(const kglui::event& event)
{
    if (event.id == panel_base_id_ + preview_control)
        preview_source_ = event.i_value;
}

void color_correction_interface::reset_panel()
{
    set_current_look(nullptr);
    preview_source_ = 0;
}

double color_correction_interface::wheel_marker_hue(std::int32_t id) const
{
    const entry look = get_current_look();
    if (!look)
        return 0.0;
    if (id == panel_base_id_ + 17)
        return look->shadows_hue;
    if (id == panel_base_id_ + 22)
        return look->midtones_hue;
    if (id == panel_base_id_ + 27)
        return look->highlights_hue;
    return 0.0;
}

void color_correction_interface::draw_hue_wheel(const kglui::point& position, float alpha,
                                                kglui::custom_item& wheel) const
{
    const double marker = wheel_marker_hue(wheel.get_id());
    if (kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().set_theme_color(4, alpha, 1.0f, false);
    const bool smooth = glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE;
    GLfloat width = 1;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(5);

    const float outer = static_cast<float>(wheel.get_width()) / 2;
    const float inner = 0.8f * outer;
    const float cx = static_cast<float>(position.x) + outer;
    const float cy = static_cast<float>(position.y) + outer;

    auto draw = [](const std::vector<hue_wheel_vertex>& vertices, std::uint32_t mode) {
        gl::gl_vertex_array<gl::gl_vertex_c4f_v2f> array(true);
        if (!array.init(static_cast<std::uint32_t>(vertices.size()), GL_STREAM_DRAW))
            return;
        if (gl::gl_vertex_c4f_v2f* out = array.map_buffer()) {
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                const hue_wheel_vertex& v = vertices[i];
                out[i] = {{v.r, v.g, v.b, v.a}, {v.x, v.y}};
            }
            array.unmap_buffer();
            array.draw_arrays(mode, 0, static_cast<std::uint32_t>(vertices.size()));
        }
    };
    draw(hue_wheel_ring(cx, cy, outer, inner, alpha), GL_TRIANGLE_STRIP);
    const double theta = marker * pi / 180.0;
    const float sx = static_cast<float>(-std::sin(theta));
    const float sy = static_cast<float>(std::cos(theta));
    draw({{1, 1, 1, alpha, cx + sx * outer, cy + sy * outer}, {1, 1, 1, alpha, cx + sx * inner, cy + sy * inner}},
         GL_LINES);

    glLineWidth(width);
    if (!smooth)
        glDisable(GL_LINE_SMOOTH);
}

} // namespace kesa
