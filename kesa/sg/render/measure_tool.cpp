#include "kesa/sg/render/measure_tool.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/vec3_ops.h"
#include "kesa/sg/view_control.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

using detail::cross;
using detail::dot;
using detail::length;
using detail::sub;

namespace {

vec3 add_scaled(const vec3& a, const vec3& d, double t) { return vec3{a[0] + d[0] * t, a[1] + d[1] * t, a[2] + d[2] * t}; }

vec3 normalised(const vec3& v)
{
    const double l = length(v);
    return l > 0.0 ? vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

/// The point of the ray nearest to `p` (the ray parameter is kept >= 0).
vec3 nearest_on_ray(const vec3& origin, const vec3& unit_dir, const vec3& p)
{
    return add_scaled(origin, unit_dir, std::max(0.0, dot(sub(p, origin), unit_dir)));
}

/// Nearest points of the ray and of the segment a-b, by sampling-free
/// closest-approach of the two lines, the segment parameter clamped.
bool ray_near_segment(const vec3& origin, const vec3& unit_dir, const vec3& a, const vec3& b, double radius,
                      vec3& hit)
{
    const vec3 ab = sub(b, a);
    const double len2 = dot(ab, ab);
    if (!(len2 > 0.0))
        return false;
    const vec3 w = sub(a, origin);
    const double b_ = dot(unit_dir, ab);
    const double d = dot(unit_dir, w);
    const double e = dot(ab, w);
    const double denom = len2 - b_ * b_;
    double s = denom > 1e-12 ? (b_ * d - e) / denom : 0.0;
    s = std::clamp(s, 0.0, 1.0);
    const vec3 on_segment = add_scaled(a, ab, s);
    const vec3 on_ray = nearest_on_ray(origin, unit_dir, on_segment);
    if (length(sub(on_segment, on_ray)) > radius)
        return false;
    hit = on_ray;
    return true;
}

void draw_segment(const vec3& a, const vec3& b)
{
    glColor4d(0.3, 0.3, 0.5, 1.0);
    glLineWidth(2.5f);
    glPointSize(5.0f);
    glBegin(GL_LINES);
    glVertex3d(a[0], a[1], a[2]);
    glVertex3d(b[0], b[1], b[2]);
    glEnd();
    const double l = length(sub(b, a));
    if (!std::isfinite(l))
        return;
    const vec3 dir = normalised(sub(b, a));
    glBegin(GL_POINTS);
    for (double t = 0.0; t <= l; t += 0.01) {
        const vec3 p = add_scaled(a, dir, t);
        glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
}

} // namespace

bool measurement_hit_handle(const measurement_primitive& m, const vec3& origin, const vec3& direction, vec3& hit)
{
    const vec3 dir = normalised(direction);
    if (!(length(dir) > 0.0))
        return false;
    const std::vector<vec3> points = m.get_world_vertices();
    if (points.size() < 2)
        return false;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < 2; ++i) {
        const vec3 on_ray = nearest_on_ray(origin, dir, points[i]);
        const double d = length(sub(points[i], on_ray));
        if (d <= measure_handle_radius && d < best) {
            best = d;
            hit = on_ray;
        }
    }
    if (best < std::numeric_limits<double>::infinity())
        return true;
    if (m.line_broken_)
        return false;
    return ray_near_segment(origin, dir, points[0], points[1], measure_handle_radius, hit);
}

int measure_tool::pick_nearest_point(const vec3& origin, const vec3& direction,
                                     const std::vector<primitive*>& primitives, primitive*& hit, vec3& point) const
{
    double best = std::numeric_limits<double>::max();
    int best_index = 0;
    bool found = false;
    vec3 best_point = point;
    affine3x4 best_transform; // identity
    for (primitive* p : primitives) {
        if (!p || !(p->get_opacity() > 0.0) || p->type() == measurement_primitive_type)
            continue;
        std::vector<vec3> candidates;
        affine3x4 transform;
        if (p->type() == virtual_camera_type) {
            // A camera snaps to its eye and to its look-at point, both taken
            // in the world (the identity frame).
            auto* camera = static_cast<virtual_camera*>(p);
            const view_control* view = camera->get_current_view_control();
            if (!view)
                continue;
            candidates = {view->get_eye(), view->get_look_at()};
        } else {
            transform = p->get_world_matrix(true);
            const vec3 lo = p->get_model_bbox_min(false);
            const vec3 hi = p->get_model_bbox_max(false);
            for (int c = 0; c < 8; ++c)
                candidates.push_back(vec3{(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]});
        }
        const affine3x4 inverse = transform.inverse();
        const vec3 o = math::transform_point(inverse, origin);
        const math::matrix3 rot = math::linear_part(inverse);
        vec3 d{rot(0, 0) * direction[0] + rot(0, 1) * direction[1] + rot(0, 2) * direction[2],
               rot(1, 0) * direction[0] + rot(1, 1) * direction[1] + rot(1, 2) * direction[2],
               rot(2, 0) * direction[0] + rot(2, 1) * direction[1] + rot(2, 2) * direction[2]};
        d = normalised(d);
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const double dist = length(cross(d, sub(candidates[k], o)));
            if (dist < best) {
                best = dist;
                hit = p;
                best_point = candidates[k];
                best_index = static_cast<int>(k);
                best_transform = transform;
                found = true;
            }
        }
    }
    if (found)
        point = math::transform_point(best_transform, best_point);
    return best_index;
}

