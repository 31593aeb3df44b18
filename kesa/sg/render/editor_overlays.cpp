#include "kesa/sg/render/editor_overlays.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/fixture_tracking.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/measure_tool.h"
#include "kesa/sg/view_control.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

namespace {


void push_ortho(double l, double r, double b, double t, double n, double f)
{
    gl::GFX::instance().push_ortho(static_cast<float>(l), static_cast<float>(r), static_cast<float>(b),
                                   static_cast<float>(t), static_cast<float>(n), static_cast<float>(f));
}

void pop_ortho() { gl::pop_matrices(); }

void draw_points(const std::vector<vec2>& points, std::int32_t w, std::int32_t h, bool origin_at_top)
{
    glBegin(GL_POINTS);
    for (const vec2& p : points) {
        const vec2 q = marker_overlay_point(p, w, h, origin_at_top);
        glVertex2d(q[0], q[1]);
    }
    glEnd();
}

void rect(GLenum mode, double x, double y, double w, double h)
{
    glBegin(mode);
    glVertex2d(x, y);
    glVertex2d(x + w, y);
    glVertex2d(x + w, y + h);
    glVertex2d(x, y + h);
    glEnd();
}

void rect_outline(double x, double y, double w, double h) { rect(GL_LINE_LOOP, x, y, w, h); }

} // namespace

vec2 marker_overlay_point(const vec2& p, std::int32_t w, std::int32_t h, bool origin_at_top)
{
    return vec2{w * p[0], origin_at_top ? h * p[1] : h - h * p[1]};
}

std::vector<marker_layout> layout_marker_overlay(const marker_overlay_data& data, std::int32_t w, std::int32_t h)
{
    std::vector<marker_layout> out;
    for (const auto& m : data.markers) {
        const vec2 p = marker_overlay_point(m.position, w, h, data.origin_at_top);
        marker_layout l;
        l.x = p[0];
        l.y = p[1];
        l.outline_x = p[0] + 5.0;
        l.outline_y = p[1] - 15.0;
        l.bar_x = p[0] + 6.0;
        l.bar_y = p[1] - 14.0;
        l.bar_width = m.quality * 40.0 - 2.0;
        l.text_x = p[0] + 10.0;
        l.text_y = p[1] + 14.0;
        l.radius = data.optitrack ? m.size * w : 0.0;
        out.push_back(l);
    }
    return out;
}

void render_marvelins_ids(const primitive& camera, const marker_overlay_data& data, std::int32_t w, std::int32_t h,
                          float alpha)
{
    auto& profiler = monitoring::profiler_manager::instance();
    const bool profiling = profiler.is_enabled();
    if (profiling)
        profiler.begin("render_marvelins_ids", true);
    if (camera.type() == camera_type) {
        const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
        glDisable(GL_DEPTH_TEST);
        push_ortho(0.0, w, h, 0.0, -1.0, 1.0);
        glPointSize(4.0f);
        glColor4f(0.0f, 1.0f, 0.0f, alpha);
        draw_points(data.detected_points, w, h, data.origin_at_top);
        glColor4f(1.0f, 1.0f, 0.0f, alpha);
        draw_points(data.reference_points, w, h, data.origin_at_top);
        if (!data.markers.empty()) {
            glColor4f(1.0f, 0.0f, 0.0f, alpha);
            std::vector<vec2> positions;
            for (const auto& m : data.markers)
                positions.push_back(m.position);
            draw_points(positions, w, h, data.origin_at_top);
        }
        const auto layout = layout_marker_overlay(data, w, h);
        for (std::size_t i = 0; i < layout.size(); ++i) {
            const marker_layout& l = layout[i];
            glColor4f(0.0f, 0.0f, 1.0f, alpha);
            rect(GL_LINE_LOOP, l.outline_x, l.outline_y, 40.0, 6.0);
            glColor4f(0.0f, 1.0f, 0.0f, alpha);
            rect(GL_QUADS, l.bar_x, l.bar_y, l.bar_width, 4.0);
            if (data.optitrack) {
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                glColor4f(0.0f, 0.0f, 1.0f, alpha);
                glBegin(GL_POLYGON);
                for (int k = 0; k < 20; ++k) {
                    const double a = k / 20.0 * 2.0 * std::numbers::pi;
                    glVertex2d(l.x + l.radius * std::cos(a), l.y + l.radius * std::sin(a));
                }
                glEnd();
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            }
            font_manager::instance().draw_text(std::to_string(data.markers[i].id), static_cast<float>(l.text_x),
                                               static_cast<float>(l.text_y), font_desc{"tahoma", 18}, 0);
        }
        pop_ortho();
        if (depth)
            glEnable(GL_DEPTH_TEST);
    }
    if (profiling)
        profiler.end("render_marvelins_ids");
}

input_view_placement place_input_view(std::int32_t view_mode, double zoom)
{
    if (view_mode != 1)
        return {};
    return {(1.0 - zoom) / 2.0, zoom};
}

std::optional<vec2> magnifier_centre(bool moving_light, bool has_correspondences, const vec2& current_point,
                                     const input_view_placement& placement)
{
    if (!has_correspondences)
        return std::nullopt;
    vec2 p = current_point;
    if (moving_light)
        p = vec2{0.5, 0.5};
    else if (!(p[0] > 0.0 && p[0] < 1.0 && p[1] > 0.0 && p[1] < 1.0))
        return std::nullopt;
    return vec2{p[0] + placement.offset, 1.0 - (p[1] + placement.offset)};
}

