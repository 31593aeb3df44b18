#include "kesa/sg/render/measure_mode_pass.h"

#include <GL/glew.h>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/ui/kglui/item.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/object_manipulator.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render/measure_tool.h"
#include "kesa/sg/render/wireframe_texture_pass.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg {

namespace {

/// The editor's 3D viewer item (kind 17).
constexpr int viewer_item_id = 120000032;
constexpr int viewer_item_kind = 17;

math::matrix4 current_matrix(GLenum which)
{
    double m[16];
    glGetDoublev(which, m);
    math::matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = m[c * 4 + r];
    return out;
}

void draw_box_edges(const vec3& lo, const vec3& hi)
{
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 4; ++k) {
            vec3 a, b;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            a[axis] = lo[axis];
            b[axis] = hi[axis];
            a[u] = b[u] = (k & 1) ? hi[u] : lo[u];
            a[v] = b[v] = (k & 2) ? hi[v] : lo[v];
            glVertex3d(a[0], a[1], a[2]);
            glVertex3d(b[0], b[1], b[2]);
        }
    glEnd();
}

} // namespace

void render_axes(double alpha)
{
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(3.0f);
    glPushMatrix();
    glScaled(0.01, 0.01, 0.01);
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        glColor4d(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0, alpha);
        glVertex3d(0.0, 0.0, 0.0);
        glVertex3d(axis == 0 ? 100.0 : 0.0, axis == 1 ? 100.0 : 0.0, axis == 2 ? 100.0 : 0.0);
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

void render_bbox(const std::vector<primitive*>& primitives, const affine3x4& camera_pose, view_control& view,
                 const render_settings& settings)
{
    auto group = gl::push_debug_group("sg_renderer::render_bbox", 0);
    glPointSize(5.0f);
    glLineWidth(1.0f);
    view.push_view(camera_pose, settings.aspect, math::matrix4{});
    glPushAttrib(GL_POLYGON_BIT);
    for (primitive* p : primitives) {
        if (!p || !(p->get_opacity() > 0.0) || p->type() != object_type || !p->display_bbox_)
            continue;
        glPushMatrix();
        p->get_world_matrix(true).gl_mult_matrix();
        draw_box_edges(p->get_model_bbox_min(false), p->get_model_bbox_max(false));
        glPopMatrix();
    }
    glPopAttrib();
    view.pop_view();
}

measured_point render_measure_mode(const std::vector<primitive*>& primitives, measure_tool& tool,
                                   primitive* current, const affine3x4& camera_pose, view_control& view,
                                   const render_settings& settings)
{
    auto& ui = kglui::kglui_interface::instance();
    kglui::point mouse = ui.mouse_position();
    const kglui::point origin = ui.window_origin();
    mouse.x -= origin.x;
    mouse.y -= origin.y;
    if (kglui::item* viewer = ui.get_item(viewer_item_id, viewer_item_kind)) {
        const kglui::point at = viewer->get_absolute_position();
        mouse.x -= at.x;
        mouse.y -= at.y;
    }
    return render_measure_mode_at(primitives, tool, current, camera_pose, view, settings, mouse.x, mouse.y,
                                  ui.current_mouse_event().shift);
}

measured_point render_measure_mode_at(const std::vector<primitive*>& primitives, measure_tool& tool,
                                      primitive* current, const affine3x4& camera_pose, view_control& view,
                                      const render_settings& settings, int mouse_x, int mouse_y, bool shift)
{
    auto group = gl::push_debug_group("sg_renderer::render_measure_mode", 0);
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_HINT_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT |
                 GL_DEPTH_BUFFER_BIT);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    const double alpha = settings.overlay_alpha;

    if (settings.fill_background) {
        render::fill_background(settings);
        glDisable(GL_DEPTH_TEST);
    }

    view.push_view(camera_pose, settings.aspect, math::matrix4{});
    if (settings.show_grid)
        sg_renderer::draw_ground_grid(alpha);
    if (settings.show_axes)
        render_axes(alpha);
    glEnable(GL_DEPTH_TEST);

    const math::matrix4 modelview = current_matrix(GL_MODELVIEW_MATRIX);
    const math::matrix4 projection = current_matrix(GL_PROJECTION_MATRIX);
    viewport4 viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    const double wx = viewport[0] + mouse_x;
    const double wy = viewport[1] + viewport[3] - mouse_y;
    vec3 ray_origin{0.0, 0.0, 0.0}, far_point{0.0, 0.0, 0.0};
    unproject_point(vec3{wx, wy, 0.0}, modelview, projection, viewport, ray_origin);
    unproject_point(vec3{wx, wy, 1.0}, modelview, projection, viewport, far_point);
    const vec3 ray_dir{far_point[0] - ray_origin[0], far_point[1] - ray_origin[1], far_point[2] - ray_origin[2]};

    primitive* hit = nullptr;
    vec3 hit_point{0.0, 0.0, 0.0};
    const int candidate = tool.pick_nearest_point(ray_origin, ray_dir, primitives, hit, hit_point);

    auto& profiler = monitoring::profiler_manager::instance();
    profiler.begin("rendering", false);
    for (primitive* p : primitives) {
        if (!p || !(p->get_opacity() > 0.0))
            continue;
        glLineWidth(p->is_selected() ? 3.5f : 2.5f);
        render_params params;
        params.callback_id = -1;
        params.use_callback = false;
        params.use_display_lists = true;
        params.world_matrix = true;
        params.transparency = true;
        params.smooth_lines = true;
        params.ghost = false;
        params.opacity = -1.0;
        if (p == hit) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            params.colour = {0.5, 0.5, 0.5, alpha * 0.5};
        } else {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            const double g = p->is_selected() ? 0.3 : 0.1;
            params.colour = {g, g, g, alpha * 0.5};
        }
        glColor4d(params.colour[0], params.colour[1], params.colour[2], params.colour[3]);
        p->render(&params);
    }

    measured_point record;
    if (shift) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glPointSize(5.0f);
        glColor4d(1.0, 1.0, 1.0, 0.5);
        glBegin(GL_POINTS);
        glVertex3d(hit_point[0], hit_point[1], hit_point[2]);
        glEnd();
        record.point = hit_point;
        record.primitive_id = hit ? hit->get_id() : -1;
        record.candidate = candidate;
    } else {
        // A hit point in the camera plane has no window depth: the cursor is
        // then unprojected half-way into the depth range, never from a NaN.
        const double depth = measure_window_depth(hit_point, modelview, projection);
        if (!unproject_point(vec3{wx, wy, depth}, modelview, projection, viewport, record.point))
            record.point = ray_origin;
        record.primitive_id = -1;
    }

    const measure_point point{record.primitive_id, record.point, static_cast<std::uint32_t>(record.candidate < 0 ? 0 : record.candidate)};
    if (settings.measure_place) {
        auto* measurement = current && current->type() == measurement_primitive_type
                                ? static_cast<measurement_primitive*>(current)
                                : nullptr;
        tool.place_point(point, measurement);
    } else if (settings.measure_drag) {
        tool.drag_point(ray_origin, ray_dir, point, primitives);
    } else if (settings.measure_unbreak) {
        for (primitive* p : primitives) {
            if (!p || p->type() != measurement_primitive_type)
                continue;
            auto* m = static_cast<measurement_primitive*>(p);
            vec3 handle{0.0, 0.0, 0.0};
            if (measurement_hit_handle(*m, ray_origin, ray_dir, handle)) {
                m->line_broken_ = false;
                m->positions_[2] = measure_point{-1, vec3{0.0, 0.0, 0.0}, 0};
                break;
            }
        }
    }

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    profiler.end("rendering");
    view.pop_view();
    glPopAttrib();
    return record;
}

} // namespace kesa::sg