void measure_tool::place_point(const measure_point& record, measurement_primitive* measurement)
{
    if (!measurement)
        return;
    if (press_) {
        measurement->positions_[0] = record;
        press_ = false;
    } else {
        measurement->positions_[1] = record;
    }
    draw_segment(measurement->positions_[0].position, record.position);
}

void measure_tool::drag_point(const vec3& origin, const vec3& direction, const measure_point& record,
                              const std::vector<primitive*>& primitives)
{
    vec3 hit = record.position;
    if (press_) {
        current_measurement_ = nullptr;
        for (primitive* p : primitives) {
            if (!p || p->type() != measurement_primitive_type)
                continue;
            auto* m = static_cast<measurement_primitive*>(p);
            if (measurement_hit_handle(*m, origin, direction, hit)) {
                current_measurement_ = m;
                break;
            }
        }
    }
    if (measurement_primitive* m = current_measurement_) {
        auto& start = m->positions_[0];
        auto& final_point = m->positions_[1];
        auto& angle = m->positions_[2];
        // The editing-angle flag is the measurement's unsaved pick state.
        bool& editing_angle = m->pick_state_;
        if (press_) {
            editing_angle = false;
            if (length(sub(hit, start.position)) <= measure_handle_radius) {
                start = final_point;
                final_point = record;
            } else if (length(sub(hit, final_point.position)) <= measure_handle_radius) {
                final_point = record;
            } else {
                angle = record;
                if (!m->line_broken_)
                    m->line_broken_ = true;
                editing_angle = true;
            }
        } else if (!editing_angle) {
            final_point = record;
        } else {
            angle = record;
        }
    }
    press_ = false;
}

namespace {

/// Points as r, g, b, a, x, y, z.
/// Points of 7 floats each (r, g, b, a, x, y, z) streamed through one
/// vertex buffer; each fill replaces (and resizes) the buffer's contents.
class stream_point_buffer {
public:
    stream_point_buffer() { glGenBuffers(1, &buffer_); }
    ~stream_point_buffer() { glDeleteBuffers(1, &buffer_); }
    stream_point_buffer(const stream_point_buffer&) = delete;
    stream_point_buffer& operator=(const stream_point_buffer&) = delete;

    void draw(const std::vector<float>& data)
    {
        const auto count = static_cast<GLsizei>(data.size() / 7);
        if (count == 0 || buffer_ == 0)
            return;
        constexpr GLsizei stride = 7 * sizeof(float);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, data.data(), GL_STREAM_DRAW);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glColorPointer(4, GL_FLOAT, stride, nullptr);
        glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
        glDrawArrays(GL_POINTS, 0, count);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glPopClientAttrib();
    }

private:
    GLuint buffer_ = 0;
};

void push_point(std::vector<float>& data, float r, float g, float b, const vec3& p)
{
    data.insert(data.end(), {r, g, b, 0.7f, static_cast<float>(p[0]), static_cast<float>(p[1]),
                             static_cast<float>(p[2])});
}

} // namespace