int render_input_texture(primitive& p, const input_view_options& options)
{
    auto group = gl::push_debug_group("sg_ui::render_input_texture()", 0);
    const std::int32_t type = p.type();
    if ((type != virtual_camera_type && type != camera_type && type != moving_light_type) || options.input_id == -1)
        return 0;
    const gl::texture* texture = options.texture;
    if (!texture || !texture->is_valid() || options.picture_less)
        return 0;
    const input_view_placement place = place_input_view(options.view_mode, options.zoom);
    glColor4d(1.0, 1.0, 1.0, 1.0);
    const_cast<gl::texture*>(texture)->draw(static_cast<float>(place.offset), static_cast<float>(place.offset),
                                            static_cast<float>(place.size), static_cast<float>(place.size), false,
                                            false, false);
    glClear(GL_DEPTH_BUFFER_BIT);

    const bool moving_light = type == moving_light_type;
    auto* eye = dynamic_cast<virtual_camera*>(&p);
    const view_control* view = eye ? eye->get_current_view_control() : nullptr;
    if (options.magnifier && view) {
        const auto& model = view->calib_interface_;
        const bool has_pairs = !model.points_3d_.empty() && !model.pixels_.empty();
        vec2 current{-1.0, -1.0};
        const auto index = static_cast<std::size_t>(model.current_point_);
        if (model.current_point_ >= 0 && index < model.pixels_.size())
            current = model.pixels_[index];
        if (const auto c = magnifier_centre(moving_light, has_pairs, current, place)) {
            const double x = (*c)[0], y = (*c)[1];
            const double w = texture->get_width(), h = texture->get_height();
            const double y_tex = texture->is_flipped() ? 1.0 - y : y;
            // A window of 4 % of the picture shown in a 0.2 square: five times larger.
            const double cx = w * x + 0.5, cy = h * y_tex + 0.5;
            const double hw = 0.02 * w, hh = (texture->is_flipped() ? -0.02 : 0.02) * h;
            const bool rect = texture->is_rectangle_type();
            auto tc = [&](double u, double v) {
                if (rect)
                    glTexCoord2d(u, v);
                else
                    glTexCoord2d(u / w, v / h);
            };
            push_ortho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
            const GLenum target = texture->get_target();
            glEnable(target);
            glBindTexture(target, texture->gl_id());
            glBegin(GL_QUADS);
            tc(cx - hw, cy - hh);
            glVertex2d(x - 0.1, y - 0.1);
            tc(cx + hw, cy - hh);
            glVertex2d(x + 0.1, y - 0.1);
            tc(cx + hw, cy + hh);
            glVertex2d(x + 0.1, y + 0.1);
            tc(cx - hw, cy + hh);
            glVertex2d(x - 0.1, y + 0.1);
            glEnd();
            glBindTexture(target, 0);
            glDisable(target);
            glColor4d(1.0, 0.0, 0.0, 1.0);
            rect_outline(x - 0.1, y - 0.1, 0.2, 0.2);
            glColor4d(1.0, 1.0, 1.0, 1.0);
            pop_ortho();
        }
    }
    if (moving_light) {
        push_ortho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
        glColor4d(0.0, 1.0, 0.0, 1.0);
        glBegin(GL_LINES);
        glVertex2d(0.0, 0.5);
        glVertex2d(1.0, 0.5);
        glVertex2d(0.5, 0.0);
        glVertex2d(0.5, 1.0);
        glEnd();
        pop_ortho();
    }
    return 1;
}

void draw_message_card(const std::string& text, std::int32_t width, std::int32_t height, float alpha)
{
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    push_ortho(0.0, width, height, 0.0, -100.0, 100.0);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    rect(GL_QUADS, 0.0, 0.0, width, height);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // Alignment 4: centred on both axes.
    font_manager::instance().draw_text(text, width / 2.0f, height / 2.0f,
                                       kglui::kglui_interface::instance().default_font(), 4);
    pop_ortho();
    if (depth)
        glEnable(GL_DEPTH_TEST);
}

void render_beam_cone(projector& moving_light)
{
    if (moving_light.type() != moving_light_type)
        return;
    view_control* view = moving_light.get_current_view_control();
    if (!view)
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double alpha = beam_cone_alpha(moving_light.get_opacity(), combined_fade(moving_light), seconds);
    const auto& colour = moving_light.get_projection_color();

    math::matrix4 projection, modelview;
    view->compute_matrices(moving_light.get_parent_world_matrix(true), view->get_pose(), view->view_aspect_ratio_,
                           math::matrix4{}, projection, modelview);
    // The beam origin and its target in the world, from the inverse view.
    const math::matrix4 camera = modelview.inverse();
    const vec3 apex{camera(0, 3), camera(1, 3), camera(2, 3)};
    const double d = view->distance_;
    const vec3 target{apex[0] - d * camera(0, 2), apex[1] - d * camera(1, 2), apex[2] - d * camera(2, 2)};
    const auto ring =
        beam_cone_base_points(apex, target, view->projection_mode_ == 0, view->view_fovy_, view->view_aspect_ratio_,
                              moving_light.projector_power_, math::multiply(projection, modelview).inverse());
    if (ring.empty())
        return;
    glBegin(GL_TRIANGLES);
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const auto& a = ring[k];
        const auto& b = ring[(k + 1) % ring.size()];
        if (!a || !b)
            continue;
        glColor4d(colour[0], colour[1], colour[2], alpha);
        glVertex3d(apex[0], apex[1], apex[2]);
        glColor4d(colour[0], colour[1], colour[2], 0.0);
        glVertex3d((*a)[0], (*a)[1], (*a)[2]);
        glVertex3d((*b)[0], (*b)[1], (*b)[2]);
    }
    glEnd();
}

} // namespace kesa::sg
