// The curve primitive's path: cubic Bézier segments through its points with
// their handles, walked by normalised arc length, and its drawing.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/sg/curve_primitive.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

constexpr int samples_per_segment = 20;

vec3 bezier(const curve_primitive::control_record& a, const curve_primitive::control_record& b, double s)
{
    const double u = 1.0 - s;
    const double w0 = u * u * u, w1 = 3.0 * u * u * s, w2 = 3.0 * u * s * s, w3 = s * s * s;
    vec3 r;
    for (std::size_t i = 0; i < 3; ++i)
        r[i] = w0 * a.point[i] + w1 * a.out_handle[i] + w2 * b.in_handle[i] + w3 * b.point[i];
    return r;
}

vec3 normalised(const vec3& v)
{
    const double l = detail::length(v);
    return l > 0.0 ? vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

matrix3 rotation(int axis, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    matrix3 m;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m(static_cast<std::size_t>(i), static_cast<std::size_t>(i)) = c;
    m(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = -s;
    m(static_cast<std::size_t>(j), static_cast<std::size_t>(i)) = s;
    m(static_cast<std::size_t>(j), static_cast<std::size_t>(j)) = c;
    return m;
}

matrix3 multiply(const matrix3& a, const matrix3& b)
{
    matrix3 r;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            double v = 0.0;
            for (std::size_t k = 0; k < 3; ++k)
                v += a(i, k) * b(k, j);
            r(i, j) = v;
        }
    return r;
}

} // namespace

std::vector<curve_primitive::control_record> curve_primitive::control_records() const
{
    std::vector<control_record> records;
    for (const primitive* p : get_children()) {
        control_record r;
        r.point = p->to_world(vec3{0.0, 0.0, 0.0}, true);
        r.in_handle = r.out_handle = r.point;
        r.selected = p->is_selected();
        const auto handles = p->get_children();
        if (handles.size() >= 2) {
            r.in_handle = handles[0]->to_world(vec3{0.0, 0.0, 0.0}, true);
            r.out_handle = handles[1]->to_world(vec3{0.0, 0.0, 0.0}, true);
            r.selected = r.selected || handles[0]->is_selected() || handles[1]->is_selected();
        }
        records.push_back(r);
    }
    return records;
}

void curve_primitive::path_frame(double t, vec3& point, matrix3& frame, std::int32_t& segment) const
{
    const auto records = control_records();
    frame = matrix3{};
    segment = 0;
    if (records.size() < 2) {
        point = records.empty() ? vec3{0.0, 0.0, 0.0} : records.front().point;
        return;
    }
    // Running arc length at each sample k / 20 of each segment; the last
    // entry is the total.
    std::vector<double> lengths;
    lengths.reserve((records.size() - 1) * samples_per_segment + 1);
    double running = 0.0;
    vec3 previous = records.front().point;
    for (std::size_t j = 0; j + 1 < records.size(); ++j) {
        for (int k = 0; k < samples_per_segment; ++k) {
            const vec3 q = bezier(records[j], records[j + 1], double(k) / samples_per_segment);
            running += detail::length(detail::sub(q, previous));
            lengths.push_back(running);
            previous = q;
        }
    }
    running += detail::length(detail::sub(records.back().point, previous));
    lengths.push_back(running);

    const double total = lengths.back();
    std::size_t index = 0;
    double s = 0.0;
    if (total > 0.0) {
        const double target = std::clamp(t, 0.0, 1.0);
        index = lengths.size() - 2;
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
            if (lengths[i + 1] / total >= target) {
                index = i;
                break;
            }
        }
        const double l0 = lengths[index] / total, l1 = lengths[index + 1] / total;
        const double f = l1 > l0 ? (target - l0) / (l1 - l0) : 0.0;
        s = (double(index % samples_per_segment) + std::clamp(f, 0.0, 1.0)) / samples_per_segment;
    }
    const std::size_t seg = std::min(index / samples_per_segment, records.size() - 2);
    segment = static_cast<std::int32_t>(seg);
    point = bezier(records[seg], records[seg + 1], s);

    const vec3 tangent = normalised(detail::sub(bezier(records[seg], records[seg + 1], s + 0.01), point));
    const vec3 y_axis{0.0, 1.0, 0.0};
    const vec3 side = std::abs(std::abs(detail::dot(tangent, y_axis)) - 1.0) <= 2.220446049250313e-16
                          ? vec3{0.0, 0.0, 1.0}
                          : normalised(detail::cross(tangent, y_axis));
    const vec3 up = normalised(detail::cross(side, tangent));
    for (std::size_t r = 0; r < 3; ++r) {
        frame(r, 0) = tangent[r];
        frame(r, 1) = up[r];
        frame(r, 2) = side[r];
    }
    switch (da_) {
    case 1: frame = multiply(frame, rotation(2, -90.0)); break;
    case 2: frame = multiply(frame, rotation(1, 90.0)); break;
    case 3: frame = multiply(frame, rotation(2, 180.0)); break;
    case 4: frame = multiply(frame, rotation(2, 90.0)); break;
    case 5: frame = multiply(frame, rotation(1, -90.0)); break;
    default: break;
    }
}