void measure_tool::draw_calibration_points(primitive& camera)
{
    auto* eye = dynamic_cast<virtual_camera*>(&camera);
    if (!eye)
        return;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview_.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection_.data());
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    view_control* view = eye->get_current_view_control();
    if (!view || !scene_)
        return;
    primitive* reference = scene_->get_primitive(view->prim_ref_id_);
    if (!reference)
        return;
    glClear(GL_DEPTH_BUFFER_BIT);
    const calibration_3d_interface& model = view->calib_interface_;
    const std::vector<vec3> points = model.get_points_3d(true);
    auto is_active = [&](std::size_t i) { return i < model.active_.size() && model.active_[i]; };
    const auto current = static_cast<std::size_t>(model.current_point_);

    stream_point_buffer buffer;
    std::vector<float> data;
    data.reserve(points.size() * 7);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == current)
            push_point(data, 1.0f, 1.0f, 1.0f, points[i]);
        else if (is_active(i))
            push_point(data, 0.0f, 0.0f, 1.0f, points[i]);
        else
            push_point(data, 0.0f, 1.0f, 0.0f, points[i]);
    }
    buffer.draw(data);

    data.clear();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (is_active(i)) {
            if (i == current)
                push_point(data, 1.0f, 1.0f, 1.0f, points[i]);
            else
                push_point(data, 0.0f, 0.0f, 1.0f, points[i]);
        }
    GLfloat size = 1.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    glPointSize(size * 2.0f);
    glDisable(GL_DEPTH_TEST);
    buffer.draw(data);
    glPointSize(size);
    if (depth)
        glEnable(GL_DEPTH_TEST);

    const auto& mouse = kglui::kglui_interface::instance().current_mouse_event();
    if ((show_reference_a_ && show_reference_b_) || (mouse.ctrl && mouse.shift)) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        render_params params;
        params.colour = {1.0, 0.0, 0.0, 1.0};
        params.world_matrix = true;
        glColor4d(1.0, 0.0, 0.0, 1.0);
        reference->render(&params);
        glPopAttrib();
    }
}

double measure_window_depth(const vec3& point, const math::matrix4& modelview, const math::matrix4& projection)
{
    const math::matrix4 pm = math::multiply(projection, modelview);
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = pm(r, 0) * point[0] + pm(r, 1) * point[1] + pm(r, 2) * point[2] + pm(r, 3);
    if (clip[3] == 0.0)
        return 0.5;
    const double depth = (clip[2] / clip[3] + 1.0) / 2.0;
    return std::isfinite(depth) ? depth : 0.5;
}

std::vector<std::optional<vec3>> beam_cone_base_points(const vec3& apex, const vec3& target, bool perspective,
                                                       double fovy, double aspect_ratio, double projector_power,
                                                       const math::matrix4& inverse_pm)
{
    std::vector<std::optional<vec3>> out;
    if (!perspective || !(fovy > 0.0 && fovy < 180.0))
        return out;
    const vec3 axis = normalised(sub(target, apex));
    const double radius = 0.5 * std::sqrt(1000.0 * projector_power / (500.0 * aspect_ratio));
    const double tan_half = std::tan(fovy / 2.0 * std::numbers::pi / 180.0);
    for (int k = 0; k < 20; ++k) {
        const double a = k / 20.0 * 2.0 * std::numbers::pi;
        const double ndc[4] = {std::cos(a), std::sin(a), -1.0, 1.0};
        double u[4];
        for (int r = 0; r < 4; ++r)
            u[r] = inverse_pm(r, 0) * ndc[0] + inverse_pm(r, 1) * ndc[1] + inverse_pm(r, 2) * ndc[2] +
                   inverse_pm(r, 3) * ndc[3];
        const vec3 uk{u[0] / u[3], u[1] / u[3], u[2] / u[3]};
        const vec3 dir = normalised(sub(uk, apex));
        const double along = dot(axis, dir);
        // A ray perpendicular to the axis (within rounding: cos 90° is not
        // exactly 0) never meets the base: skip it rather than put a point
        // near infinity into the cone.
        const double l = radius / tan_half / along;
        const vec3 base = add_scaled(uk, dir, l);
        if (std::abs(along) < 1e-9 || !std::isfinite(l) || !std::isfinite(base[0]) || !std::isfinite(base[1]) ||
            !std::isfinite(base[2]))
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(base);
    }
    return out;
}

double beam_cone_alpha(double intensity, double fade, double seconds)
{
    return intensity * fade * (std::cos(seconds) * 0.5 + 0.5);
}

} // namespace kesa::sg