namespace {

/// The path in yellow: each segment subdivided by its chord length (20 per
/// unit, at least 4), the points and handles marked, selected ones larger.
void draw_spline(const std::vector<curve_primitive::control_record>& records, double line_width)
{
    glColor4d(1.0, 1.0, 0.0, 1.0);
    glLineWidth(static_cast<float>(3.0 * line_width));
    glBegin(GL_LINE_STRIP);
    for (std::size_t j = 0; j + 1 < records.size(); ++j) {
        const double chord = detail::length(detail::sub(records[j + 1].point, records[j].point));
        const int n = std::max(4, static_cast<int>(std::min(chord * 20.0, 10000.0)));
        for (int k = 0; k <= n; ++k) {
            const vec3 q = bezier(records[j], records[j + 1], double(k) / n);
            glVertex3d(q[0], q[1], q[2]);
        }
    }
    glEnd();
    glBegin(GL_LINES);
    for (const auto& r : records) {
        glVertex3d(r.in_handle[0], r.in_handle[1], r.in_handle[2]);
        glVertex3d(r.out_handle[0], r.out_handle[1], r.out_handle[2]);
    }
    glEnd();
    glBegin(GL_POINTS);
    for (const auto& r : records) {
        if (r.selected)
            glColor4d(1.0, 1.0, 1.0, 1.0);
        else
            glColor4d(1.0, 1.0, 0.0, 1.0);
        glVertex3d(r.point[0], r.point[1], r.point[2]);
    }
    glEnd();
}

} // namespace

void curve_primitive::render(const render_params* params)
{
    gl::graphic_state_guard depth(engine::gs_depth_test);
    gl::graphic_state_guard point_size(engine::gs_point_size);
    gl::graphic_state_guard blend(engine::gs_blend);
    gl::graphic_state_guard line_width(engine::gs_line_width);
    glDisable(GL_DEPTH_TEST);
    glPointSize(4.0f);
    glEnable(GL_BLEND);
    glPushMatrix();
    render::apply_transform_step(*this, !params || params->world_matrix);
    glColor4d(0.0, 1.0, 0.0, 1.0);
    glBegin(GL_POINTS);
    glVertex3d(0.0, 0.0, 0.0);
    glEnd();
    glPopMatrix();

    draw_spline(control_records(), 1.0);

    glPointSize(10.0f);
    vec3 p;
    matrix3 f;
    std::int32_t segment = 0;
    path_frame(ct_, p, f, segment);
    glColor4d(0.0, 0.0, 1.0, 1.0);
    glBegin(GL_POINTS);
    glVertex3d(p[0], p[1], p[2]);
    glEnd();
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glBegin(GL_LINES);
    for (std::size_t c = 0; c < 3; ++c) {
        glColor4d(colours[c][0], colours[c][1], colours[c][2], 1.0);
        glVertex3d(p[0], p[1], p[2]);
        glVertex3d(p[0] + f(0, c), p[1] + f(1, c), p[2] + f(2, c));
    }
    glEnd();
}

} // namespace kesa::sg
